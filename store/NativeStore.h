#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/records/PendingActivityOperation.h"
#include "backend/records/PendingBackendCheck.h"
#include "backend/session/BackendDelivery.h"
#include "backend/session/OnboardingConsentRecords.h"
#include "backend/session/OnboardingView.h"
#include "backend/transport/PendingChat.h"
#include "services/NativeObservability.h"
#include "services/profile/NativeDirectoryAccess.h"
#include "services/profile/NativeFirstRunState.h"
#include "store/NativeForegroundNotice.h"
#include "store/NativePetBodyLog.h"
#include "store/NativeSpokenReply.h"
#include "store/NativeStoreInputs.h"
#include "store/NativeStoreSeams.h"
#include "store/navigation/NativeWorkbenchNavigation.h"
#include "support/analytics/NativeProductAnalytics.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/http/HttpConfiguration.h"
#include "support/json/JSONValue.h"
#include "support/json/Published.h"
#include "support/log/NativeRuntimeLog.h"

namespace kw {

class NativeBackendConnection;
class NativeBackendSession;
class NativeLocalDeviceDispatcher;
class NativeModelConfiguration;
class NativeMusicListener;
struct ChatReceipt;

// Why the last connection failed, and at which step.
struct NativeConnectionFailure {
  enum class Stage {
    credentialPreflight,
    pendingPairingRead,
    connectionCredentialRead,
    sessionHandshake,
    sessionRestore,
    initialization,
    receiptRestore
  };
  std::string code;
  Stage stage = Stage::initialization;
  std::optional<std::int32_t> osStatus;

  // "credential_preflight", ... as logged.
  static std::string_view stageText(Stage stage);
  friend bool operator==(const NativeConnectionFailure&, const NativeConnectionFailure&) = default;
};

// The frame of the composer's send button, as the chat page reports it.
struct NativeComposerFrame {
  double x = 0, y = 0, width = 0, height = 0;
};

// Where the character is across the user's devices, as the devices page
// shows it.
struct NativeBrannockPresenceSummary {
  std::optional<std::string> deviceID;
  bool isThisDevice = false;
  std::optional<std::string> stageLabel;

  // None for a JSON null presence.
  static std::optional<NativeBrannockPresenceSummary> make(const JSONValue& presence,
                                                           const std::optional<std::string>& currentDeviceID);
  friend bool operator==(const NativeBrannockPresenceSummary&, const NativeBrannockPresenceSummary&) = default;
};

// The central state of the application: what the windows show, the
// helpers of the bound profile, and the bookkeeping of its flows. One store
// lives for the whole process on the main executor, which every member runs
// on. It is observable: each published field has its own change stream,
// and the store's will-change signal is sent before any of them changes.
//
// The store is split by concern over several files: construction and
// state (NativeStore.cpp), failures (NativeStoreFailures.cpp), analytics,
// language and the settings projection (NativeStoreAnalytics.cpp),
// settings patching and the helpers it drives (NativeStoreSettings.cpp),
// the command bus (NativeStoreBus.cpp) and the business commands
// (NativeStoreBusiness.cpp).
class NativeStore {
  // First, so that everything below may use them while it is made.
  NativeStoreEnvironment environment_;
  mutable WillChangeSignal willChange_;

 public:
  using Session = std::shared_ptr<NativeBackendSession>;
  using Params = JSONValue::Object;

  // Never fails: bad local files give their defaults. Touches only local
  // files: the first-run state, the local preferences and the logs folder.
  NativeStore(NativeAppInputs inputs, Session backendSession,
              std::shared_ptr<NativeBackendConnection> backendConnection, HttpConfiguration backendConfiguration,
              NativeStoreEnvironment environment);
  ~NativeStore();
  NativeStore(const NativeStore&) = delete;
  NativeStore& operator=(const NativeStore&) = delete;

  // --- Observation ---

  // Sent before any published field changes.
  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) {
    return willChange_.subscribe(std::move(observer));
  }
  // Forwards a will-change of something the store presents (the hosted account).
  void sendWillChange() const { willChange_.send(); }

