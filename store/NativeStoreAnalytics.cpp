#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "backend/session/NativeBackendSession.h"
#include "store/NativeCollectionRules.h"
#include "store/NativeModelConfiguration.h"
#include "store/NativeStore.h"
#include "support/base/Numeric.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "support/preferences/SettingsKeys.h"

// The store's analytics client and the context every event carries, the
// interface language, the projection of the backend settings into the
// published settings, and the small services the windows read.

namespace kw {

NativeProductAnalytics& NativeStore::analytics() {
  KW_CHECK_SEQUENCE(sequence_);
  if (analytics_) return *analytics_;
  NativeProductAnalytics::Inputs inputs;
  inputs.directory = clientFolder();
  inputs.distribution = environment_.distribution.value_or("local");
  inputs.version = environment_.version.empty() ? "0.0.0" : environment_.version;
  inputs.environment = environment_.environment.value_or(NativeProductAnalytics::processEnvironment());
  inputs.release = true;
  inputs.packaged = environment_.packaged;
  inputs.testing = NativeProductAnalytics::underTest();
  inputs.transport = environment_.analyticsTransport;
  // The client must never keep the store alive, nor call into a store
  // that is gone.
  auto token = life_.token();
  std::weak_ptr<NativeRuntimeLog> log = diagnostics;
  inputs.logFailure = [token, log](const std::string& code) {
    auto target = log.lock();
    // "warn": the runtime log knows no "warning" level and would drop it.
    if (token && target) {
      target->write("warn", "analytics.dropped", {{"stage", JSONValue("flush")}, {"code", JSONValue(code)}});
    }
  };
  analytics_ = NativeProductAnalytics::make(executor(), std::move(inputs));
  analytics_->context = [this, token]() -> NativeProductAnalytics::Context {
    if (!token) return {};
    return analyticsContext();
  };
  return *analytics_;
}

NativeProductAnalytics::Context NativeStore::analyticsContext() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeProductAnalytics::Context context;
  const bool connected = *isConnected && backendSession;
  const bool hosted = connected && official && connectionInputs.officialEndpoint &&
                      backendSession->binding().endpoint == *connectionInputs.officialEndpoint;
  context.language = NativeLocalization::resolve(interfaceLanguage(), preferredLanguages());
  context.mode = hosted ? "official" : connected ? "self_hosted" : "none";
  if (hosted) context.accountID = backendSession->binding().accountID;
  return context;
}

void NativeStore::analyticsConnection(const std::string& method, bool success, std::optional<bool> officialMode) {
  KW_CHECK_SEQUENCE(sequence_);
  const bool hosted = officialMode.value_or(static_cast<bool>(official));
  analytics().capture("backend_connection_result", {{"mode", JSONValue(hosted ? "official" : "self_hosted")},
                                                    {"method", JSONValue(method)},
                                                    {"result", JSONValue(success ? "success" : "failed")}});
}

std::vector<std::string> NativeStore::preferredLanguages() const {
  return environment_.preferredLanguages ? environment_.preferredLanguages()
                                         : NativeLocalization::systemPreferredLanguages();
}

std::string NativeStore::interfaceLanguage() const {
  KW_CHECK_SEQUENCE(sequence_);
  if (*isConnected) {
    const JSONValue* language = settings->find(settingsKey::uiLanguage);
    return language && language->isString() ? *language->string() : "system";
  }
  return firstRunState->languageBeforeAccount.value_or("system");
}

