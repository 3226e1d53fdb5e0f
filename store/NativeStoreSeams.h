#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "backend/domainwire/BackendArtifactPart.h"
#include "backend/pairing/PairingInvitation.h"
#include "backend/records/BackendDeviceReadTask.h"
#include "backend/records/NativeWebhookCredential.h"
#include "backend/session/BackendDelivery.h"
#include "backend/session/NativeExternalAgentFact.h"
#include "backend/session/BackendWebhookTask.h"
#include "backend/transport/BackendBinding.h"
#include "platform/CalendarStore.h"
#include "services/NativeFailureCode.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

// The helpers the store owns whose work lives in features/, above the
// store: the store speaks to each through the small interface declared
// here, holding exactly what it calls. features/ implements them; tests
// drive the store with fakes. The store makes them through the factories of
// NativeStoreHelperFactories (NativeStoreInputs.h).

namespace kw {

// One screenshot as the platform took it; the store passes it through.
struct NativeCapturedScreen;
class NativeBackendSession;

// Text recognition is not available on this machine; `code` says why.
struct NativeOCRUnavailable : std::exception, NativeCodedFailure {
  explicit NativeOCRUnavailable(std::string why) : code(std::move(why)) {}
  const char* what() const noexcept override { return code.c_str(); }
  std::string failureCode() const override {
    return NativeFailureCode::isValid(code) ? code : "unknown:nativeocrunavailable";
  }
  std::string code;
};

// The coding-agent hook receiver of the bound profile.
class NativeAgentHooks {
 public:
  virtual ~NativeAgentHooks() = default;

  // What the store shows a pending agent wait as: a presentation naming the
  // host application (or none), or one of two reasons to defer it.
  struct Present {
    std::optional<std::string> hostApplication;
  };
  struct StaleWait {};
  struct HostFrontmost {};
  using WaitPresentation = std::variant<Present, StaleWait, HostFrontmost>;

  // How the receiver reaches the store and the backend.
  struct Operations {
    // The canonical workspace folder for a root path and intent, or none.
    std::function<Task<std::optional<std::string>>(std::string rootPath, std::string intent)> authorizeWorkspace;
    std::function<Task<void>(NativeExternalAgentFact fact)> submit;
    std::function<Task<void>(JSONValue request)> submitWait;
  };

  // Switching intake off first clears the waits being shown.
  virtual void setEnabled(bool enabled) = 0;
  virtual Task<void> setWaitNotificationsEnabled(bool enabled) = 0;
  virtual Task<void> flushWaits() = 0;
  // Starts the loopback receiver ("hook_receiver_unavailable",
  // "hook_receiver_stopped").
  virtual Task<void> start() = 0;
  virtual void stop() = 0;
  // The hook state for the settings pages, without the wait queues.
  virtual JSONValue publicSettings() const = 0;
  virtual JSONValue status() const = 0;
  virtual void repairHooks() = 0;
  virtual void rotateToken(const std::string& token) = 0;
  virtual Task<JSONValue> setWorkspace(std::string rootPath, std::string status) = 0;
  virtual WaitPresentation waitPresentation(const std::vector<std::string>& waitIDs,
                                            const std::optional<std::string>& frontmost) const = 0;
  // Drops every waiting request.
  virtual void clearWaits() {}
  // The saved settings object (its "state.json"), and saving a new one.
  virtual JSONValue settingsObject() const { return publicSettings(); }
  virtual void saveSettings(JSONValue /*settings*/) {}
  // Sends the pending facts through `submit`.
  virtual Task<void> flush() { co_return; }

  // Set by the store after creation: the receiver's settings changed.
  std::function<void(const JSONValue&)> onChange;
};

// The outgoing webhook's policy, journaled per binding.
class NativeWebhookConfiguration {
 public:
  // How the configuration reaches the vault and the backend.
  struct Operations {
    std::function<Task<std::optional<NativeWebhookCredential>>()> loadCredential;
    std::function<Task<void>(NativeWebhookCredential credential)> saveCredential;
    std::function<Task<JSONValue>()> read;
    std::function<Task<JSONValue>(JSONValue policy, std::int64_t revision, std::string operationId)> configure;
  };

  virtual ~NativeWebhookConfiguration() = default;