  // --- Published state ---

  Published<JSONValue> snapshot{willChange_, JSONValue(JSONValue::Object{})};
  Published<JSONValue> brannockPresence{willChange_, JSONValue()};
  Published<std::optional<OnboardingView>> onboardingState{willChange_, std::nullopt};
  Published<std::optional<OnboardingView::Welcome>> onboardingWelcome{willChange_, std::nullopt};
  Published<std::optional<ModelSharingConsent>> modelSharingConsent{willChange_, std::nullopt};
  Published<std::optional<PendingBackendCheck>> pendingOnboardingCheck{willChange_, std::nullopt};
  Published<bool> onboardingBusy{willChange_, false};
  Published<std::optional<OnboardingOccupationView>> onboardingOccupation{willChange_, std::nullopt};
  Published<bool> occupationBusy{willChange_, false};
  Published<std::optional<OnboardingAddressView>> onboardingAddress{willChange_, std::nullopt};
  Published<bool> addressBusy{willChange_, false};
  Published<bool> occupationAfterImport{willChange_, false};
  Published<std::vector<PendingActivityOperation>> activityOperations{willChange_, {}};
  Published<std::map<std::string, JSONValue>> activityReceipts{willChange_, {}};
  Published<std::map<std::string, std::string>> uncertainActivityOperations{willChange_, {}};
  Published<std::string> activityAdmissionNotice{willChange_, ""};
  Published<JSONValue> settings{willChange_, JSONValue(JSONValue::Object{})};
  Published<bool> isConnected{willChange_, false};
  Published<bool> isBusy{willChange_, false};
  Published<bool> connectionAttempted{willChange_, false};
  Published<JSONValue> startupProgress{willChange_, JSONValue()};
  Published<std::string> status{willChange_, "还没有连接"};
  Published<std::optional<std::string>> chatFailureCode{willChange_, std::nullopt};
  Published<std::string> lastReply{willChange_, ""};
  Published<std::string> chatPresenceIntent{willChange_, ""};
  Published<bool> recording{willChange_, false};
  Published<std::string> chatDraft{willChange_, ""};
  Published<std::int64_t> chatInputFocusRequest{willChange_, 0};
  Published<std::string> speechText{willChange_, ""};
  Published<std::int64_t> workspacePlaybackRevision{willChange_, 0};
  Published<std::int64_t> sentChatRevision{willChange_, 0};
  Published<std::string> voicePreviewStatus{willChange_, "idle"};
  Published<bool> workspaceVisible{willChange_, false};
  Published<bool> settingsVisible{willChange_, false};
  Published<std::int64_t> activityDataRevision{willChange_, 0};
  Published<bool> profileImporting{willChange_, false};
  Published<std::optional<std::int64_t>> activityRevision{willChange_, std::nullopt};
  Published<std::shared_ptr<NativeCalendarImport>> calendarImport{willChange_, nullptr};
  Published<bool> zipProfileImport{willChange_, false};
  Published<bool> emptyProfileCreation{willChange_, false};
  Published<std::optional<std::string>> lastPairingRejection{willChange_, std::nullopt};
  Published<bool> connectionBusy{willChange_, false};
  Published<bool> connectionRequired{willChange_, false};
  Published<std::optional<std::string>> memorySessionID{willChange_, std::nullopt};
  Published<bool> isClearingMemory{willChange_, false};
  Published<bool> firstRunConnectionFlow{willChange_, false};
  Published<bool> reconcilingFirstRun{willChange_, false};
  Published<bool> starting{willChange_, false};
  Published<std::optional<std::string>> profileImportNotice{willChange_, std::nullopt};
  Published<std::int64_t> reviewOpenRevision{willChange_, 0};

  // The first-run progress, read from the profile when the store is made.
  Published<NativeFirstRunState> firstRunState{willChange_, {}};

  // The user-facing error text. Every assignment is recorded (code and
  // stage, never the text) unless an error already recorded is being put
  // back; see setError.
  const Published<std::optional<std::string>>& error() const noexcept { return error_; }
  void setError(std::optional<std::string> text);
  // The data source's generation. Every assignment, equal or not, ends the
  // chat calls in flight and clears the chat state tied to the old source.
  const Published<std::int64_t>& dataGeneration() const noexcept { return dataGeneration_; }
  void setDataGeneration(std::int64_t generation);

