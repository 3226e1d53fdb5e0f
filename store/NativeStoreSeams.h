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
#include "backend/session/BackendWebhookTask.h"
#include "backend/transport/BackendBinding.h"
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

  // Set by the store after creation: the receiver's settings changed.
  std::function<void(const JSONValue&)> onChange;
};

// The outgoing webhook's policy, journaled per binding.
class NativeWebhookConfiguration {
 public:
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

  bool busy = false;
};

// Runs the backend's webhook delivery tasks.
class NativeWebhookRunner {
 public:
  virtual ~NativeWebhookRunner() = default;
  virtual Task<JSONValue> perform(BackendWebhookTask task) = 0;
  virtual Task<void> poll() = 0;
};

// Plays the backend's ambient deliveries on the character.
class NativeAmbientDelivery {
 public:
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

  std::function<void(std::exception_ptr)> onFailure;
};

// The screen sampler of the bound profile.
class NativeCaptureSampler {
 public:
  virtual ~NativeCaptureSampler() = default;

  using ProbeCapture = std::function<Task<std::shared_ptr<NativeCapturedScreen>>()>;

  // Ends the current sampling epoch; never fails.
  virtual void stop() = 0;
  virtual Task<void> sample(std::int64_t now, double minimumDelta, ProbeCapture probeCapture) = 0;
  virtual void pauseForSuspension(std::int64_t now) = 0;
  virtual Task<void> prepareForTransfer(std::int64_t now) = 0;
  virtual Task<void> prepareForShutdown(std::int64_t now) = 0;
  virtual void finishShutdownAttempt(std::int64_t now) = 0;

  virtual bool captureInFlight() const = 0;
  virtual bool probeSucceeded() const = 0;
  virtual std::optional<std::string> lastOCRProvider() const = 0;
  virtual std::optional<std::int64_t> lastSuccessAt() const = 0;
  virtual bool running() const = 0;
  virtual std::vector<std::string> pendingOperationIDs() const = 0;
  virtual std::int64_t captureCount() const = 0;
  virtual bool hasUnsubmittedFacts() const = 0;

  std::function<std::optional<std::string>()> skipReason;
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
  virtual ~NativeDeviceReadRunner() = default;
  virtual Task<void> poll() = 0;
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
