#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/BackendModelConfiguration.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeCollectionRules.h"
#include "store/NativeModelConfiguration.h"
#include "store/NativeStore.h"
#include "support/async/Cancellation.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/music/NativeMusicListener.h"
#include "support/preferences/NativeClientPreferences.h"
#include "support/preferences/SettingsKeys.h"

// Settings patching: every key of a patch goes to its owner (a service, the
// backend's settings document, or the local preferences file), and the
// helpers of the bound session it drives.

namespace kw {

namespace {

const JSONValue* member(const JSONValue& value, std::string_view outer, std::string_view inner) {
  const JSONValue* object = value.find(outer);
  return object ? object->find(inner) : nullptr;
}

std::optional<bool> booleanAt(const JSONValue* value) { return value ? value->boolean() : std::nullopt; }

// The sampling switch of a local part, when the patch sets it.
std::optional<bool> recordingSwitch(const JSONValue::Object& local) {
  auto debug = local.find(settingsKey::debug);
  if (debug == local.end()) return std::nullopt;
  return booleanAt(debug->second.find(settingsKey::activitySamplingEnabled));
}

}  // namespace

Task<void> NativeStore::patchSettings(Params patch, std::optional<std::string> recordingSource) {
  KW_CHECK_SEQUENCE(sequence_);
  const bool previousRecording =
      booleanAt(member(*settings, settingsKey::debug, settingsKey::activitySamplingEnabled)).value_or(false);
  if (!patch.empty()) {
    // Stopping the listener is what the user asked for even if the rest of
    // the patch fails.
    auto music = patch.find(settingsKey::musicListeningEnabled);
    if (music != patch.end() && music->second == JSONValue(false) && musicListener) musicListener->setEnabled(false);
  }
  std::exception_ptr failure;
  try {
    if (!patch.empty() && patch.contains(settingsKey::modelRouting)) {
      co_await patchModelRouting(std::move(patch));
    } else if (!patch.empty() && patch.contains(settingsKey::agentObservationWebhook)) {
      co_await patchWebhook(std::move(patch));
    } else if (!patch.empty() && patch.contains(settingsKey::externalAgentActivity)) {
      co_await patchAgentIntake(std::move(patch));
    } else {
      co_await patchGeneral(std::move(patch), std::move(recordingSource), previousRecording);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showError(failure, "patch_settings");
}

Task<void> NativeStore::patchModelRouting(Params patch) {
  const JSONValue& requested = patch.at(settingsKey::modelRouting);
  if (patch.size() != 1 || !backendSession || !*isConnected || !requested.isObject()) {
    throw BackendFailure("invalid_model_configuration");
  }
  NativeModelConfiguration& configuration = requireModelConfiguration();
  if (!configuration.busy()) {
    configuration.setBusy(true);
    std::exception_ptr recovery;
    try {
      co_await configuration.recover();
    } catch (...) {
      recovery = std::current_exception();
    }
    configuration.setBusy(false);
    if (recovery) {
      publishModelConfiguration(configuration);
      std::rethrow_exception(recovery);
    }
  }
  const JSONValue current = configuration.publicSettings();
  const JSONValue* routingValue = current.find(settingsKey::modelRouting);
  JSONValue::Object routing =
      routingValue && routingValue->isObject() ? routingValue->dictionary() : JSONValue::Object{};

  const auto routes = BackendModelConfiguration::routeIDs();
  for (const auto& [route, ignored] : requested.dictionary()) {
    if (std::find(routes.begin(), routes.end(), route) == routes.end()) {
      publishModelConfiguration(configuration);
      throw BackendFailure("invalid_model_configuration");
    }
  }
  for (const auto& [route, change] : requested.dictionary()) {
    auto stored = routing.find(route);
    JSONValue::Object entry =
        stored != routing.end() && stored->second.isObject() ? stored->second.dictionary() : JSONValue::Object{};
    if (change.isObject()) entry = NativeCollectionRules::overwrite(std::move(entry), change.dictionary());
    routing.insert_or_assign(route, JSONValue(std::move(entry)));
  }
  const auto copied = [&](std::string_view key) {
    const JSONValue* value = current.find(key);
    return value ? *value : JSONValue();
  };
  JSONValue fields = JSONValue::object({{"provider", copied(settingsKey::aiProvider)},
                                        {"model", copied(settingsKey::aiModel)},
                                        {"baseURL", copied(settingsKey::aiBaseURL)},
                                        {"selectSource", false},
                                        {"modelRouting", JSONValue(std::move(routing))}});
  std::exception_ptr failure;
  try {
    co_await configuration.update(std::move(fields));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    publishModelConfiguration(configuration);
    std::rethrow_exception(failure);
  }
  setError(std::nullopt);
  publishModelConfiguration(configuration);
}

Task<void> NativeStore::patchWebhook(Params patch) {
  if (patch.size() != 1 || !backendSession || !*isConnected || captureSuspended) {
    throw BackendFailure("backend_not_connected");
  }
  NativeWebhookConfiguration& configuration = requireWebhookConfiguration();
  std::exception_ptr failure;
  try {
    co_await configuration.update(patch.at(settingsKey::agentObservationWebhook));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    publishWebhook(configuration);
    std::rethrow_exception(failure);
  }
  setError(std::nullopt);
  flushWebhook(true);
  publishWebhook(configuration);
}

Task<void> NativeStore::patchAgentIntake(Params patch) {
  const JSONValue& value = patch.at(settingsKey::externalAgentActivity);
  const auto onlyKey = [&](const char* key) { return value.dictionary().size() == 1 && value.find(key); };
  if (patch.size() != 1 || !value.isObject() || !(onlyKey(settingsKey::enabled) || onlyKey(settingsKey::notifyWaits)) ||
      !backendSession || !*isConnected) {
    throw NativeError("invalid_external_agent_settings");
  }
  // Refused before the receiver is made: making it publishes its state.
  if (!value.dictionary().begin()->second.isBool()) throw NativeError("invalid_external_agent_settings");
  const Session session = backendSession;
  const std::shared_ptr<NativeAgentHooks> hooks = co_await requireAgentHooks();

  if (const std::optional<bool> notify = booleanAt(value.find(settingsKey::notifyWaits))) {
    co_await hooks->setWaitNotificationsEnabled(*notify);
    publishAgentHooks(*hooks);
    setError(std::nullopt);
    co_return;
  }
  const std::optional<bool> enabled = booleanAt(value.find(settingsKey::enabled));
  if (!enabled) throw NativeError("invalid_external_agent_settings");

  // Intake goes off here before the backend hears of the change, so that no
  // agent event slips through while the switch is in flight.
  hooks->setEnabled(false);
  co_await hooks->flushWaits();
  externalAgentSyncPending = true;
  publishAgentHooks(*hooks);

  co_await session->setExternalAgentPermission(*enabled, makeUUID());
  if (backendSession != session || !*isConnected || captureSuspended) throw BackendFailure("binding_mismatch");

  if (*enabled) {
    co_await hooks->start();
    hooks->setEnabled(true);
  }
  externalAgentSyncPending = false;
  publishAgentHooks(*hooks);
  setError(std::nullopt);
}

Task<void> NativeStore::patchGeneral(Params patch, std::optional<std::string> recordingSource, bool previousRecording) {
  // G1: only keys with an owner here.
  if (patch.empty()) throw NativeError("backend_settings_domain_not_implemented");
  for (const auto& [key, ignored] : patch) {
    if (!NativeCollectionRules::backendSettingsKeys().contains(key) && !localPreferenceKeys.contains(key)) {
      throw NativeError("backend_settings_domain_not_implemented");
    }
  }
  auto [backendPart, localPart] = NativeCollectionRules::split(patch, localPreferenceKeys);

  // Two switches callers keep under "debug" belong to the backend document.
  if (auto debug = localPart.find(settingsKey::debug); debug != localPart.end()) {
    if (!debug->second.isObject()) throw NativeError("invalid_local_preferences");
    JSONValue::Object switches = debug->second.dictionary();
    const auto move = [&](const char* name, const char* backendKey, const char* backendMember) {
      auto found = switches.find(name);
      if (found == switches.end()) return;
      if (!found->second.isBool() || backendPart.contains(backendKey)) throw NativeError("invalid_settings");
      backendPart.emplace(backendKey, JSONValue::object({{backendMember, found->second}}));
      switches.erase(found);
    };
    move(settingsKey::activitySemanticAnalysisEnabled, settingsKey::activity, settingsKey::semanticAnalysisEnabled);
    move(settingsKey::userProfileReflectionEnabled, settingsKey::reflection, settingsKey::enabled);
    if (switches.empty()) {
      localPart.erase(debug);
    } else {
      debug->second = JSONValue(std::move(switches));
    }
  }
  NativeClientPreferences::validate(localPart);

  if (!backendPart.empty()) co_await invokeBusiness(command::settingsUpdate, backendPart);

  const std::optional<bool> recordingValue = recordingSwitch(localPart);
  if (recordingValue) {
    if (!backendSession || !*isConnected) throw BackendFailure("backend_not_connected");
    const Session session = backendSession;
    if (!*recordingValue && captureSampler) captureSampler->stop();
    const ScreenCapturePermission permission = co_await session->screenCapturePermission();
    if (permission.enabled() != *recordingValue) {
      co_await session->setScreenCapturePermission(*recordingValue, permission.revision(), makeUUID());
    }
  }

  if (!localPart.empty()) {
    JSONValue::Object merged = NativeCollectionRules::mergePreferences(localPreferences, localPart);
    const std::filesystem::path folder = clientFolder();
    createPrivateDirectories(folder);
    const std::filesystem::path file = folder / "preferences.json";
    // Analytics keeps its own fields in the same file; they survive the rewrite.
    const JSONValue::Object document =
        NativeCollectionRules::overwrite(merged, NativeClientPreferences::analyticsFields(file));
    atomicWrite(file, writeJSON(JSONValue(document)));
    localPreferences = std::move(merged);
  }

  // The local keys come from the preferences just stored, the rest from
  // what is published.
  JSONValue::Object published = settings->isObject() ? settings->dictionary() : JSONValue::Object{};
  for (const auto& key : localPreferenceKeys) published.erase(key);
  publishSettings(projectedSettings(JSONValue(std::move(published))));
  updateQuietSignals(quietSignals);
  if (onSettingsChanged) onSettingsChanged(*settings);
  setError(std::nullopt);

  if (recordingValue && *recordingValue != previousRecording) {
    const std::string source = recordingSource ? *recordingSource : *settingsVisible ? "settings" : "other";
    analytics().capture("recording_toggled", {{"enabled", JSONValue(*recordingValue)}, {"source", JSONValue(source)}});
  }
  if (patch.contains(settingsKey::musicListeningEnabled) && backendSession) co_await syncMusic(backendSession);
  co_await resumeCapture();
}

void NativeStore::publishSettings(JSONValue next) {
  settings.set(next);
  JSONValue::Object current = snapshot->isObject() ? snapshot->dictionary() : JSONValue::Object{};
  current.insert_or_assign("settings", std::move(next));
  snapshot.set(JSONValue(std::move(current)));
}

}  // namespace kw