  // --- Failures ---

  // Records the error under `stage` and shows its text.
  void showError(const std::exception_ptr& error, const std::string& stage);
  void showError(const std::exception& error, const std::string& stage);
  // The failure code of any error: a backend failure's own code, otherwise
  // what the failure-code rules give.
  static std::string failureCode(const std::exception_ptr& error);
  // Records a failure without showing anything; never fails.
  void recordFailure(std::string_view event, std::string_view code, std::string_view stage, std::string_view level);
  // A failure of speech: shown under "voice", and the stage is told.
  void reportVoiceFailure(const std::exception_ptr& error);
  // Set around an assignment that puts back an error text already recorded.
  bool restoringError = false;
  std::optional<std::pair<std::string, std::string>> pendingErrorContext;

  // --- Analytics, language, small services ---

  // The product analytics client, made on first use and kept.
  NativeProductAnalytics& analytics();
  bool hasAnalytics() const noexcept { return static_cast<bool>(analytics_); }
  NativeProductAnalytics::Context analyticsContext() const;
  void analyticsConnection(const std::string& method, bool success, std::optional<bool> official);
  // "zh-CN", "en-US", "ja-JP" as stored, or "system".
  std::string interfaceLanguage() const;
  // The settings document to publish for a backend settings document.
  JSONValue projectedSettings(const JSONValue& backend) const;
  bool foregroundNoticeDue();
  void markForegroundNoticeShown();
  // Where speech files go: the first-run folder for a meeting preview, else
  // the bound business profile.
  std::filesystem::path speechProfile(bool preview);
  void preserveVoiceDraft(const std::string& text, const std::string& role);
  // Seconds of system uptime; replaceable for the chat flow's tests.
  std::function<double()> chatClock;

  // --- Derived values ---

  bool conversing() const;
  bool canManageMemory() const;
  bool brannockOnStage() const;
  std::optional<std::string> stageDeviceLabel() const;
  bool userAway() const;
  // This device's id in the bound session's binding.
  std::optional<std::string> thisDeviceID() const;
  // The bound business profile's folder ("engine-profile-not-ready" otherwise).
  std::filesystem::path requireBusinessProfile() const;
  // This binding's folder of local capture files.
  std::filesystem::path captureDirectory() const;

  // --- Chat entry ---

  // Sends one chat turn for the surface `role`: true when the backend took
  // it (its receipt is published or its job followed), false when nothing
  // was sent or the turn became stale while it was submitted.
  Task<bool> sendChat(std::string text, std::string role, bool voice,
                      std::optional<ChatSubmit::Suggestion> suggestion = std::nullopt);
  // A business command on behalf of the workbench or the character
  // ("invalid_presentation_role" for any other role).
  Task<JSONValue> chatRequest(std::string name, Params params, std::string role);
  // Ends the local playback of the given chat reply, if it is the one playing.
  void finishChatPlayback(const std::string& operationID);
  // Records whether a chat surface is shown; the workbench and the settings
  // window react to theirs.
  void setChatSurface(const std::string& surface, bool visible);
  // Whether push-to-talk may start on the surface `role`:
  // {"authorized": true}, or false with the account "issue" that stops it.
  // Throws "chat-surface-unavailable" when the surface cannot chat now.
  JSONValue localVoiceAuthorization(const std::string& role) const;
  // Ends the current turn with its final receipt.
  void publish(const ChatReceipt& receipt, const PendingChat& operation);
  // Follows the job of the current turn until its receipt is final.
  void resume(PendingChat operation, Session session, std::set<std::string> checkedOperationIDs);

  // --- Settings ---

  // Sends each key of the patch to its owner; never throws: failures are
  // shown under "patch_settings", outcomes read from `settings`,
  // `snapshot` and `error`.
  Task<void> patchSettings(Params patch, std::optional<std::string> recordingSource = std::nullopt);
  void updateQuietSignals(const std::set<std::string>& signals);

