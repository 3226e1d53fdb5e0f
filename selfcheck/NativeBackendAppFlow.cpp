#include "selfcheck/NativeBackendAppFlow.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/pairing/PairingInvitation.h"
#include "backend/transport/BackendBinding.h"
#include "backend/vault/KeychainBackendStore.h"
#include "character/render/NativePetRendering.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"

namespace kw::selfcheck {

namespace {

constexpr std::string_view reportName = "backend-flow.json";
constexpr std::uintmax_t bindingLimit = 16384;
constexpr double pairingWaitSeconds = 120;
constexpr auto pairingRetry = std::chrono::milliseconds(500);
constexpr std::string_view pairingLabel = "Owned Mac App acceptance";

constexpr double rendererWaitSeconds = 10;
constexpr auto rendererPoll = std::chrono::milliseconds(50);
constexpr double healthWaitSeconds = 90;
constexpr auto healthPoll = std::chrono::milliseconds(250);
constexpr double chatWaitSeconds = 90;
constexpr auto chatPoll = std::chrono::milliseconds(50);
constexpr std::string_view chatMessage = "Normal App backend flow";
constexpr std::string_view demoPresentation = "kelwick-native-demo";
constexpr std::array<OnboardingView::Chapter, 4> walkedChapters = {
    OnboardingView::Chapter::meeting, OnboardingView::Chapter::settling, OnboardingView::Chapter::trust,
    OnboardingView::Chapter::connect};

// Codes the interface may show that carry no user data.
constexpr std::array<std::string_view, 47> knownUICodes = {
    "cancelled",
    "execution_unknown",
    "official_integration_unavailable",
    "local_system_facts_unavailable",
    "device_unavailable",
    "invalid_presence",
    "invalid_delivery_page",
    "invalid_device_query",
    "invalid_webhook_policy",
    "invalid_webhook_page",
    "invalid_response",
    "onboarding_required",
    "invalid_character_history",
    "invalid_conversations",
    "invalid_history_response",
    "http_error",
    "vault_timeout",
    "vault_access_failed",
    "local_device_unavailable",
    "backend_not_connected",
    "invalid_local_preferences",
    "unauthorized",
    "desktop_replaced",
    "device_revoked",
    "generation_mismatch",
    "binding_mismatch",
    "session_invalid",
    "invalid_domain_response",
    "invalid_receipt",
    "invalid_capture_request",
    "capture_probe_required",
    "outcome_unknown",
    "receipt_not_persisted",
    "onboarding_welcome_not_displayed",
    "onboarding_chapter_required",
    "onboarding_backend_unready",
    "onboarding_backend_unknown",
    "onboarding_backend_billing",
    "onboarding_provider_changed",
    "onboarding_health_expired",
    "invalid_model_configuration",
    "model_configuration_read_only",
    "invalid_model_response",
    "invalid_settings",
    "revision_conflict",
    "invalid_activity_response",
    "not_found",
};

// Domains whose "not implemented" error names no user data.
constexpr std::array<std::string_view, 4> unimplementedDomains = {
    "character.history", "matters.enable", "matters.distribution", "character.headpat"};
constexpr std::string_view unimplementedPrefix = "backend_domain_not_implemented:";

constexpr std::array<std::string_view, 4> staleDomains = {"settings", "modelConfiguration", "character",
                                                            "permissions"};

// Vault failures the clean-up report names as they are.
constexpr std::array<std::string_view, 7> cleanupCodes = {"vault_access_failed", "vault_invalid_record",
                                                          "vault_timeout",       "cancelled",
                                                          "invalid_binding",     "invalid_endpoint",
                                                          "invalid_vault_namespace"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The flow's own failure of the connection step; the report shows it as
// "backend_flow_connection_failed".
class ConnectionStepFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::filesystem::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::filesystem::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
  return std::move(bytes).str();
}

// The texts a cancelled wait shows: our own cancellation and the
// transport's cancelled failure.
bool isCancellationText(std::string_view text) {
  return text == CancellationError().what() || text == BackendFailure("cancelled").errorDescription();
}

// A frame count the renderer reports as a whole number.
std::optional<std::int64_t> framesOf(const JSONValue::Object& diagnostics) {
  const auto found = diagnostics.find("frames");
  if (found == diagnostics.end()) return std::nullopt;
  const auto* number = found->second.numberPayload();
  if (!number || number->form != JSONNumberForm::integer) return std::nullopt;
  return number->exact;
}

[[noreturn]] void fail(const char* code) { throw NativeError(code); }

constexpr double captureWaitSeconds = 1200;
constexpr auto capturePoll = std::chrono::seconds(5);
constexpr double recapWaitSeconds = 120;
constexpr double commentWaitSeconds = 120;
constexpr auto reviewPoll = std::chrono::seconds(1);

// Capture failures the report names as they are.
constexpr std::array<std::string_view, 18> captureCodes = {
    "device-unavailable",        "invalid-ocr-image",        "invalid_capture_frame",
    "bundled_ocr_unavailable",   "bundled_ocr_not_ready",    "helper_timeout",
    "helper_response_missing",   "helper_response_too_large", "helper_input_too_large",
    "capture_consent_required",  "capture_pending_unknown",  "system_ocr_timeout",
    "system_ocr_pending",        "system_ocr_unavailable",   "system_ocr_cooldown",
    "device_revoked",            "generation_mismatch",      "invalid_capture_policy"};

JSONValue::Object captureOn() {
  return JSONValue::Object{{"debug", JSONValue::object({{"activitySamplingEnabled", true},
                                                        {"activitySemanticAnalysisEnabled", true},
                                                        {"activitySamplingIntervalSeconds", 30},
                                                        {"activityAutoOrganizeIntervalMinutes", 15},
                                                        {"activitySamplingArtifactMode", "none"}})}};
}

JSONValue::Object captureOff() {
  return JSONValue::Object{{"debug", JSONValue::object({{"activitySamplingEnabled", false}})}};
}

// A periodic screenshot batch the backend has analysed into a card.
bool usable(const JSONValue& item) {
  const JSONValue* batch = item.find("batch");
  const JSONValue* card = item.find("card");
  return batch && batch->text("sourcePolicy", "") == "periodic_screen" && batch->text("status", "") == "analyzed" &&
         card && !card->isNull();
}

std::string batchIdOf(const JSONValue& item) {
  const JSONValue* batch = item.find("batch");
  const JSONValue* id = batch ? batch->find("id") : nullptr;
  return id && id->string() ? *id->string() : std::string();
}

JSONValue::Array itemsOf(const JSONValue& timeline) {
  const JSONValue* items = timeline.find("items");
  return items && items->array() ? *items->array() : JSONValue::Array{};
}

constexpr std::array<std::string_view, 4> commentKeys = {"ambientCommentPlayed", "ambientCommentCandidateId",
                                                         "ambientCommentDeliveryId", "ambientCommentOperationId"};

// Parameters of one text member. (Built outside the awaiting expression:
// a string literal inside a braced list there trips the compiler.)
JSONValue::Object params(std::string_view key, std::string_view value) {
  return JSONValue::Object{{std::string(key), JSONValue(value)}};
}

JSONValue::Object timelineQuery() { return JSONValue::Object{{"limit", JSONValue(100)}}; }

}  // namespace

NativeBackendAppFlow::NativeBackendAppFlow(NativeBackendFlowSetup setup, std::function<void()> terminate,
                                           std::function<double()> uptime)
    : setup_(std::move(setup)), terminate_(std::move(terminate)), uptime_(std::move(uptime)) {}

NativeBackendAppFlow::~NativeBackendAppFlow() = default;

void NativeBackendAppFlow::writeReport() {
  JSONValue::Array domains(observedUIDomains_.begin(), observedUIDomains_.end());
  JSONValue::Array errors(observedUIErrors_.begin(), observedUIErrors_.end());
  facts_["observedUIDomains"] = JSONValue(std::move(domains));
  facts_["observedUIErrors"] = JSONValue(std::move(errors));
  facts_["uiComplete"] = JSONValue(observedUIErrors_.empty());
  try {
    JSONValue::Object report(facts_.begin(), facts_.end());
    JSONWriteOptions options;
    options.pretty = true;
    atomicWrite(setup_.directory / reportName, writeJSON(JSONValue(std::move(report)), options));
  } catch (const std::exception&) {
    // The report is evidence, never a reason to stop: the previous one stays.
  }
}

std::string NativeBackendAppFlow::safeUIErrorCode(std::string_view text) {
  if (isCancellationText(text)) return "cancelled";
  if (among(knownUICodes, text)) return std::string(text);
  if (text.starts_with(unimplementedPrefix) && among(unimplementedDomains, text.substr(unimplementedPrefix.size()))) {
    return std::string(text);
  }
  return "ui_error";
}

std::vector<std::string> NativeBackendAppFlow::staleUIDomains(const JSONValue& snapshot) {
  std::vector<std::string> stale;
  const JSONValue* status = snapshot.find("refreshStatus");
  if (!status) return stale;
  for (std::string_view domain : staleDomains) {
    const JSONValue* entry = status->find(domain);
    const JSONValue* flag = entry ? entry->find("stale") : nullptr;
    if (flag && flag->boolean() == true) stale.emplace_back(domain);
  }
  std::sort(stale.begin(), stale.end());
  return stale;
}

void NativeBackendAppFlow::observe(const NativeBackendFlowStore& store) {
  auto onSnapshot = [this](const JSONValue& snapshot) {
    for (auto& domain : staleUIDomains(snapshot)) observedUIDomains_.insert(std::move(domain));
  };
  auto onError = [this](const std::optional<std::string>& error) {
    if (!error) return;
    std::string_view rest = *error;
    for (;;) {
      const auto cut = rest.find("; ");
      observedUIErrors_.insert(safeUIErrorCode(rest.substr(0, cut)));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 2);
    }
  };
  onSnapshot(store.snapshot().get());
  onError(store.error().get());
  snapshotObservation_ = store.snapshot().subscribe(std::move(onSnapshot));
  errorObservation_ = store.error().subscribe(std::move(onError));
}