JSONValue NativeStore::projectedSettings(const JSONValue& backend) const {
  KW_CHECK_SEQUENCE(sequence_);
  const JSONValue::Object empty;
  const JSONValue::Object& document = backend.isObject() ? backend.dictionary() : empty;
  JSONValue::Object result = NativeCollectionRules::overwrite(localPreferences, document);

  JSONValue::Object debug;
  if (auto stored = localPreferences.find(settingsKey::debug);
      stored != localPreferences.end() && stored->second.isObject()) {
    debug = stored->second.dictionary();
  }
  const auto flagAt = [&](const char* object, const char* member, bool fallback) {
    const JSONValue* outer = backend.find(object);
    const JSONValue* inner = outer ? outer->find(member) : nullptr;
    return inner && inner->isBool() ? *inner->boolean() : fallback;
  };
  debug.insert_or_assign(settingsKey::activitySemanticAnalysisEnabled,
                         flagAt(settingsKey::activity, settingsKey::semanticAnalysisEnabled, true));
  debug.insert_or_assign(settingsKey::userProfileReflectionEnabled,
                         flagAt(settingsKey::reflection, settingsKey::enabled, false));
  result.insert_or_assign(settingsKey::debug, JSONValue(std::move(debug)));

  if (modelConfiguration) {
    const JSONValue model = modelConfiguration->publicSettings();
    if (model.isObject()) result = NativeCollectionRules::overwrite(std::move(result), model.dictionary());
  }
  if (const JSONValue* onboarding = settings->find(settingsKey::onboarding))
    result.insert_or_assign(settingsKey::onboarding, *onboarding);
  if (webhookConfiguration)
    result.insert_or_assign(settingsKey::agentObservationWebhook, webhookConfiguration->publicSettings());
  if (agentHooks) {
    const JSONValue hooks = agentHooks->publicSettings();
    JSONValue::Object intake = hooks.isObject() ? hooks.dictionary() : JSONValue::Object{};
    intake.insert_or_assign("permissionSyncPending", externalAgentSyncPending);
    result.insert_or_assign(settingsKey::externalAgentActivity, JSONValue(std::move(intake)));
  }
  return JSONValue(std::move(result));
}

std::optional<NativeBrannockPresenceSummary> NativeBrannockPresenceSummary::make(
    const JSONValue& presence, const std::optional<std::string>& currentDeviceID) {
  if (presence.isNull()) return std::nullopt;
  NativeBrannockPresenceSummary summary;
  const JSONValue* device = presence.find("deviceId");
  if (device && device->isString()) summary.deviceID = *device->string();
  summary.isThisDevice = summary.deviceID && currentDeviceID && *summary.deviceID == *currentDeviceID;
  const JSONValue* role = presence.find("surfaceRole");
  const JSONValue* label = presence.find("label");
  if (role && role->isString() && *role->string() == "stage" && label && label->isString()) {
    summary.stageLabel = *label->string();
  }
  return summary;
}

bool NativeStore::foregroundNoticeDue() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!foregroundNotice_)
    foregroundNotice_ = NativeForegroundNotice::read(clientFolder() / NativeForegroundNotice::fileName);
  if (foregroundNotice_->shownAt || !*isConnected) return false;
  const JSONValue* debug = settings->find(settingsKey::debug);
  const JSONValue* sampling = debug ? debug->find(settingsKey::activitySamplingEnabled) : nullptr;
  if (!sampling || sampling->boolean() != std::optional<bool>(true)) return false;
  if (!onboardingState->has_value() || !(*onboardingState)->completedAt) return false;
  return backendSession && backendSession->capabilities().contains("activity.foreground");
}

void NativeStore::markForegroundNoticeShown() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!foregroundNotice_)
    foregroundNotice_ = NativeForegroundNotice::read(clientFolder() / NativeForegroundNotice::fileName);
  if (foregroundNotice_->shownAt) return;
  foregroundNotice_->shownAt =
      std::chrono::duration_cast<std::chrono::milliseconds>(executor().clock().wallNow().time_since_epoch()).count();
  try {
    foregroundNotice_->save(clientFolder() / NativeForegroundNotice::fileName);
  } catch (const std::exception&) {
    // The cached value alone keeps the notice from showing again this run.
  }
}

std::filesystem::path NativeStore::speechProfile(bool preview) {
  KW_CHECK_SEQUENCE(sequence_);
  if (preview && firstRunMeetingVisible && showsFirstRunMeeting()) {
    std::filesystem::create_directories(clientFolder());
    return clientFolder();
  }
  return requireBusinessProfile();
}

void NativeStore::preserveVoiceDraft(const std::string& text, const std::string& /*role*/) {
  KW_CHECK_SEQUENCE(sequence_);
  if (chatDraft->empty() || *chatDraft == text) {
    chatDraft.set(text);
  } else {
    chatDraft.set(*chatDraft + "\n" + text);
  }
}

}  // namespace kw