  // --- Helpers of the bound session ---

  NativeModelConfiguration& requireModelConfiguration();
  NativeWebhookConfiguration& requireWebhookConfiguration();
  Task<std::shared_ptr<NativeAgentHooks>> requireAgentHooks();
  NativeCaptureSampler& requireCaptureSampler();
  void publishModelConfiguration(const NativeModelConfiguration& configuration);
  void publishWebhook(const NativeWebhookConfiguration& configuration);
  void publishAgentHooks(const NativeAgentHooks& hooks);
  void flushWebhook(bool refreshConfiguration);
  Task<void> syncMusic();
  Task<void> resumeCapture();
  void resetWorkPolling();

  // --- Commands ---

  // The dotted command entry: the store's own commands, then host and
  // device commands, then the business commands of the bound session.
  Task<JSONValue> invoke(std::string name, Params params);
  // The business commands of the bound session.
  Task<JSONValue> invokeBusiness(std::string name, Params params);
  // The permission answer with the capture scheduling state added.
  JSONValue capturePermissions(const JSONValue& answer) const;
  // "blocked", "ready" or "checking".
  std::string captureHealthStatus() const;
  // Page size of a listing ("invalid_page_limit").
  static std::int64_t pageLimit(const JSONValue* value, std::int64_t fallback, std::int64_t maximum);
  // A point in time in milliseconds since 1970 ("invalid_activity_query").
  static std::optional<std::int64_t> activityInstant(const JSONValue* value);
  // Host and device methods of this machine, made on first use.
  NativeLocalDeviceDispatcher& localDeviceDispatcher();
  // The family of the store's own commands a name belongs to ("diagnostics",
  // "official-account", "capture", ...), or none for a name the store does
  // not own.
  static std::optional<std::string> storeCommandFamily(std::string_view name);
  // The store's own command families by name, as this build carries them.
  std::map<std::string, std::function<Task<JSONValue>(std::string, Params)>> commandFamilies;
  // Stores the hosted account's snapshot under "cloud" of `snapshot`.
  void publishOfficialAccount(const JSONValue& account);

  // --- Touch and character ---

  // Asks the backend for the character's reaction to a summon (no
  // destination) or a drag to `destination`, and answers its status. An
  // "enqueued" reaction polls the ambient deliveries at once so that it
  // plays now when it may. Throws "backend_not_connected" without a
  // connection, the backend's error when the call fails, and a cancellation
  // when the binding or data source changed while it waited.
  Task<std::string> requestTouch(std::optional<JSONValue> destination);
  // "client.touch" in the runtime log, and "pet.touch" in the character
  // log for the store's own entries ("summon", "moved").
  void recordTouch(const std::string& entry, const std::string& outcome);
  void recordPetDoze(const std::string& state, const std::optional<std::string>& reason, std::optional<double> seconds);
  // One "pet.input" line per change of an input's value.
  void recordPetInput(const std::string& name, const std::string& value, const std::string& source);
  // The user did something with the character: poll soon, and wake
  // presence here unless the character is on another device's stage.
  void noteBrannockInteraction();
  // How a delivery is shown: agent waits that expired, or with no hook
  // receiver to ask, are deferred.
  NativeAgentHooks::WaitPresentation agentWaitPresentation(const BackendDelivery& delivery) const;
  // The canonical folder of a coding agent's workspace against the allowed
  // workspaces and the user's grants: {"path": text or null}; never throws.
  JSONValue canonicalizeWorkspace(std::string_view rootPath, std::string_view intent);
  // The chat page is in front of the user.
  bool brannockVisible() const;
  // Quotes some context in the next chat message and shows the chat.
  // Ignored while a detail page is busy.
  void attachChatReference(std::string title, std::string summary, std::vector<std::string> sourceIDs);
  // The text to send for the composer's text, with the attached reference
  // quoted ("引用已过期，请重新选择", the 12000-unit limit).
  std::string composerChatText(std::string_view text) const;
  // The ambient-delivery player of the bound session, made on first use
  // ("ambient_delivery_unavailable").
  NativeAmbientDelivery& requireAmbientDelivery(const Session& session);
  void publishAmbientAttention(NativeAmbientDelivery& player);
  // Takes the character's current mode and stage into the body log.
  void refreshPetBodyContext();

