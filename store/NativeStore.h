#pragma once

#include <chrono>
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
#include "backend/session/CalendarSnapshotEvent.h"
#include "backend/session/NativeActivityEdit.h"
#include "backend/session/OnboardingConsentRecords.h"
#include "backend/session/OnboardingView.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/ConnectionSession.h"
#include "backend/transport/PendingChat.h"
#include "backend/vault/PendingPairing.h"
#include "services/NativeObservability.h"
#include "services/profile/NativeDirectoryAccess.h"
#include "services/profile/NativeFirstRunState.h"
#include "store/NativeChatComposerStore.h"
#include "store/NativeChatPageStore.h"
#include "store/NativeHomeStore.h"
#include "store/NativeSettingsStore.h"
#include "store/NativeConnectionStore.h"
#include "store/NativeDetailStore.h"
#include "store/NativeReviewStore.h"
#include "store/NativeFirstRunStore.h"
#include "store/NativeForegroundNotice.h"
#include "store/NativePageCommands.h"
#include "store/NativePetBodyLog.h"
#include "store/NativeQuietState.h"
#include "store/NativeSpokenReply.h"
#include "store/NativeStoreInputs.h"
#include "store/NativeStoreSeams.h"
#include "store/NativeWorkbenchStore.h"
#include "store/navigation/NativeWorkbenchNavigation.h"
#include "support/analytics/NativeProductAnalytics.h"
#include "support/async/Clock.h"
#include "support/async/Liveness.h"
#include "support/async/SequenceChecker.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/documents/OptionalCapabilityRegistry.h"
#include "support/http/HttpConfiguration.h"
#include "support/json/JSONValue.h"
#include "support/json/Published.h"
#include "support/log/NativeRuntimeLog.h"

namespace kw {

class BackendControlClient;
class NativeBackendConnection;
class NativeBackendSession;
class NativeLocalDeviceDispatcher;
class NativeModelConfiguration;
class NativeMusicListener;
class ActivityOperationReceipt;
struct ChatReceipt;
struct ReplySuggestionsView;
class NativeMusicEvent;
struct NativeMusicTrack;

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

  // The record of any error at `stage`, holding no text of the error: a
  // backend failure keeps its keychain status and its code when that is
  // one of the backend codes a connection page tells apart (else
  // "backend_connection_failed"); a stored JSON record that does not
  // decode is "invalid_saved_connection"; anything else is
  // "backend_connection_failed".
  static NativeConnectionFailure make(const std::exception_ptr& error, Stage stage);