void NativeBackendAppFlow::finish() {
  writeReport();
  if (terminate_) terminate_();
}

Task<void> NativeBackendAppFlow::cleanup(std::shared_ptr<platform::ItemStore> keychain, WorkLauncher launch) {
  set("cleanupStage", "binding_attributes");
  try {
    // The store's own namespace for this profile, so that exactly the items
    // its connection made are the ones removed.
    auto vault = KeychainBackendStore::make(setup_.keychainService,
                                            KeychainBackendStore::profileNamespace(setup_.profile.string()),
                                            std::move(keychain), std::move(launch));
    const auto bindingFile = setup_.profile / "native-client" / "backend-binding.json";
    std::error_code missing;
    const auto status = std::filesystem::symlink_status(bindingFile, missing);
    if (!missing && std::filesystem::exists(status)) {
      if (!std::filesystem::is_regular_file(status)) throw ConnectionStepFailure("binding file is not a regular file");
      const auto size = std::filesystem::file_size(bindingFile);
      if (size > bindingLimit) throw ConnectionStepFailure("binding file too large");
      set("cleanupStage", "binding_decode");
      const auto binding = BackendBinding::fromJSON(parseJSON(readWhole(bindingFile)));
      set("cleanupStage", "vault_clear");
      co_await vault->clear(binding);
      set("cleanupStage", "binding_remove");
      std::filesystem::remove(bindingFile);
    } else if (missing && missing != std::errc::no_such_file_or_directory) {
      throw std::filesystem::filesystem_error("cannot examine the binding file", bindingFile, missing);
    }
    set("cleanupStage", "connection_credentials");
    if (auto credential = co_await vault->connectionCredential()) {
      co_await vault->removeConnectionCredential(std::move(*credential));
    }
    if (auto pairing = co_await vault->pendingPairing()) co_await vault->finishPairing(std::move(*pairing));
    if (auto empty = co_await vault->pendingEmptyProfile()) co_await vault->finishEmptyProfile(std::move(*empty));
    set("ok", true);
    set("fixtureCredentialsCleared", true);
  } catch (const BackendFailure& failure) {
    set("ok", false);
    set("errorCode", among(cleanupCodes, failure.code()) ? failure.code() : std::string("backend_flow_cleanup_failed"));
    if (failure.osStatus()) set("osStatus", JSONValue(static_cast<std::int64_t>(*failure.osStatus())));
  } catch (const JSONError&) {
    set("ok", false);
    set("errorCode", "invalid_saved_binding");
  } catch (const JSONRecordError&) {
    set("ok", false);
    set("errorCode", "invalid_saved_binding");
  } catch (const std::exception&) {
    set("ok", false);
    set("errorCode", "backend_flow_cleanup_failed");
  }
  finish();
}