  // --- Declared for other slices ---

  // Restores the profile's saved backend binding, if any, and connects it;
  // never throws: isConnected and error tell the outcome.
  Task<void> connectSavedBackend(bool reportAnalytics);
  // Prepares for the process to end by `deadline` (system uptime); false
  // while the store must not quit yet.
  Task<bool> prepareForShutdown(Clock::TimePoint deadline);
  // Stops the business connection and every helper of the bound session.
  void stop();

  // --- Plain state ---

  // Presence and interaction.
  std::optional<std::string> observedUserPresence;
  bool localUserActive = false;
  std::optional<double> presenceIdleThreshold;
  bool localPresenceWake = false;
  std::optional<double> explicitAt;
  std::function<void()> onBrannockPresenceChanged;
  Clock::WallTime conversationHeldUntil{};

  // Chat and memory bookkeeping.
  bool submittingActivity = false;
  std::map<std::string, std::string> refreshFailureCodes;
  std::optional<NativeConnectionFailure> connectionFailure;
  std::optional<std::string> lastChatTerminalStatus;
  std::optional<std::string> lastChatErrorCode;
  std::string sentChatText;
  NativeSpokenReply spokenReply;
  std::set<std::string> correctionUndosInFlight;
  std::map<std::string, std::string> correctionStates;
  std::int64_t settingsRevision = 0;
  std::int64_t characterRevision = 0;
  std::optional<PendingChat> activeOperation;
  std::optional<TaskHandle<void>> chatTask;
  std::uint64_t chatPollNanoseconds = 500000000;
  std::optional<std::string> cancelledChatOperationID;
  std::optional<std::string> localPlaybackOperationID;
  std::function<void()> onComposerSend;
  std::optional<NativeComposerFrame> composerSendFrame;
  // The workbench's navigation, kept for the store's whole life: its
  // presentation resets with every data source.
  NativeWorkbenchNavigation navigation;
  NativeWorkbenchTab workbenchTab() const noexcept { return navigation.tab().get(); }
  // Dropped, not queued, while a detail page is busy.
  void setWorkbenchTab(NativeWorkbenchTab tab);

  // The bound backend and the helpers that belong to it.
  Session backendSession;
  std::shared_ptr<NativeBackendConnection> backendConnection;
  HttpConfiguration backendConfiguration;
  std::shared_ptr<NativeProfileExporter> profileExporter;
  std::unique_ptr<NativeModelConfiguration> modelConfiguration;
  std::shared_ptr<NativeWebhookConfiguration> webhookConfiguration;
  std::shared_ptr<NativeWebhookRunner> webhookRunner;
  std::optional<TaskHandle<void>> webhookTask;
  std::string webhookEpoch;
  std::shared_ptr<NativeDeviceReadRunner> deviceReadRunner;
  std::optional<TaskHandle<void>> deviceReadTask;
  std::string devicePresenceEpoch;
  std::shared_ptr<NativeRemoteArtifact> remoteArtifact;
  std::shared_ptr<NativeAmbientDelivery> ambientDelivery;
  std::shared_ptr<NativeAgentHooks> agentHooks;
  bool externalAgentSyncPending = false;
  std::shared_ptr<NativeMusicListener> musicListener;
  std::optional<TaskHandle<void>> musicUploadTask;
  std::shared_ptr<NativeCaptureSampler> captureSampler;
  std::shared_ptr<NativeCaptureArtifacts> captureArtifacts;
  std::vector<ObserverSubscription> officialSubscriptions;

  // Quiet state, local preferences and first run.
  std::set<std::string> quietSignals;
  std::function<void()> onQuietChanged;
  const std::set<std::string, std::less<>> localPreferenceKeys;
  JSONValue::Object localPreferences;
  bool firstRunRecovery = false;
  bool firstRunMeetingVisible = false;
  bool showsFirstRunMeeting = false;