  // Validates, journals and submits a policy patch ("invalid_webhook_policy",
  // "invalid_webhook_connection", "webhook_configuration_pending").
  virtual Task<void> update(JSONValue patch) = 0;
  // Resends a journaled policy change.
  virtual Task<void> resume() = 0;
  // Reloads the policy from the backend.
  virtual Task<void> refresh() = 0;
  virtual Task<void> readCurrent() = 0;
  // The settings for the interface: never a secret.
  virtual JSONValue publicSettings() const = 0;
  // The stored credential for a task of its connection
  // ("webhook_not_authorized" for another).
  virtual Task<NativeWebhookCredential> credential(BackendWebhookTask task) = 0;

  bool busy = false;
};

// Runs the backend's webhook delivery tasks.
class NativeWebhookRunner {
 public:
  // How the runner reaches the backend and the webhook.
  struct Operations {
    std::function<Task<std::vector<BackendWebhookTask>>()> fetch;
    std::function<Task<BackendWebhookTask>(std::string taskId, std::string attemptId)> start;
    std::function<Task<BackendWebhookTask>(std::string taskId, std::string attemptId, JSONValue result)> complete;
    std::function<Task<JSONValue>(BackendWebhookTask task)> deliver;
  };

  virtual ~NativeWebhookRunner() = default;
  virtual Task<JSONValue> perform(BackendWebhookTask task) = 0;
  virtual Task<void> poll() = 0;
};

// Plays the backend's ambient deliveries on the character.
class NativeAmbientDelivery {
 public:
  // How the player reaches the backend, the store and the character.
  struct Operations {
    std::function<Task<std::vector<BackendDelivery>>()> fetch;
    std::function<Task<std::string>(std::string id, std::string stage, std::string outcome, std::string operationId,
                                    std::optional<std::string> claimId)>
        acknowledge;
    std::function<Task<BackendDeliveryClaim>(std::string id, std::string operationId)> claim;
    std::function<Task<void>(std::string id, std::string claimId, std::string operationId)> release;
    std::function<Task<void>(std::string candidateId, std::string operationId)> cancel;
    // Plays the delivery; `started` records that playback began and answers
    // whether it may go on. Answers the playback outcome.
    std::function<Task<std::string>(BackendDelivery delivery, std::function<bool()> started)> play;
    std::function<Task<JSONValue>(std::string operationId, std::optional<std::string> batchId)> comment;
    std::function<bool()> suppress;
    std::function<bool(const BackendDelivery& delivery)> canPresent;
  };

  virtual ~NativeAmbientDelivery() = default;
  virtual Task<void> approve(std::string deliveryID) = 0;
  virtual void cancelCandidate(const std::string& deliveryID) = 0;
  virtual Task<void> poll(bool canPlay) = 0;
  virtual Task<JSONValue> requestComment(std::string batchID) = 0;
  // Stops what plays or waits for attention so that the user's chat turn
  // takes over the character.
  virtual void interruptForUserChat() = 0;
  virtual void quietBegan() = 0;
  virtual void stop() = 0;
  // Set while a delivery is playing.
  virtual bool playing() const = 0;
  // Ends the delivery playing now, if any.
  virtual void cancelPlayback() {}
  // Whether the last poll found deliveries to work on.
  virtual bool pollHadWork() const { return false; }
  // The candidate id of the delivery waiting for the user's attention.
  virtual std::optional<std::string> attention() const { return std::nullopt; }
  // The character's badge for the delivery waiting for attention was put
  // on screen.
  virtual void markAttentionDisplayed() {}

  std::function<void(std::exception_ptr)> onFailure;
};

// The screen sampler of the bound profile.
class NativeCaptureSampler {
 public:
  virtual ~NativeCaptureSampler() = default;

  using ProbeCapture = std::function<Task<std::shared_ptr<NativeCapturedScreen>>()>;
  // The window in front: none, or its identity as a JSON object.
  using ForegroundProbe = std::function<std::optional<JSONValue>()>;

  // What the sampler is made with.
  struct Settings {
    std::int64_t rotationMinutes = 15;
    std::string artifactMode = "none";
    std::int64_t artifactRetentionDays = 3;
  };
  struct Operations {
    std::function<bool()> isUserIdle;
    ProbeCapture capture;
  };