Task<void> NativeBackendAppFlow::connect(NativeBackendFlowStore& store) {
  observe(store);
  if (!setup_.input) {
    set("mode", setup_.chatRequested ? "restored-chat" : "restored");
    co_await store.connectSavedBackend();
  } else {
    const std::string text = readWhole(*setup_.input);
    if (!setup_.pairingInput) {
      const JSONValue file = parseJSON(text);
      const auto* members = file.object();
      const JSONValue* endpoint = file.find("endpoint");
      const JSONValue* token = file.find("token");
      if (!members || members->size() != 2 || !endpoint || !token || !endpoint->isString() || !token->isString()) {
        throw ConnectionStepFailure("the connection file is not {\"endpoint\", \"token\"}");
      }
      set("mode", "controlled-dev-token");
      co_await store.connectBackend(*endpoint->string(), *token->string());
    } else {
      const auto invitation = PairingInvitation::fromJSON(parseJSON(text));
      set("mode", setup_.pairingOnly ? "pairing-only" : "pairing");
      co_await store.requestBackendPairing(invitation.endpoint, invitation.challengeId, invitation.code,
                                           std::string(pairingLabel));
      if (!store.hasPendingPairing() || store.error().get()) {
        throw ConnectionStepFailure("the pairing request left no pending pairing");
      }
      set("pairingRequested", true);
      const double start = uptime_();
      while (!store.hasInactiveProfile() && !store.isConnected() && uptime_() < start + pairingWaitSeconds) {
        co_await store.completeBackendPairing();
        if (store.error().get()) throw ConnectionStepFailure("completing the pairing failed");
        if (!store.hasInactiveProfile() && !store.isConnected()) co_await sleep(pairingRetry);
      }
      const bool uninitialized = store.hasInactiveProfile() && store.inactiveProfileUninitialized();
      if (setup_.pairingOnly) {
        if (!store.isConnected() && !uninitialized) throw ConnectionStepFailure("the pairing did not finish");
        set("pairingCompleted", true);
        set("connected", store.isConnected());
        set("inactiveProfileObserved", uninitialized);
        co_return;
      }
      // The run walks the onboarding of a fresh profile; an already active
      // one is no ground for it.
      if (!uninitialized) throw ConnectionStepFailure("the pairing gave no fresh profile");
      set("pairingCompleted", true);
      set("inactiveProfileObserved", true);
      co_await store.initializeEmptyBackendProfile();
      if (!store.isConnected()) throw ConnectionStepFailure("the fresh profile did not connect");
      set("emptyProfileActivated", true);
    }
  }
  if (!store.isConnected()) {
    if (auto failure = store.connectionFailure()) throw *failure;
    throw ConnectionStepFailure("the store is not connected");
  }
  set("restoredConnection", !setup_.input.has_value());
  set("businessEngineAbsent", !store.legacyEngineRunning());
}

