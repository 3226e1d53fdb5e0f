#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeLocalDeviceDispatcher.h"
#include "store/NativeStore.h"

// The store's dotted command entry: the store's own commands first, each
// name with its handler in one table, then the host and device methods of
// this machine, then the business commands of the bound session.

namespace kw {

std::optional<NativeStore::StoreCommand> NativeStore::storeCommand(std::string_view name) {
  struct Row {
    std::string_view text;
    // Every name under this prefix, known or not: the handler refuses the
    // ones it does not know with its own code.
    bool prefix;
    StoreCommand handler;
  };
  // First match wins.
  static constexpr Row table[] = {
      {command::diagnosticsLogs, false, &NativeStore::diagnosticsCommand},
      {command::integrationsStatus, false, &NativeStore::agentIntakeCommand},
      {command::integrationsHooksRepair, false, &NativeStore::agentIntakeCommand},
      {command::integrationsTokenRotate, false, &NativeStore::agentIntakeCommand},
      {command::integrationsWorkspace, false, &NativeStore::agentIntakeCommand},
      {command::integrationsWorkspaceChoose, false, &NativeStore::agentIntakeCommand},
      {command::cloudPrefix, true, &NativeStore::officialAccountCommand},
      {command::providerConfigure, false, &NativeStore::providerCommand},
      {command::providerResume, false, &NativeStore::providerCommand},
      {command::integrationsWebhookTest, false, &NativeStore::webhookCommand},
      {command::integrationsWebhookResume, false, &NativeStore::webhookCommand},
      {command::proactiveApprove, false, &NativeStore::deliveryCommand},
      {command::proactiveCancel, false, &NativeStore::deliveryCommand},
      {command::activityCardComment, false, &NativeStore::deliveryCommand},
      {command::appUpdatePrefix, true, &NativeStore::updateCommand},
      {command::voicePreview, false, &NativeStore::voicePreviewCommand},
      {command::voicePreviewStop, false, &NativeStore::voicePreviewCommand},
      {command::voicePreviewStatus, false, &NativeStore::voicePreviewCommand},
      {command::dataExport, false, &NativeStore::exportCommand},
      {command::activitySamplingUpdate, false, &NativeStore::samplingCommand},
      {command::activityArtifactOpenRemote, false, &NativeStore::artifactCommand},
      {command::activityArtifactOpenLocal, false, &NativeStore::artifactCommand},
      {command::permissionsProbe, false, &NativeStore::captureCommand},
      {command::activityEnsureScheduled, false, &NativeStore::captureCommand},
      {command::deviceCaptureHealth, false, &NativeStore::captureCommand},
  };
  for (const Row& row : table) {
    if (row.prefix ? name.starts_with(row.text) : name == row.text) return row.handler;
  }
  return std::nullopt;
}

Task<JSONValue> NativeStore::invoke(std::string name, Params params) {
  KW_CHECK_SEQUENCE(sequence_);
  if (const std::optional<StoreCommand> handler = storeCommand(name)) {
    co_return co_await (this->**handler)(std::move(name), std::move(params));
  }
  // Host and device methods of this machine come after the store's own
  // names, so a name both serve ("diagnostics.logs") stays the store's.
  std::optional<JSONValue> answer = co_await localDeviceDispatcher().invokeIfLocal(name, params);
  if (answer) {
    if (name == command::permissionsGet) co_return capturePermissions(*answer);
    co_return std::move(*answer);
  }
  co_return co_await invokeBusiness(std::move(name), std::move(params));
}

NativeLocalDeviceDispatcher& NativeStore::localDeviceDispatcher() {
  KW_CHECK_SEQUENCE(sequence_);
  if (localDeviceDispatcher_) return *localDeviceDispatcher_;
  auto token = life_.token();
  NativeLocalDeviceDispatcher::Call call = [this, token](std::string name, Params params) -> Task<JSONValue> {
    if (!token || !onDeviceCall) throw BackendFailure("local_device_unavailable");
    // Held for this call only: a later change of the hook does not reach it.
    auto handler = onDeviceCall;
    co_return co_await handler(std::move(name), std::move(params));
  };
  localDeviceDispatcher_ = std::make_unique<NativeLocalDeviceDispatcher>(executor(), std::move(call));
  return *localDeviceDispatcher_;
}

std::string NativeStore::captureHealthStatus() const {
  KW_CHECK_SEQUENCE(sequence_);
  if (captureFailure) return "blocked";
  if (captureSampler && captureSampler->probeSucceeded()) return "ready";
  return "checking";
}

JSONValue NativeStore::capturePermissions(const JSONValue& answer) const {
  KW_CHECK_SEQUENCE(sequence_);
  JSONValue::Object result = answer.isObject() ? answer.dictionary() : JSONValue::Object{};
  result.insert_or_assign("samplingScheduled", captureSampler ? captureSampler->running() : false);
  result.insert_or_assign("captureCount", captureSampler ? captureSampler->captureCount() : std::int64_t{0});
  result.insert_or_assign("captureHealth", JSONValue::object({{"status", JSONValue(captureHealthStatus())}}));
  return JSONValue(std::move(result));
}

}  // namespace kw