  // Starts sampling with these values, or takes them while it runs
  // ("invalid_capture_policy", "capture_shutdown_pending" before anything
  // changes).
  virtual void start(double /*intervalSeconds*/, double /*minimumDelta*/, std::int64_t /*rotationMinutes*/,
                     std::string /*artifactMode*/, std::int64_t /*artifactRetentionDays*/) {}
  // Reports a failure through onFailure unless it is a cancellation, and
  // stops on the fatal ones.
  virtual void handleFailure(std::exception_ptr error) {
    if (onFailure) onFailure(std::move(error));
  }

  // Ends the current sampling epoch; never fails.
  virtual void stop() = 0;
  virtual Task<void> sample(std::int64_t now, double minimumDelta, ProbeCapture probeCapture) = 0;
  virtual void pauseForSuspension(std::int64_t now) = 0;
  virtual Task<void> prepareForTransfer(std::int64_t now) = 0;
  virtual Task<void> prepareForShutdown(std::int64_t now) = 0;
  virtual void finishShutdownAttempt(std::int64_t now) = 0;
  // One sample of the user's idle seconds at `now` (milliseconds since
  // 1970); ignored while the sampler is not running.
  virtual void observeIdle(std::int64_t /*now*/, double /*seconds*/, bool /*split*/) {}

  virtual bool captureInFlight() const = 0;
  virtual bool probeSucceeded() const = 0;
  virtual std::optional<std::string> lastOCRProvider() const = 0;
  virtual std::optional<std::int64_t> lastSuccessAt() const = 0;
  virtual bool running() const = 0;
  virtual std::vector<std::string> pendingOperationIDs() const = 0;
  virtual std::int64_t captureCount() const = 0;
  virtual bool hasUnsubmittedFacts() const = 0;

  std::function<std::optional<std::string>()> skipReason;
  // Absent: no foreground timeline is kept.
  ForegroundProbe foregroundProbe;
  std::function<void(const std::string& code)> onSkipped;
  std::function<void(std::exception_ptr)> onFailure;
  std::function<void()> onRecovered;
};

// The kept screenshots of one binding.
class NativeCaptureArtifacts {
 public:
  virtual ~NativeCaptureArtifacts() = default;
  // The kept image after its size and digest check ("local_artifact_unavailable",
  // "invalid_local_artifact").
  virtual std::filesystem::path file(const std::string& id) const = 0;
  virtual JSONValue items(const std::string& batchID) const = 0;
  // Removes the kept images whose retention ended by `now` (milliseconds
  // since 1970).
  virtual void prune(std::int64_t /*now*/) {}
};

// A verified download of a backend artifact, cached in its folder.
class NativeRemoteArtifact {
 public:
  virtual ~NativeRemoteArtifact() = default;
  virtual Task<std::filesystem::path> download(std::string id) = 0;
  // Removes the download cache; never fails.
  virtual void clear() = 0;
};

// Calendar import of the bound profile.
class NativeCalendarImport {
 public:
  virtual ~NativeCalendarImport() = default;
  virtual bool enabled() const = 0;
  virtual Task<void> setEnabled(bool enabled) = 0;
  virtual Task<void> start() = 0;
  virtual void stop() = 0;
  // What the calendar pane shows: the calendars offered, the ids chosen
  // and the catalog key of its notice; the pane includes or excludes one
  // calendar at a time.
  virtual std::vector<NativeCalendarChoice> calendars() const { return {}; }
  virtual std::set<std::string> included() const { return {}; }
  virtual std::optional<std::string> notice() const { return std::nullopt; }
  virtual Task<void> selectCalendar(std::string /*id*/, bool /*included*/) { co_return; }