void NativeBackendAppFlow::connectionFailed(const std::exception_ptr& error) {
  set("ok", false);
  try {
    if (error) std::rethrow_exception(error);
    set("errorCode", "backend_flow_connection_failed");
  } catch (const NativeConnectionFailure& failure) {
    set("errorCode", failure.code);
    set("connectionStage", std::string(NativeConnectionFailure::stageText(failure.stage)));
    if (failure.osStatus) set("osStatus", JSONValue(static_cast<std::int64_t>(*failure.osStatus)));
  } catch (const BackendFailure& failure) {
    set("errorCode", failure.code());
  } catch (...) {
    set("errorCode", "backend_flow_connection_failed");
  }
  finish();
}

Task<void> NativeBackendAppFlow::run(NativeBackendFlowProgram& program) {
  if (setup_.pairingOnly) {
    set("ok", true);
    finish();
    co_return;
  }
  const auto previousChat = program.onChatEvent();
  const auto previousPlayback = program.onAmbientPlayback();
  presenceIntents_.clear();
  doneCount_ = 0;
  if (previousPlayback) {
    std::weak_ptr<bool> alive = alive_;
    program.setOnAmbientPlayback([this, alive, previousPlayback](BackendDelivery delivery,
                                                                 std::function<bool()> started) -> Task<std::string> {
      const BackendDelivery kept = delivery;
      std::string outcome = co_await previousPlayback(std::move(delivery), std::move(started));
      if (!alive.expired()) recordCommentPlayback(kept, outcome);
      co_return outcome;
    });
  }
  program.setOnChatEvent([this, previousChat](const JSONValue& event) {
    const std::string type = event.text("type", "");
    if (type == "presence") {
      const JSONValue* intent = event.find("intent");
      if (intent && intent->string() && !intent->string()->empty()) presenceIntents_.insert(*intent->string());
    } else if (type == "done") {
      ++doneCount_;
    }
    if (previousChat) previousChat(event);
  });
  // A run cancelled by the program's quit reports how far it came but does
  // not ask for the quit again.
  bool quitting = false;
  try {
    co_await runChecks(program);
  } catch (const CancellationError&) {
    quitting = true;
    set("ok", false);
    set("errorCode", "backend_flow_failed");
  } catch (const BackendFailure& failure) {
    set("ok", false);
    set("errorCode", failure.code());
  } catch (const NativeError& failure) {
    set("ok", false);
    set("errorCode", failure.message());
  } catch (...) {
    set("ok", false);
    set("errorCode", "backend_flow_failed");
  }
  if (quitting) {
    writeReport();
  } else {
    finish();
  }
  program.setOnChatEvent(previousChat);
  if (previousPlayback) program.setOnAmbientPlayback(previousPlayback);
}