  // Profile, logs and callbacks.
  const std::filesystem::path presentationRoot;
  const NativeConnectionInputs connectionInputs;
  const std::shared_ptr<OfficialIntegration> official;
  const NativeHelperInputs helpers;
  const std::shared_ptr<NativeRuntimeLog> diagnostics;
  const std::shared_ptr<NativeRuntimeLog> petDiagnostics;
  NativePetBodyLog petBodyLog;
  std::function<std::optional<std::pair<std::string, std::string>>()> petBodyContext;
  const std::filesystem::path profileRoot;
  std::optional<std::filesystem::path> activeProfileRoot;
  NativeDirectoryAccess directoryAccess;
  std::function<void(const JSONValue&)> onSettingsChanged;
  std::function<void(const JSONValue&)> onChatEvent;
  std::function<void(const JSONValue&)> onCharacterChanged;
  std::function<JSONValue(const std::string&, const std::string&)> onVoicePreview;
  std::function<Task<JSONValue>(std::string, Params)> onDeviceCall;
  bool captureSuspended = false;
  bool captureShutdownPending = false;
  std::optional<std::string> captureFailure;
  std::optional<std::string> captureFailureKind;
  std::optional<std::string> captureFailureCode;

  // Polling and refresh.
  std::function<bool()> hasPollingWindow = [] { return false; };
  double periodicRefreshElapsed = 0;
  std::int64_t pollRevision = 0;
  double fastPollingUntil = 0;
  double devicePollInterval = 1.0;
  double deliveryPollInterval = 1.0;
  double devicePollAt = 0;
  double deliveryPollAt = 0;
  double presencePollAt = 0;
  std::string refreshID;
  std::int64_t startGeneration = 0;
  std::map<std::string, bool> surfaceVisibility{{"pet", false}, {"workspace", false}, {"settings", false}};

  // --- Application shell ---
  // Called once by a refresh during the saved-backend connection whose
  // settings and character state are both fresh (cleared before the call).
  std::function<void()> onPresentationReady;
  // Called when the store starts preparing a connection that shows progress.
  std::function<void()> onStartupPreparing;

  // The profile's "native-client" folder.
  std::filesystem::path clientFolder() const { return profileRoot / "native-client"; }
  Executor& executor() const noexcept { return *environment_.main; }
  NativeObservability::State& observability() const noexcept { return *environment_.observability; }

 private:
  Published<std::optional<std::string>> error_{willChange_, std::nullopt};
  Published<std::int64_t> dataGeneration_{willChange_, 0};
  std::shared_ptr<NativeProductAnalytics> analytics_;
  std::optional<NativeForegroundNotice> foregroundNotice_;
  std::unique_ptr<NativeLocalDeviceDispatcher> localDeviceDispatcher_;
  std::optional<std::string> webhookRunning_;
  Liveness life_;

  // Touch and character.
  bool quietNow() const;
  // Whether an ambient delivery may play on the character right now.
  bool ambientMayPlay(const NativeAmbientDelivery& player) const;
  void writePetBodyEvent(const NativePetBodyEvent& event);

  void loadLocalPreferences();
  // Publishes new settings and mirrors them into the snapshot's "settings".
  void publishSettings(JSONValue next);
  std::vector<std::string> preferredLanguages() const;
  // The general, model-routing, webhook and agent-intake paths of patchSettings.
  Task<void> patchGeneral(Params patch, std::optional<std::string> recordingSource, bool previousRecording);
  Task<void> patchModelRouting(Params patch);
  Task<void> patchWebhook(Params patch);
  Task<void> patchAgentIntake(Params patch);
  // The session still bound and connected after a wait.
  bool stillServes(const Session& session) const;
  Task<JSONValue> runBusiness(const std::string& name, const Params& params, const Session& session,
                              std::int64_t generation);
  JSONValue completeBusiness(const std::string& name, JSONValue result, std::int64_t generation);
  Task<void> runWebhookFlush(Session session, bool refreshConfiguration, std::string epoch);
};

}  // namespace kw