  // Set by the owner: the switch, the calendars, the chosen ids or the
  // notice changed.
  std::function<void()> onChange;
};

// How far a legacy profile import has come: the phase ("inspect",
// "snapshot", "convert", "validate", "activate", "recover", "ready") and,
// when known, the files done of all.
struct NativeProfileSourceProgress {
  std::string phase;
  std::optional<std::int64_t> completedFiles;
  std::optional<std::int64_t> totalFiles;
};

// Moves the profile folder of the earlier desktop edition into the bound
// backend profile, under a journal that survives a crash or a quit.
class NativeProfileImporter {
 public:
  virtual ~NativeProfileImporter() = default;
  // Each gives the session of the imported profile; a backend failure
  // "profile_import_confirmation_pending" means the backend took the data
  // but the new connection is not confirmed yet.
  virtual Task<std::shared_ptr<NativeBackendSession>> begin(std::filesystem::path source, bool replaceProfile) = 0;
  virtual Task<std::shared_ptr<NativeBackendSession>> resume() = 0;
  // Abandons the journaled import with the backend and clears the journal.
  virtual Task<void> abort() = 0;
  // Ends a running import and lets go of the chosen folder.
  virtual void stop() = 0;
  // The journal record of an unfinished import, as stored.
  virtual std::optional<JSONValue> pending() const = 0;
  // Records the last import skipped.
  virtual std::int64_t skippedCount() const = 0;

  std::function<void(const NativeProfileSourceProgress&)> onProgress;
};

// Profile export through the backend, one step at a time.
class NativeProfileExporter {
 public:
  virtual ~NativeProfileExporter() = default;
  virtual Task<JSONValue> exportTo(std::filesystem::path destination) = 0;
  virtual void stop() = 0;
};

// Crash-safe undo of one activity correction.
class NativeActivityCorrectionUndo {
 public:
  virtual ~NativeActivityCorrectionUndo() = default;
  // None when recovering finds nothing journaled or unknown to the backend.
  virtual Task<std::optional<JSONValue>> undo(std::string token, bool recovering) = 0;
};

// How one correction undo reaches the backend: the ledger's current
// revision, the undo itself (token, expected revision, operation id) and the
// receipt of an operation id. The store ties all three to one session.
struct NativeCorrectionUndoCalls {
  std::function<Task<std::int64_t>()> revision;
  std::function<Task<JSONValue>(std::string token, std::int64_t revision, std::string operationId)> submit;
  std::function<Task<JSONValue>(std::string operationId)> receipt;
};

// Reads the backend asks this device for, under a journal.
class NativeDeviceReadRunner {
 public:
  // How the runner reaches the backend and this machine.
  struct Operations {
    std::function<Task<std::vector<BackendDeviceReadTask>>()> fetch;
    std::function<Task<void>(BackendDeviceReadTask task, JSONValue outcome)> submit;
    std::function<Task<JSONValue>(BackendDeviceReadTask task)> read;
  };

  virtual ~NativeDeviceReadRunner() = default;
  // Settles what the journal holds, then runs the queued reads; returns at
  // once while another poll runs.
  virtual Task<void> poll() = 0;
  // Whether the last fetch answered at least one task.
  virtual bool pollHadWork() const = 0;
};

// The maker's hosted account: sign-in, account snapshot, updates.
class OfficialIntegration {
 public:
  virtual ~OfficialIntegration() = default;

  virtual Task<void> startSignIn(std::string email, std::string locale) = 0;
  virtual Task<void> confirmSignIn(std::string email, std::string code) = 0;
  virtual Task<void> refreshAccount() = 0;
  virtual Task<void> signOut() = 0;
  virtual Task<void> requestAccountDeletion() = 0;
  virtual Task<void> checkForUpdates() = 0;
  virtual Task<void> installUpdate() = 0;
  virtual void stop() = 0;
  // A pairing invitation to the hosted backend for the signed-in account,
  // and the account's approval of a pairing request made with it.
  virtual Task<PairingInvitation> createOfficialPairingChallenge() = 0;
  virtual Task<void> approveOfficialPairingRequest(std::string requestId) = 0;

  // The account snapshot ("session", "userId", "stale", "backendAccountId",
  // "availability") and the self-update snapshot.
  virtual JSONValue accountSnapshot() const = 0;
  virtual JSONValue updateSnapshot() const = 0;
  // Will-change signals of the two presentations, and the account
  // snapshot's values (the current one first).
  [[nodiscard]] virtual ObserverSubscription onAccountWillChange(std::function<void()> observer) = 0;
  [[nodiscard]] virtual ObserverSubscription onAccountSnapshot(std::function<void(const JSONValue&)> observer) = 0;
  [[nodiscard]] virtual ObserverSubscription onUpdateWillChange(std::function<void()> observer) = 0;
};


}  // namespace kw