Task<void> NativeBackendAppFlow::runChecks(NativeBackendFlowProgram& program) {
  // 1. The window on screen, and no old engine beside the program.
  if (!program.windowVisible() || program.legacyEngineRunning()) fail("backend_flow_window_not_ready");

  // 2. The renderer draws.
  NativePetRendering& renderer = program.renderer();
  const double rendererStart = uptime_();
  for (;;) {
    const auto frames = framesOf(renderer.diagnostics());
    if (frames && *frames != 0) break;
    if (uptime_() >= rendererStart + rendererWaitSeconds) break;
    co_await sleep(rendererPoll);
  }
  set("windowVisible", program.windowVisible());
  set("rendererStatus", renderer.rendererStatus());
  if (const auto frames = framesOf(renderer.diagnostics())) {
    set("rendererFrames", JSONValue(*frames));
  } else if (const auto found = renderer.diagnostics().find("frames"); found != renderer.diagnostics().end() &&
                                                                        found->second.isNumber()) {
    set("rendererFrames", found->second);
  }
  const std::string presentation = program.presentationId();
  set("presentationId", presentation);
  set("presentationVersion", program.presentationVersion());
  set("voicePresentation", std::string(program.injectedSynthesizer() ? "injected" : "system"));
  const std::string expected =
      presentation == demoPresentation ? "Native demonstration renderer" : "Rig Native Metal";
  if (renderer.rendererStatus() != expected) fail("backend_flow_renderer_incomplete");
  const auto drawn = framesOf(renderer.diagnostics());
  if (!drawn || *drawn < 1) fail("backend_flow_renderer_incomplete");
  bool saved = false;
  try {
    saved = renderer.saveSnapshot(setup_.directory / "renderer.png");
  } catch (const std::exception&) {
    saved = false;
  }
  set("rendererSnapshot", saved);

  // 3. The onboarding: walked on a fresh profile, kept on a restored one.
  if (!setup_.input) {
    const auto state = program.onboarding();
    const bool completed = state && state->completedAt;
    const bool welcome = program.hasOnboardingWelcome();
    const auto again = program.onboarding();
    const bool paused = again && again->recordingChoice == OnboardingView::RecordingChoice::paused;
    if (!completed || welcome || !paused) fail("backend_flow_restart_onboarding_changed");
  } else {
    if (const auto state = program.onboarding(); state && state->completedAt) fail("backend_flow_requires_new_profile");
    co_await program.setModelSharingConsent(true);
    if (const auto consent = program.modelSharingConsent(); !consent || !consent->enabled) {
      fail("backend_flow_consent_missing");
    }
    for (const auto chapter : walkedChapters) {
      co_await program.setOnboardingChapter(std::string(OnboardingView::text(chapter)));
      const auto state = program.onboarding();
      if (!state || state->chapter != chapter) fail("backend_flow_chapter_incomplete");
    }
    co_await program.checkOnboardingBackend();
    const double healthStart = uptime_();
    for (;;) {
      const auto state = program.onboarding();
      if (state && state->backendHealth) break;
      if (uptime_() >= healthStart + healthWaitSeconds) fail("backend_flow_health_incomplete");
      co_await sleep(healthPoll);
      co_await program.refreshOnboarding();
    }
    co_await program.setOnboardingChapter(std::string(OnboardingView::text(OnboardingView::Chapter::movein)));
    co_await program.prepareOnboarding(false);
    if (!program.hasOnboardingWelcome()) fail("backend_flow_welcome_missing");
    co_await sleep(std::chrono::seconds(1));
    co_await program.completeOnboarding();
    if (const auto state = program.onboarding(); !state || !state->completedAt) {
      fail("backend_flow_onboarding_incomplete");
    }
  }

  // 4. The chat, answered, spoken and mirrored in the workbench.
  const bool passes = setup_.domainsRequested || setup_.reviewRequested;
  if (setup_.chatRequested) {
    program.setWorkbenchTab("brannock");
    co_await sleep(std::chrono::milliseconds(500));
    const std::int64_t baseline = program.workspacePlaybackRevision();
    if (!co_await program.sendChat(std::string(chatMessage))) fail("backend_flow_chat_not_accepted");
    const double chatStart = uptime_();
    const auto waiting = [&] { return uptime_() < chatStart + chatWaitSeconds; };
    while (program.isBusy() && waiting()) co_await sleep(chatPoll);
    set("chatTerminalStatus", program.lastChatTerminalStatus().value_or("unsettled"));
    const auto chatError = program.lastChatErrorCode();
    set("chatFailureCode", chatError ? safeUIErrorCode(*chatError) : std::string("none"));
    if (program.isBusy() || program.lastReply().empty() || doneCount_ != 1) fail("backend_flow_chat_incomplete");
    while (program.speaking() && waiting()) co_await sleep(chatPoll);
    while (program.workspacePlaybackRevision() == baseline && waiting()) co_await sleep(chatPoll);
    const bool released = program.workspacePlaybackRevision() > baseline;
    const std::string source = program.lastPlaybackSource();
    set("workspacePlaybackReleased", released);
    set("presenceDisplayed", !presenceIntents_.empty());
    set("presenceIntents", JSONValue(JSONValue::Array(presenceIntents_.begin(), presenceIntents_.end())));
    set("synthesizedPlayback", source == "synthesized");
    set("synthesisFailed", program.lastSynthesisFailed());
    set("voiceFailureCode", program.lastSynthesisFailureCode().value_or("none"));
    // This platform has no on-device synthesizer that can run, so a reply
    // the system voice played to its end presents it as well; the report
    // says which voice did.
    set("playbackSource", source);
    // A synthesis that failed counts only where nothing else spoke.
    const bool played = (source == "synthesized" && !program.lastSynthesisFailed()) || source == "system";
    if (presenceIntents_.empty() || !played || !released) {
      fail("backend_flow_presentation_incomplete");
    }
    if (passes) co_await runDomains(program);
  } else if (passes) {
    co_await runDomains(program);
  }

  // 5. The history holds the exchange.
  program.setWorkbenchTab("brannock");
  const JSONValue history =
      co_await program.chatRequest(std::string("chat.history"), timelineQuery(), std::string("workspace"));
  bool asked = false;
  bool answered = false;
  for (const JSONValue& item : history.list("items")) {
    const std::string role = item.text("role", "");
    const JSONValue* content = item.find("content");
    if (role == "user" && content && content->string() && *content->string() == chatMessage) asked = true;
    if (role == "assistant" && content && content->string() && !content->string()->empty()) answered = true;
  }
  if (!asked || !answered) fail("backend_flow_history_missing");
  co_await sleep(std::chrono::seconds(1));

  // 6. The workbench as the user sees it.
  if (const auto picture = program.windowPicture()) {
    atomicWrite(setup_.directory / "workspace.png", *picture);
    set("workspaceSnapshot", true);
  }
  if (facts_.count("workspaceSnapshot") == 0 || facts_.at("workspaceSnapshot") != JSONValue(true)) {
    fail("backend_flow_workspace_capture_failed");
  }
  set("historyRetained", true);
  const auto state = program.onboarding();
  set("pausedOnboardingComplete", state && state->recordingChoice == OnboardingView::RecordingChoice::paused);
  set("businessEngineAbsent", !program.legacyEngineRunning());
  set("ok", true);
}