  // "credential_preflight", ... as logged.
  static std::string_view stageText(Stage stage);
  // The stage of a raw value; none for any other text.
  static std::optional<Stage> stageOf(std::string_view text);
  friend bool operator==(const NativeConnectionFailure&, const NativeConnectionFailure&) = default;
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
class NativeStore : public NativeWorkbenchStore,
                    public NativeFirstRunStore,
                    public NativeConnectionStore,
                    public NativeChatPageStore,
                    public NativeChatComposerStore,
                    public NativeHomeStore,
                    public NativeDetailStore,
                    public NativeSettingsStore,
                    public NativeReviewStore {
  // First, so that everything below may use them while it is made.
  NativeStoreEnvironment environment_;
  mutable WillChangeSignal willChange_;
  // Every entry point checks that it runs on the main executor's thread:
  // the store keeps its state without locks.
  SequenceChecker sequence_;

 public:
  using Session = std::shared_ptr<NativeBackendSession>;
  using Params = JSONValue::Object;

  // Never fails: bad local files give their defaults. Touches only local
  // files: the first-run state, the local preferences and the logs folder.
  NativeStore(NativeAppInputs inputs, Session backendSession,
              std::shared_ptr<NativeBackendConnection> backendConnection, HttpConfiguration backendConfiguration,
              NativeStoreEnvironment environment);
  ~NativeStore() override;
  NativeStore(const NativeStore&) = delete;
  NativeStore& operator=(const NativeStore&) = delete;

  // --- Observation ---

  // Sent before any published field changes.
  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) {
    KW_CHECK_SEQUENCE(sequence_);
    return willChange_.subscribe(std::move(observer));
  }
  // Forwards a will-change of something the store presents (the hosted account).
  void sendWillChange() const {
    KW_CHECK_SEQUENCE(sequence_);
    willChange_.send();
  }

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
  const Published<std::optional<std::string>>& error() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return error_;
  }
  void setError(std::optional<std::string> text) override;
  // The data source's generation. Every assignment, equal or not, ends the
  // chat calls in flight and clears the chat state tied to the old source.
  const Published<std::int64_t>& dataGeneration() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return dataGeneration_;
  }
  void setDataGeneration(std::int64_t generation);

  // --- Failures ---

  // Records the error under `stage` and shows its text.
  void showError(const std::exception_ptr& error, const std::string& stage) override;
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
  bool hasAnalytics() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return static_cast<bool>(analytics_);
  }
  NativeProductAnalytics::Context analyticsContext() const;
  void analyticsConnection(const std::string& method, bool success, std::optional<bool> official);
  // "zh-CN", "en-US", "ja-JP" as stored, or "system".
  std::string interfaceLanguage() const;
  // The settings document to publish for a backend settings document.
  JSONValue projectedSettings(const JSONValue& backend) const;
  bool foregroundNoticeDue();
  void markForegroundNoticeShown() override;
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
  // Reads the reply suggestions of the chat turn `operationID` from the
  // session bound now; the read fails with a cancellation once another
  // session is bound. None without a bound session.
  using ReplySuggestionsRead = std::function<Task<ReplySuggestionsView>()>;
  std::optional<ReplySuggestionsRead> replySuggestionsReader(std::string operationID);
  // Whether the session bound now is still the bound one when asked.
  std::function<bool()> sessionCurrent() const;

  // --- Speech on the character ---

  // The text the character is saying now ("" when silent).
  void setSpeechText(const std::string& text);
  // The reply being spoken: started (the parts of the previous one go
  // first), its spoken part or aside shown, and ended.
  void beginSpokenReply(const std::string& text);
  void setSpokenReplyPart(bool aside, const std::string& text);
  void endSpokenReply();

  // --- Settings ---

  // Sends each key of the patch to its owner; never throws: failures are
  // shown under "patch_settings", outcomes read from `settings`,
  // `snapshot` and `error`.
  Task<void> patchSettings(Params patch, std::optional<std::string> recordingSource = std::nullopt) override;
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
  // Sends the user's music consent and, while it holds, starts a fresh
  // listener whose events are reported in order. Never throws.
  Task<void> syncMusic(Session session);
  // The event function of the listener a sync makes for `session`: queues
  // the report of one event behind the music requests before it.
  void reportMusicEvent(const Session& session, const NativeMusicEvent& event);
  Task<void> resumeCapture();
  void resetWorkPolling();

  // --- Commands ---

  // The dotted command entry: the store's own commands, then host and
  // device commands, then the business commands of the bound session.
  Task<JSONValue> invoke(std::string name, Params params) override;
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
  // The handler of the store's own command `name` (compared exactly, case
  // included), or none for a name the store does not own.
  using StoreCommand = Task<JSONValue> (NativeStore::*)(std::string name, Params params);
  static std::optional<StoreCommand> storeCommand(std::string_view name);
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
  bool brannockVisible() const override;
  // Quotes some context in the next chat message and shows the chat.
  // Ignored while a detail page is busy.
  void attachChatReference(std::string title, std::string summary, std::vector<std::string> sourceIDs) override;
  // The text to send for the composer's text, with the attached reference
  // quoted ("引用已过期，请重新选择", the 12000-unit limit).
  std::string composerChatText(std::string_view text) const override;
  // The ambient-delivery player of the bound session, made on first use
  // ("ambient_delivery_unavailable").
  NativeAmbientDelivery& requireAmbientDelivery(const Session& session);
  void publishAmbientAttention(NativeAmbientDelivery& player);
  // Sends the user's answer to a capability offer through the session bound
  // now, whichever is bound when it is called; empty without a session.
  using CapabilityOfferAnswer = std::function<Task<void>(BackendCapabilityOffer offer, bool accepted)>;
  CapabilityOfferAnswer capabilityOfferAnswer() const;
  // Takes the character's current mode and stage into the body log.
  void refreshPetBodyContext();
  // Writes a body event of the character's stage: the log's current mode
  // and stage fill the ones it leaves out.
  void recordPetBodyEvent(NativePetBodyEvent event);
  // Writes a body event of the renderer: its mode and stage become the log's.
  void recordRendererBodyEvent(const NativePetBodyEvent& event);

  // --- Store commands, optional capabilities and diagnostics ---

  // The optional capabilities this device offers, in the catalogue's order:
  // those of the desktop platform whose backend capability the bound session
  // grants; never the coding-agent relay in a sandboxed edition.
  std::vector<OptionalCapability> optionalCapabilities() const;
  // Whether recording, calendar import or music listening is on; false for
  // any other id.
  bool capabilityIsEnabled(const std::string& id) const;
  // Switches an offered capability on, or opens its settings. Never throws:
  // the calendar switch and the settings patch show their own failures.
  Task<void> enableOptionalCapability(std::string id);
  // Selects the capability's settings pane and row and brings up the
  // settings window; a target that names no pane opens nothing.
  void openOptionalCapabilitySettings(const OptionalCapability& capability);

  // The local runtime log and the backend's diagnostic log side by side,
  // filtered by one level and correlation id. Never throws: a source that
  // cannot be read leaves its issue code in the snapshot.
  Task<JSONValue> diagnosticSnapshot(std::string level, std::string correlationId);
  // Saves a snapshot to a file the user chooses: false when the user
  // cancelled; the write's failures are thrown.
  Task<bool> exportDiagnostics(JSONValue document);

  // --- Refresh, timer, quiet, capture and shutdown ---

  // Reloads what the store shows of the bound profile: the settings, the
  // model configuration, the character and the local permissions, each with
  // a freshness entry in the snapshot's "refreshStatus". One pass runs at a
  // time: a caller that finds one running asks for one more pass and waits
  // for it. Disconnected, it connects the saved binding instead, unless a
  // start is under way. Never throws but for its caller's cancellation.
  Task<void> refresh(bool invalidateWorkspace) override;
  // Ends the running refresh at its next check, without publishing, and
  // drops any pass asked for meanwhile.
  void cancelRefresh();
  // The 15-second refresh timer of the bound session. Starting resets the
  // elapsed time and replaces a running timer.
  void startRefreshTimer();
  void invalidateRefreshTimer();
  // The upload calendar import sends its snapshots through. It sends only
  // while `session` is still the bound, connected session, and fails with
  // "binding_mismatch" otherwise; it never keeps the store alive.
  std::function<Task<void>(std::vector<CalendarSnapshotEvent>)> calendarUpload(Session session);
  // Makes, publishes and starts calendar import for `session` when the
  // session offers it ("user-schedule.eventkit") and this build can read
  // calendars.
  Task<void> startCalendarImport(Session session);

  // Quiet: the automatic signals of the quiet monitor with the user's
  // manual period and switch. Signals that go away keep their reasons for
  // 30 seconds of uptime.
  const Published<NativeQuietState>& quietState() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return quietState_;
  }
  // Turns a manual quiet hour on, or the running one off.
  Task<void> toggleManualQuiet();

  // Holds capture and the helpers that act for the user (lock, sleep) and
  // settles the sampler in the background.
  void suspendCapture();
  // Releases the hold once the settling has ended; a cancelled caller
  // releases nothing.
  Task<void> unlockCapture();
  // The last capture failure, recorded once per code and never shown as the
  // store's error.
  void setCaptureFailure(const std::exception_ptr& error, const std::string& stage);
  void clearCaptureFailure(const std::string& stage);

  // The application became active: poll soon, and refresh when connected.
  void pollingDidActivate();
  // Detaches a running flush and drops the webhook helpers.
  void stopWebhook();
  // Holds capture for a quit and lets the sampler submit what it buffered
  // until 0.25 s before `deadline` (uptime seconds). False, with the error
  // shown, while activity records remain unsent: the quit is refused and
  // the hold released unless a lock or sleep holds capture too.
  Task<bool> prepareForShutdown(double deadline);
  // The last call of the store when the program quits.
  void stop();

  // Legacy profile import: the profile of the earlier desktop edition,
  // moved into the bound backend profile by the importer.
  bool hasLegacyProfile() const;
  // The old profile folder under `home`, for editions that look for it there.
  static std::optional<std::filesystem::path> detectLegacyProfile(const std::filesystem::path& home,
                                                                  std::string_view distribution);
  // The panel that asks for the old folder under `home`: an edition that
  // looks for it opens at the folder found there, one whose user must pick
  // it opens where it should be, existing or not.
  static NativeChooserRequest legacyProfilePanel(const std::optional<std::filesystem::path>& home,
                                                 std::string_view distribution);
  // The home folder of the account in the user database, which a contained
  // process's own home need not be.
  static std::optional<std::filesystem::path> accountHome();
  // The folder the user picks; none when cancelled or when this build cannot read old profiles.
  Task<std::optional<std::filesystem::path>> chooseLegacyProfile() override;
  Task<void> importLegacyProfile(std::filesystem::path source, bool replace) override;
  Task<void> resumeProfileImport();
  Task<void> abortProfileImport();
  // The text shown for an error.
  static std::string errorDescription(const std::exception_ptr& error);
  // Whether a kept error is a cancellation, which nobody is shown.
  static bool isCancellation(const std::exception_ptr& error);

  // --- Activity operations, correction undo, capture directory and chat cancellation ---

  // Reads the journaled activity jobs and their receipts into the published
  // fields; never throws (a failed journal read is shown under
  // "refresh_activity_operations").
  Task<void> refreshActivityOperations();
  // Journals and sends one server-side job and answers its receipt value. An
  // equal job still journaled is never sent again: its known receipt is the
  // answer, else "activity_operation_outcome_unknown".
  Task<JSONValue> submitPaidActivity(PaidActivityRequest request, Session session);
  // Sends one ledger edit at the expected revision and answers the edit's
  // "result"; the revision it reports becomes the next edit's.
  Task<JSONValue> editActivity(NativeActivityEdit edit, Session session, std::optional<std::string> operationId);
  void publishActivityReceipt(const ActivityOperationReceipt& receipt);
  // Undoes one activity correction under its crash-safe journal; none while
  // an undo of the same correction runs or when recovering finds nothing.
  Task<std::optional<JSONValue>> undoActivityCorrection(std::string token, bool recovering) override;
  // The folder of everything kept for the session's binding.
  std::filesystem::path captureDirectory(const Session& session) const;
  // How the remote-artifact helper of `session` fetches: always through
  // that session.
  using ArtifactFetch = NativeStoreHelperFactories::ArtifactFetch;
  static ArtifactFetch remoteArtifactFetch(Session session);
  // The user stopped the chat turn; never throws.
  Task<void> cancelChat() override;
  // The integer "revision" of a ledger answer; `invalidCode` when it holds
  // none that a 64-bit integer can.
  static std::int64_t ledgerRevision(const JSONValue& answer, const char* invalidCode);

  // --- Onboarding and first run ---

  // The backend's onboarding conversation, one step at a time: each step
  // runs only with a bound session, a published view and no other step
  // running, publishes what the backend returns, and shows its failure under
  // "perform_onboarding" (followed by a refresh). None of them throws.
  Task<void> refreshOnboarding() override;
  // A name that is not a chapter does nothing.
  Task<void> setOnboardingChapter(std::string chapter) override;
  Task<void> checkOnboardingBackend() override;
  Task<void> recoverOnboardingBackend() override;
  Task<void> startNewOnboardingBackendCheckAfterUnknown() override;
  // The user's choice to let the character observe the screen (true) or
  // only chat (false).
  Task<void> prepareOnboarding(bool observe) override;
  Task<void> completeOnboarding() override;
  Task<void> onboardingWelcomeDidAppear(std::string welcomeId) override;
  Task<void> setModelSharingConsent(bool enabled) override;

  // The two first-run questions, each only where the session offers it.
  // Failures are logged, never shown; an answer is true when the question is
  // settled afterwards.
  Task<void> refreshOnboardingOccupation();
  Task<void> refreshOnboardingAddress();
  Task<bool> answerOnboardingOccupation(std::optional<std::vector<std::string>> categories,
                                        std::optional<std::string> other, std::string source) override;
  Task<bool> answerOnboardingAddress(std::string value) override;

  // The meeting before the profile has an account, and carrying what it
  // recorded into the connected profile. None of them throws.
  void selectFirstRunLanguage(const std::string& language) override;
  void finishFirstRunMeeting() override;
  // True when the first run is settled; puts back the error text it found.
  Task<bool> reconcileFirstRun() override;
  // The first-run pages' reading of the store and their few writes
  // (NativeStoreFirstRunModels.cpp).
  NativeFirstRunReading firstRunReading() const override;
  [[nodiscard]] ObserverSubscription onFirstRunWillChange(std::function<void()> observer) override;
  NativePageCommands& pageCommands() override { return *this; }
  void setFirstRunMeetingVisible(bool visible) override;
  bool stopVoicePreview() override;
  void showOnboardingStep(const std::optional<std::string>& step, std::string_view result) override;
  // The connect step's reading of the store (NativeStoreFirstRunModels.cpp);
  // its operations are the store's own pairing and import members.
  NativeConnectionReading connectionReading() const override;
  [[nodiscard]] ObserverSubscription onConnectionWillChange(std::function<void()> observer) override;


  // --- Connection ---

  // Binds the profile to what its folder and the vault already hold: a
  // pending whole-profile import, a saved binding, a pending pairing or a
  // stored credential. Never throws; the outcome is the published
  // connection state.
  Task<void> connectSavedBackend(bool reportAnalytics);
  // Starts the business connection with the session `makeSession` gives
  // (none: nothing is bound), after stopping the one before. Never throws.
  Task<void> connectBackend(std::function<Task<Session>()> makeSession);
  Task<void> connectBackend(Session session);
  // Ends every loop, task and helper of the bound session and makes any
  // start in flight stale; keeps the binding itself.
  void stopBusinessConnection();
  // Binds the profile to the hosted backend of the signed-in account.
  Task<void> connectOfficialBackend();
  // Pairs this device by invitation; failures are published, not thrown.
  Task<void> requestBackendPairing(std::string endpoint, std::string challengeId, std::string code,
                                   std::string label);
  std::optional<std::string> pendingPairingID() const;
  Task<void> completeBackendPairing();
  Task<void> cancelBackendPairing();
  // Binds the profile with an endpoint and an access token (self-hosted
  // editions only). The token goes to the vault and nowhere else.
  Task<void> connectBackend(std::string endpoint, std::string token);
  // The profile's connection, made on first use and kept until the binding
  // is closed.
  NativeBackendConnection& connectionManager();
  // The control client of the connected session; BackendFailure
  // "backend_not_connected" while not connected, before anything is sent.
  Task<std::shared_ptr<BackendControlClient>> deviceControl();
  // Unpairs a device of the account; when it is this computer, its own
  // connection is removed and the business connection closed after.
  Task<void> revokeDeviceConnection(std::string deviceID) override;
  // The same control client as the devices page calls it.
  Task<std::shared_ptr<NativeDeviceControl>> companionDeviceControl() override;
  // Back to the unbound state after the binding was closed.
  void connectionDidClose();
  // Prepares an empty profile on a paired backend whose profile is inactive,
  // then connects it.
  Task<void> initializeEmptyBackendProfile();
  // The account to switch the hosted binding to, or none.
  static std::optional<std::string> officialAccountSwitch(const JSONValue& cloud,
                                                          const std::optional<BackendBinding>& binding,
                                                          const std::optional<std::string>& officialEndpoint);
  // The name a pairing shows the approving device: this machine's host
  // name (gethostname when none is given), or "Linux" when it is empty.
  static std::string pairingLabel(std::optional<std::string> hostName = std::nullopt);
  // The refusal text of a pairing failure that definitively refuses the
  // invitation; none for any other failure.
  static std::optional<std::string> pairingRejection(const std::exception_ptr& error);

  Published<std::optional<BackendProfileStatus>> inactiveProfile{willChange_, std::nullopt};
  Published<std::optional<PendingPairing>> pendingPairing{willChange_, std::nullopt};

  // A saved-binding connection that failed for a reason time can mend (the
  // backend unreachable, a timeout, a 5xx answer) is tried again by itself:
  // first after 2 s, then after twice the wait before, at most 5 minutes
  // apart, and from 2 s again after a connection. The machine waking or
  // its screen unlocking tries it at once. Refusals (a credential the
  // backend rejects, a binding that does not match) wait for the user.
  static constexpr Clock::Duration firstConnectionRetry = std::chrono::seconds(2);
  static constexpr Clock::Duration lastConnectionRetry = std::chrono::minutes(5);
  // The pending retry; none while nothing is to be retried.
  std::optional<TaskHandle<void>> connectionRetryTask;

  // --- Run-time loops ---

  // The coding-agent hook receiver: restarted at connection when its saved
  // settings say it is on; aligned with the account's permission and
  // started; flushed by the refresh timer. Never throw (but the start):
  // failures are shown.
  Task<void> resumeAgentHooks(Session session);
  Task<void> startAgentHooks(std::shared_ptr<NativeAgentHooks> hooks, Session session);
  void flushAgentHooks();
  Task<void> flushAgentHooksNow();
  NativeWebhookRunner& requireWebhookRunner(const Session& session, NativeWebhookConfiguration& configuration);
  // The kept screenshots of the session's binding, pruned when opened.
  NativeCaptureArtifacts& requireCaptureArtifacts(const Session& session);
  // Starts the sampler with the sampling settings, or hands it new ones.
  void scheduleCapture(NativeCaptureSampler& sampler);

  // Starts the work loop of `session` (and, with presence observation, its
  // local idle task), ending the one before. A session without "presence"
  // or "presence.observation" gets no loop.
  void startDeviceReads(Session session);
  // Takes a presence document (`received`: from the backend just now) or an
  // idle sample into the store and tells the application what changed.
  // `suspended` is the mode of the loop that calls it.
  void publishPresence(const JSONValue& presence, std::optional<double> idle, bool received, bool localInput,
                       bool suspended);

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
  NativeWorkbenchTab workbenchTab() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return navigation.tab().get();
  }
  // Dropped, not queued, while a detail page is busy.
  void setWorkbenchTab(NativeWorkbenchTab tab) override;

  // The workbench window's reading of the store (NativeStoreWorkbench.cpp).
  NativeWorkbenchState workbenchState() const override;
  [[nodiscard]] ObserverSubscription onWorkbenchWillChange(std::function<void()> observer) override;
  NativeWorkbenchNavigation& workbenchNavigation() override;
  void clearError() override;
  void endOccupationAfterImport() override;
  void openReview() override;
  void captureAnalytics(std::string_view event, JSONValue::Object properties) override;

  // The home page's reading of the store (NativeStoreWorkbench.cpp).
  NativeHomeReading homeReading() const override;
  [[nodiscard]] ObserverSubscription onHomeWillChange(std::function<void()> observer) override;
  std::filesystem::path homePresentationRoot() const override { return presentationRoot; }

  // The settings window's reading of the store (NativeStoreWorkbench.cpp).
  NativeSettingsReading settingsReading() const override;
  [[nodiscard]] ObserverSubscription onSettingsWillChange(std::function<void()> observer) override;

  // The detail pages' reading of the store (NativeStoreWorkbench.cpp).
  NativeDetailReading detailReading() const override;
  [[nodiscard]] ObserverSubscription onDetailWillChange(std::function<void()> observer) override;
  void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                     std::string_view stage) override;
  Task<void> setCalendarImportEnabled(bool enabled) override;
  Task<void> selectCalendar(std::string id, bool included) override;

  // The review window's reading of the store (NativeStoreWorkbench.cpp).
  NativeReviewReading reviewReading() const override;
  [[nodiscard]] ObserverSubscription onReviewWillChange(std::function<void()> observer) override;

  // The chat page's reading of the store (NativeStoreChatPage.cpp).
  NativeChatPageReading chatPageReading() const override;
  [[nodiscard]] ObserverSubscription onChatPageWillChange(std::function<void()> observer) override;
  void clearComposerSendFrame() override;
  void clearChatReveal() override;

  // --- The chat composer's view (NativeStoreChatPage.cpp) ---
  NativeChatComposerReading chatComposerReading() const override;
  [[nodiscard]] ObserverSubscription onChatComposerWillChange(std::function<void()> observer) override;
  void setChatDraft(std::string draft) override;
  void setChatReference(std::optional<NativeChatReference> reference) override;
  void setChatFailureCode(std::optional<std::string> failure) override;
  Task<bool> sendComposerChat(std::string text) override;
  void composerSendStarted() override;
  void openSettings(NativeSettingsRow row) override;
  void setComposerSendFrame(std::optional<NativeComposerFrame> frame) override;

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
  // Whether the meeting page is due: a first run in its connection step
  // with nothing bound, started, paired or imported yet, and the meeting
  // not seen. Read afresh each time (the binding file included).
  bool showsFirstRunMeeting() const;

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
  // Set by the application: the character reads a chat text aloud.
  std::function<void(const std::string& text)> onReadChatText;
  // Set by the application: the review window comes forward.
  std::function<void()> onOpenReview;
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

  // --- Store commands, optional capabilities and diagnostics ---
  // Refresh, timer, quiet, capture and shutdown.
  std::optional<TaskHandle<void>> refreshTask;
  bool refreshAgain = false;
  bool refreshInvalidatesWorkspace = false;
  std::function<void()> onPresentationReady;
  std::optional<TaskHandle<void>> refreshTimer;
  std::optional<TaskHandle<void>> captureSuspensionTask;
  std::shared_ptr<NativeProfileImporter> profileImporter;
  Published<std::optional<JSONValue>> pendingProfileImport{willChange_, std::nullopt};
  std::function<void()> onStartupPreparing;
  // Connection.
  std::optional<TaskHandle<void>> officialAccountSwitchTask;
  std::optional<TaskHandle<void>> localPresenceTask;
  // Run-time loops.
  std::set<std::string> seenCharacterReactionIDs;
  std::function<void(const std::string& kind)> onCharacterReaction;
  // Set by the application: plays an ambient delivery on the character.
  std::function<Task<std::string>(BackendDelivery delivery, std::function<bool()> started)> onAmbientPlayback;
  // Set by the application: one screenshot, and the window in front.
  NativeCaptureSampler::ProbeCapture onCaptureScreen;
  std::function<std::optional<JSONValue>()> onForegroundIdentity;
  // A flush that failed stopped the receiver: the next one that succeeds
  // starts it again.
  bool agentHooksStoppedByFlush = false;

  // The profile's "native-client" folder. This and the two below read only
  // what the store is made with, so they are safe from any thread.
  std::filesystem::path clientFolder() const { return profileRoot / "native-client"; }
  Executor& executor() const noexcept { return *environment_.main; }
  NativeObservability::State& observability() const noexcept { return *environment_.observability; }

 private:
  Published<std::optional<std::string>> error_{willChange_, std::nullopt};
  // The chat page hears the store, its navigation and its spoken reply
  // through one signal; the forwarding starts with the first observer.
  WillChangeSignal chatPageWillChange_;
  std::vector<ObserverSubscription> chatPageForwarding_;
  // The home page hears the store and its navigation through one signal.
  WillChangeSignal homeWillChange_;
  std::vector<ObserverSubscription> homeForwarding_;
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

  // --- Store commands, optional capabilities and diagnostics ---
  // The bound session when it is usable ("backend_not_connected").
  Session connectedSession() const;
  Task<JSONValue> diagnosticsCommand(std::string name, Params params);
  Task<JSONValue> agentIntakeCommand(std::string name, Params params);
  Task<JSONValue> chooseWorkspace(Params params);
  JSONValue intakeAnswer(const NativeAgentHooks& hooks) const;
  Task<JSONValue> officialAccountCommand(std::string name, Params params);
  Task<void> logOutOfOfficialAccount(OfficialIntegration& integration);
  Task<JSONValue> updateCommand(std::string name, Params params);
  Task<JSONValue> providerCommand(std::string name, Params params);
  Task<JSONValue> webhookCommand(std::string name, Params params);
  Task<JSONValue> deliveryCommand(std::string name, Params params);
  Task<JSONValue> voicePreviewCommand(std::string name, Params params);
  Task<JSONValue> exportCommand(std::string name, Params params);
  Task<JSONValue> samplingCommand(std::string name, Params params);
  Task<JSONValue> artifactCommand(std::string name, Params params);
  Task<JSONValue> captureCommand(std::string name, Params params);
  JSONValue captureHealth() const;
  std::shared_ptr<NativeRemoteArtifact> requireRemoteArtifact(const Session& session);
  // Hands an image file to the desktop's opener; false when it is not a
  // PNG or JPEG image or nothing opened it.
  Task<bool> openImage(std::filesystem::path file);

  // Refresh, timer, quiet, capture and shutdown.
  Published<NativeQuietState> quietState_{willChange_, {}};
  // Counts timer invalidations, so that a tick of an old timer stands down.
  std::uint64_t refreshTimerRound_ = 0;
  // A lock or sleep holds capture, not only a quit being prepared.
  bool captureHeldByLock_ = false;
  // stop() ran: the program is ending.
  bool stopped_ = false;
  Task<void> refreshPass(std::int64_t generation, Session session, LivenessToken alive);
  Task<bool> refreshCurrent(const LivenessToken& alive, std::int64_t generation) const;
  void noteRefreshFailure(const std::string& area, const std::exception_ptr& error);
  void invalidateAuthority(const JSONValue::Object& freshness, const std::vector<std::string>& failures);
  Task<void> refreshTimerLoop(LivenessToken alive);
  Task<void> refreshTick(LivenessToken alive, std::uint64_t round);
  Task<void> releaseShutdownHold(LivenessToken alive);
  Task<void> settleSuspendedCapture(std::shared_ptr<NativeCaptureSampler> sampler, std::int64_t now,
                                    LivenessToken alive);
  Task<void> activatedRefresh(LivenessToken alive);
  // Stops the work loop, webhooks, ambient deliveries and agent hooks of the session.
  void haltSessionHelpers();
  Task<void> sendWebhookTasks(Session session, bool refreshConfiguration, std::string epoch, LivenessToken alive);
  std::int64_t wallMilliseconds() const;
  // HOME of the store's process environment.
  std::optional<std::filesystem::path> currentHome() const;
  NativeProfileImporter& profileImportOwner();
  Task<void> performProfileImport(std::function<Task<Session>(NativeProfileImporter&)> step);
  void noteImportProgress(const NativeProfileImporter* importer, const NativeProfileSourceProgress& progress);
  // --- Activity operations, correction undo, capture directory and chat cancellation ---
  // The bound session, the data source's generation and the connection are
  // still those an activity operation started with.
  bool activitySourceCurrent(const Session& session, std::int64_t generation) const;
  static bool isActivityCommand(std::string_view name);
  // One activity command: `current` throws a cancellation once the data
  // source changed under it.
  using Check = std::function<void()>;
  using ActivityCommand = Task<JSONValue> (*)(NativeStore& store, const Params& params, const Session& session,
                                              const Check& current);
  // The handler of the activity command `name` (compared exactly), or none.
  static ActivityCommand activityCommand(std::string_view name);
  Task<JSONValue> runActivityCommand(const std::string& name, const Params& params, const Session& session,
                                     std::int64_t generation);
  Task<JSONValue> activityDayRange(const Params& params, Session session);

  // Onboarding and first run.
  using OnboardingStep = std::function<Task<OnboardingView>(OnboardingView current, Session session)>;
  Task<void> performOnboarding(OnboardingStep step);
  Task<void> publishOnboarding(OnboardingView view, Session session);
  // Then the journaled check, as the session holds it now.
  Task<void> publishOnboardingAndCheck(OnboardingView view, Session session);
  // Shows a failed step or consent change, then refreshes.
  Task<void> recoverOnboarding(std::exception_ptr failure, std::string stage);
  Task<OnboardingView> recordingChoiceStep(bool observe, OnboardingView current, Session session);
  Task<OnboardingView> completionStep(OnboardingView current, Session session);
  Task<bool> carryFirstRunIntoAccount(Session session);
  void applyAccountLanguage();
  bool clearRememberedLanguage();
  bool writeFirstRunState(const NativeFirstRunState& state, std::string_view stage);
  // Connection.
  bool startIsCurrent(std::int64_t generation) const noexcept { return startGeneration == generation; }
  void failStart(std::int64_t generation, const std::exception_ptr& error, NativeConnectionFailure::Stage stage);
  void failSavedConnection(const std::exception_ptr& error, NativeConnectionFailure::Stage stage);
  Task<void> runStart(std::function<Task<Session>()> makeSession, std::int64_t generation);
  Task<void> runSavedConnection(bool& attempted);
  // Whether the failure just recorded is one a later attempt can mend.
  bool retryMends(const std::exception_ptr& error, NativeConnectionFailure::Stage stage) const;
  // After a saved-binding connection: a retry when its failure is one a
  // retry mends, the waits from the start again when it connected.
  void planConnectionRetry();
  void cancelConnectionRetry();
  Task<void> retrySavedConnection(LivenessToken alive, std::uint64_t round, Clock::Duration delay);
  // The machine may have its network back: a pending retry runs now, and
  // the waits start from 2 s again.
  void retryConnectionNow();
  // The wait before the next retry.
  Clock::Duration connectionRetryDelay = firstConnectionRetry;
  // Set by a failure of the running saved-binding connection that a retry mends.
  bool connectionRetryMends_ = false;
  std::uint64_t connectionRetryRound_ = 0;
  Task<Session> restoreSavedSession();
  // Starts the business connection with what the profile restores.
  Task<void> connectRestoring();
  Task<Session> connectWithToken(std::string endpoint, std::string token);
  Task<void> pairThroughAccount();
  Task<void> switchOfficialAccount();
  void reconcileOfficialAccount(const JSONValue& cloud);
  Task<void> discardOfficialBindingForOtherAccount();
  bool bindingFileExists() const;
  // The catalog text of `key` in the interface language.
  std::string catalogText(std::string_view key) const;
  // Run-time loops.
  struct WorkLoop;
  Task<void> runWorkLoop(LivenessToken alive, Session session, std::string epoch, bool hasPresence,
                         bool hasObservation);
  Task<void> runLocalIdle(LivenessToken alive, Session session, std::string epoch, std::shared_ptr<WorkLoop> loop);
  std::shared_ptr<NativeDeviceReadRunner> makeDeviceReadRunner(const Session& session);
  // The next poll interval after one of `previous` seconds.
  double nextPollInterval(double previous, bool hadWork) const;
  bool presenceAvailable(const std::optional<JSONValue>& windowState, const NativeAmbientDelivery* player) const;
  Task<void> followChat(LivenessToken alive, PendingChat pending, Session session, std::int64_t generationAtStart,
                        std::set<std::string> checked);
  void sendChatEvent(JSONValue event);
  // Publishes a final receipt of the turn that owns the chat; once it is
  // delivered, the journal of `session` forgets the turn.
  void deliver(const ChatReceipt& receipt, const PendingChat& operation, const Session& session);
  // Forgets, beside the start, the completed turns an earlier run left in
  // the journal of `session`.
  void forgetLeftoverChats(const Session& session);
  Task<void> forgetLeftovers(LivenessToken alive, Session session);
  Task<std::vector<BackendDelivery>> fetchAmbientDeliveries(LivenessToken alive, Session session);
  Task<std::string> playAmbientDelivery(LivenessToken alive, Session session, BackendDelivery delivery,
                                        std::function<bool()> started);
  Task<void> uploadMusic(std::optional<TaskHandle<void>> previous, LivenessToken alive, Session session,
                         std::optional<NativeMusicTrack> track, bool sync);
  JSONValue samplingSetting(std::string_view key) const;
};

}  // namespace kw
