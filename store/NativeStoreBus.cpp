#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeLocalDeviceDispatcher.h"
#include "store/NativeStore.h"
#include "support/base/NativeError.h"

// The store's dotted command entry: the store's own command families
// first, in a fixed order, then the host and device methods of this
// machine, then the business commands of the bound session.

namespace kw {

namespace {

struct FamilyRow {
  std::string_view test;
  bool prefix;
  std::string_view family;
};

// First match wins; names are compared exactly, case included.
constexpr FamilyRow kFamilies[] = {
    {"diagnostics.logs", false, "diagnostics"},
    {"integrations.status", false, "agent-intake"},
    {"integrations.hooks.repair", false, "agent-intake"},
    {"integrations.token.rotate", false, "agent-intake"},
    {"integrations.workspace", false, "agent-intake"},
    {"cloud.", true, "official-account"},
    {"provider.configure", false, "provider"},
    {"provider.resume", false, "provider"},
    {"integrations.webhook.test", false, "webhooks"},
    {"integrations.webhook.resume", false, "webhooks"},
    {"proactive.approve", false, "deliveries"},
    {"proactive.cancel", false, "deliveries"},
    {"activity.card.comment", false, "deliveries"},
    {"app.update.", true, "update"},
    {"integrations.workspace.choose", false, "agent-intake"},
    {"voice.preview", false, "voice-preview"},
    {"voice.preview.stop", false, "voice-preview"},
    {"voice.preview.status", false, "voice-preview"},
    {"data.export", false, "export"},
    {"activity.sampling.update", false, "sampling"},
    {"activity.artifact.openRemote", false, "artifacts"},
    {"activity.artifact.openLocal", false, "artifacts"},
    {"permissions.probe", false, "capture"},
    {"activity.ensureScheduled", false, "capture"},
    {"device.capture.health", false, "capture"},
};

}  // namespace

std::optional<std::string> NativeStore::storeCommandFamily(std::string_view name) {
  for (const FamilyRow& row : kFamilies) {
    if (row.prefix ? name.starts_with(row.test) : name == row.test) return std::string(row.family);
  }
  return std::nullopt;
}

Task<JSONValue> NativeStore::invoke(std::string name, Params params) {
  if (const std::optional<std::string> family = storeCommandFamily(name)) {
    auto handler = commandFamilies.find(*family);
    // A family this build does not carry answers as a name nobody serves.
    if (handler == commandFamilies.end() || !handler->second) {
      throw NativeError("backend_domain_not_implemented:" + name);
    }
    co_return co_await handler->second(std::move(name), std::move(params));
  }
  // Host and device methods of this machine come after the store's own
  // names, so a name both serve ("diagnostics.logs") stays the store's.
  std::optional<JSONValue> answer = co_await localDeviceDispatcher().invokeIfLocal(name, params);
  if (answer) {
    if (name == "permissions.get") co_return capturePermissions(*answer);
    co_return std::move(*answer);
  }
  co_return co_await invokeBusiness(std::move(name), std::move(params));
}

NativeLocalDeviceDispatcher& NativeStore::localDeviceDispatcher() {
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
  if (captureFailure) return "blocked";
  if (captureSampler && captureSampler->probeSucceeded()) return "ready";
  return "checking";
}

JSONValue NativeStore::capturePermissions(const JSONValue& answer) const {
  JSONValue::Object result = answer.isObject() ? answer.dictionary() : JSONValue::Object{};
  result.insert_or_assign("samplingScheduled", captureSampler ? captureSampler->running() : false);
  result.insert_or_assign("captureCount", captureSampler ? captureSampler->captureCount() : std::int64_t{0});
  result.insert_or_assign("captureHealth", JSONValue::object({{"status", JSONValue(captureHealthStatus())}}));
  return JSONValue(std::move(result));
}

}  // namespace kw