Task<void> NativeBackendAppFlow::runDomains(NativeBackendFlowProgram& program) {
  const JSONValue::Array items = itemsOf(co_await program.invoke(std::string("activity.chronicle.timeline"), timelineQuery()));
  if (setup_.reviewRequested) {
    const auto found = std::find_if(items.begin(), items.end(), usable);
    if (found == items.end()) fail("backend_flow_review_requires_domain_evidence");
    set("reusedCaptureData", true);
    co_await runReview(program, *found, false);
    co_return;
  }
  std::set<std::string> earlier;
  for (const JSONValue& item : items) {
    const JSONValue* batch = item.find("batch");
    const JSONValue* id = batch ? batch->find("id") : nullptr;
    if (id && id->string()) earlier.insert(*id->string());
  }
  set("domainStage", "screen_permission");
  writeReport();
  const JSONValue permissions = co_await program.invoke(std::string("permissions.get"), {});
  const JSONValue* screen = permissions.find("screenRecording");
  if (!screen || screen->boolean() != true) fail("backend_flow_screen_permission_required");
  co_await program.patchSettings(captureOn());
  if (program.storeError()) fail("backend_flow_capture_configuration_failed");
  set("domainStage", "normal_capture_and_analysis");
  writeReport();
  // From here on sampling runs: every way out switches it off again.
  std::exception_ptr failure;
  try {
    co_await captureLoop(program, earlier);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The failure that stopped the pass is the one reported, whatever
    // switching sampling off says.
    try {
      co_await program.patchSettings(captureOff());
    } catch (const std::exception&) {
    }
    std::rethrow_exception(failure);
  }
  co_await program.patchSettings(captureOff());
  if (program.storeError()) fail("backend_flow_capture_stop_failed");
  set("domainStage", "capture_workbench_recap_complete");
  writeReport();
}

Task<void> NativeBackendAppFlow::captureLoop(NativeBackendFlowProgram& program, const std::set<std::string>& earlier) {
  const double start = uptime_();
  bool first = true;
  while (first || uptime_() < start + captureWaitSeconds) {
    first = false;
    const JSONValue health = co_await program.invoke(std::string("device.capture.health"), {});
    const JSONValue* kind = health.find("failureKind");
    const JSONValue* error = health.find("error");
    const std::string* failureText = kind && kind->string() ? kind->string()
                                     : error && error->string() ? error->string()
                                                                : nullptr;
    if (failureText) {
      set("captureFailureCode", among(captureCodes, *failureText) ? *failureText : std::string("capture_failed"));
      writeReport();
    }
    const JSONValue* scheduled = health.find("scheduled");
    if (!scheduled || scheduled->boolean() != true || (error && !error->isNull())) fail("backend_flow_capture_failed");
    const JSONValue permissions = co_await program.invoke(std::string("permissions.get"), {});
    const JSONValue* count = permissions.find("captureCount");
    const double captures = count && count->number() ? *count->number() : 0;
    if (count && count->isNumber()) {
      set("realCaptureCount", *count);
    } else {
      set("realCaptureCount", JSONValue(0));
    }
    // The probe of the capture health asked in this same cycle.
    const JSONValue* probe = health.find("probeOk");
    set("captureProbeSucceeded", probe && probe->boolean() == true);
    const JSONValue::Array items = itemsOf(co_await program.invoke(std::string("activity.chronicle.timeline"), timelineQuery()));
    for (const JSONValue& item : items) {
      if (earlier.count(batchIdOf(item)) || !usable(item)) continue;
      if (!(captures > 0)) fail("backend_flow_analysis_incomplete");
      set("normalCaptureAnalyzed", true);
      co_await runReview(program, item, true);
      co_return;
    }
    writeReport();
    co_await sleep(capturePoll);
  }
  fail("backend_flow_analysis_incomplete");
}

Task<void> NativeBackendAppFlow::runReview(NativeBackendFlowProgram& program, JSONValue item, bool generateRecap) {
  const JSONValue* batch = item.find("batch");
  const JSONValue* idValue = batch ? batch->find("id") : nullptr;
  const JSONValue* dayValue = batch ? batch->find("logicalDay") : nullptr;
  if (!idValue || !idValue->string() || !dayValue || !dayValue->string()) {
    fail("backend_flow_review_requires_domain_evidence");
  }
  const std::string batchId = *idValue->string();
  const std::string day = *dayValue->string();
  set("activityBatchId", batchId);
  set("activityLogicalDay", day);
  const JSONValue detail = co_await program.invoke(std::string("activity.batch.detail"), params("batchId", batchId));
  const JSONValue* detailBatch = detail.find("batch");
  const JSONValue* detailId = detailBatch ? detailBatch->find("id") : nullptr;
  if (!detailId || !detailId->string() || *detailId->string() != batchId) fail("backend_flow_detail_incomplete");
  program.setWorkbenchTab("todo");
  co_await program.invoke(std::string("matters.distribution"), {});
  co_await program.invoke(std::string("worklines.distribution"), params("range", "today"));
  co_await sleep(reviewPoll);
  captureWindow(program, "workbench.png");
  set("workbenchDisplayed", true);
  set("domainStage", "recap");
  writeReport();

  if (generateRecap) {
    const JSONValue admission = co_await program.invoke(std::string("recap.generate"), params("day", day));
    const JSONValue* operation = admission.find("operationId");
    if (!operation || !operation->string()) fail("backend_flow_recap_admission_missing");
    const std::string operationId = *operation->string();
    const double start = uptime_();
    bool completed = false;
    while (uptime_() < start + recapWaitSeconds) {
      co_await program.refreshActivityOperations();
      const JSONValue receipt = program.activityReceipt(operationId).value_or(admission);
      const JSONValue* statusValue = receipt.find("status");
      const std::string status = statusValue && statusValue->string() ? *statusValue->string() : std::string();
      if (status == "completed") {
        completed = true;
        break;
      }
      if (status == "failed" || status == "unknown" || status == "cancelled") fail("backend_flow_recap_failed");
      co_await sleep(reviewPoll);
    }
    if (!completed) fail("backend_flow_recap_incomplete");
  } else {
    co_await program.refreshActivityOperations();
  }
  const JSONValue recap = co_await program.invoke(std::string("recap.get"), params("day", day));
  const JSONValue* recapObject = recap.find("recap");
  if (!recapObject || recapObject->text("status", "") != "generated") fail("backend_flow_recap_missing");
  program.setWorkbenchTab("review");
  co_await sleep(reviewPoll);
  captureWindow(program, "review.png");
  set("recapRead", true);
  set("reviewDisplayed", true);
  set("domainStage", "activity_comment_playback");
  writeReport();

  if (!program.commentDeviceAvailable()) fail("backend_flow_comment_device_missing");
  co_await program.deviceCall(std::string("window.showPet"), {});
  armCommentPlayback(program.bindingGeneration().value_or(std::string()));
  std::exception_ptr failure;
  try {
    co_await awaitComment(program, batchId);
  } catch (...) {
    failure = std::current_exception();
  }
  commentObservationGeneration_.reset();
  if (failure) std::rethrow_exception(failure);
}

Task<void> NativeBackendAppFlow::awaitComment(NativeBackendFlowProgram& program, const std::string& batchId) {
  const JSONValue admission = co_await program.invoke(std::string("activity.card.comment"), params("id", batchId));
  const JSONValue* operation = admission.find("operationId");
  if (!operation || !operation->string()) fail("backend_flow_comment_admission_missing");
  set("ambientCommentOperationId", *operation->string());
  const double start = uptime_();
  while (uptime_() < start + commentWaitSeconds) {
    const auto played = facts_.find("ambientCommentPlayed");
    const auto candidate = facts_.find("ambientCommentCandidateId");
    if (played != facts_.end() && played->second == JSONValue(true) && candidate != facts_.end() &&
        candidate->second.string()) {
      const auto pending = co_await program.pendingCandidateIds();
      if (std::find(pending.begin(), pending.end(), *candidate->second.string()) == pending.end()) {
        writeReport();
        co_return;
      }
    }
    co_await sleep(reviewPoll);
  }
  fail("backend_flow_comment_playback_incomplete");
}

void NativeBackendAppFlow::captureWindow(NativeBackendFlowProgram& program, const std::string& name) {
  const auto picture = program.windowPicture();
  if (!picture) fail("backend_flow_workspace_capture_failed");
  atomicWrite(setup_.directory / name, *picture);
}

void NativeBackendAppFlow::armCommentPlayback(std::string generation) {
  commentObservationGeneration_ = std::move(generation);
  for (const std::string_view key : commentKeys) facts_.erase(std::string(key));
}

void NativeBackendAppFlow::recordCommentPlayback(const BackendDelivery& delivery, const std::string& outcome) {
  if (!commentObservationGeneration_ || *commentObservationGeneration_ != delivery.generation) return;
  if (delivery.mode != "comment_activity_card" || outcome != "played") return;
  set("ambientCommentPlayed", true);
  set("ambientCommentCandidateId", delivery.candidateId);
  set("ambientCommentDeliveryId", delivery.deliveryId);
}

}  // namespace kw::selfcheck
