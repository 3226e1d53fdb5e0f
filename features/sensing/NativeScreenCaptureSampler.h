#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/session/ScreenCaptureBatch.h"
#include "backend/session/ScreenCapturePermission.h"
#include "backend/session/ScreenCaptureReceipt.h"
#include "backend/transport/BackendBinding.h"
#include "features/sensing/NativeCaptureArtifacts.h"
#include "features/sensing/NativeCaptureBuffer.h"
#include "features/sensing/NativeCapturedScreen.h"
#include "features/sensing/NativeForegroundTimeline.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"

namespace kw {

class NativeBackendSession;

// The screen observation of one binding. Every interval it asks the backend
// whether capture is still allowed, settles uploads whose outcome is
// unknown, rotates and seals its buffer, uploads sealed batches, then takes
// one screenshot, redacts its text, runs the change test and keeps a screen
// fact only when the text changed enough. Idle stretches and the window in
// front enter the same buffer. Every batch id is journaled in
// "capture-operations.json" before its upload and removed only once the
// backend settled it, so a crash never sends a batch twice.
//
// Everything runs on the main executor. Work that ends the running work
// adds 1 to the epoch; every task and step compares its epoch after each
// suspension and ends silently when it changed.
class NativeScreenCaptureSampler : public NativeCaptureSampler {
 public:
  // The backend calls the sampler makes.
  struct Backend {
    std::function<BackendBinding()> binding;
    std::function<Task<ScreenCapturePermission>()> permission;
    std::function<Task<ScreenCaptureReceipt>(ScreenCaptureBatch batch)> submit;
    std::function<Task<ScreenCaptureReceipt>(std::string operationId)> receipt;

    static Backend of(std::shared_ptr<NativeBackendSession> session);
  };

  static constexpr const char* journalFileName = "capture-operations.json";
  static constexpr std::size_t mostJournalBytes = 65'536;
  static constexpr std::size_t mostPendingOperations = 2;
  static constexpr std::int64_t keepAliveMilliseconds = 300'000;
  static constexpr std::int64_t firstWindowMilliseconds = 60'000;

  // Builds the buffer and loads the journal ("invalid_capture_policy",
  // "capture_journal_binding_mismatch", or the file's own error).
  NativeScreenCaptureSampler(Executor& main, Backend backend, std::filesystem::path directory,
                             std::int64_t rotationMinutes, std::shared_ptr<NativeCaptureArtifactStore> artifacts,
                             std::string artifactMode, std::int64_t artifactRetentionDays,
                             std::function<bool()> isUserIdle, ProbeCapture capture);
  ~NativeScreenCaptureSampler() override;

  void start(double intervalSeconds, double minimumDelta, std::int64_t rotationMinutes, std::string artifactMode,
             std::int64_t artifactRetentionDays) override;
  void handleFailure(std::exception_ptr error) override;
  void stop() override;
  Task<void> sample(std::int64_t now, double minimumDelta, ProbeCapture probeCapture) override;
  void pauseForSuspension(std::int64_t now) override;
  Task<void> prepareForTransfer(std::int64_t now) override;
  Task<void> prepareForShutdown(std::int64_t now) override;
  void finishShutdownAttempt(std::int64_t now) override;
  void observeIdle(std::int64_t now, double seconds, bool split) override;
  void observeForeground(std::int64_t now);
  Task<void> recover();

  // The feed's probe: none without the capability "activity.foreground";
  // no identity while the notice was not shown.
  static ForegroundProbe foregroundProbeFor(const std::set<std::string>& capabilities,
                                            std::function<bool()> disclosed,
                                            std::function<std::optional<JSONValue>()> read);

  bool captureInFlight() const override { return captureEpochs_.contains(epoch_); }
  bool probeSucceeded() const override { return probeSucceeded_; }
  std::optional<std::string> lastOCRProvider() const override { return lastOCRProvider_; }
  std::optional<std::int64_t> lastSuccessAt() const override { return lastSuccessAt_; }
  bool running() const override { return running_; }
  std::vector<std::string> pendingOperationIDs() const override { return pendingOperationIds_; }
  std::int64_t captureCount() const override { return captureCount_; }
  bool hasUnsubmittedFacts() const override;

  const NativeCaptureBuffer& buffer() const noexcept { return buffer_; }
  const std::optional<ScreenCaptureReceipt>& lastReceipt() const noexcept { return lastReceipt_; }
  std::optional<std::int64_t> firstRecordingStartedAt() const noexcept { return firstRecordingStartedAt_; }
  bool firstFlushCompleted() const noexcept { return firstFlushCompleted_; }
  bool closing() const noexcept { return closing_; }
  std::uint64_t epoch() const noexcept { return epoch_; }

 private:
  class CaptureEpoch;

  std::int64_t wallMilliseconds() const;
  void persist();
  void loadJournal();
  Task<void> upload(std::uint64_t current);
  Task<void> step(std::int64_t now, double minimumDelta, ProbeCapture probeCapture, std::uint64_t current);
  Task<void> flushFirstWindow(std::uint64_t current);
  void settle(const std::string& operationId, const ScreenCaptureReceipt& receipt);
  void confirmArtifacts(const ScreenCaptureBatch& batch, const ScreenCaptureReceipt& receipt);
  void observeExtrapolatedIdle(std::int64_t now);
  void splitForeground(std::int64_t now);
  void closeForeground(std::int64_t now);
  std::optional<NativeForegroundFact::Identity> readForeground();
  void haltTasks(bool alsoExpiry);
  void scheduleSettlementExpiry(std::int64_t now, std::uint64_t current);
  bool isCurrent(const LivenessToken& token, std::uint64_t current) const;

  Task<void> mainLoop(LivenessToken token, std::uint64_t current);
  Task<void> foregroundLoop(LivenessToken token, std::uint64_t current);
  Task<void> firstFlushLoop(LivenessToken token, std::uint64_t current);
  Task<void> expiryTask(LivenessToken token, std::int64_t now, std::int64_t delay, std::uint64_t current);

  Executor& main_;
  Backend backend_;
  std::filesystem::path directory_;
  std::filesystem::path journalPath_;
  ProbeCapture capture_;
  std::function<bool()> isUserIdle_;
  std::shared_ptr<NativeCaptureArtifactStore> artifacts_;

  double intervalSeconds_ = 30.0;
  double minimumDelta_ = 0.2;
  std::string artifactMode_;
  std::int64_t artifactRetentionDays_;

  std::uint64_t epoch_ = 0;
  std::set<std::uint64_t> captureEpochs_;
  bool running_ = false;
  bool closing_ = false;
  TaskHandle<void> task_;
  TaskHandle<void> firstFlushTask_;
  TaskHandle<void> foregroundTask_;
  TaskHandle<void> expiryTask_;
  NativeCaptureBuffer buffer_;

  std::optional<std::string> previousText_;
  std::optional<std::string> previousHash_;
  std::optional<std::string> previousDisplayHash_;
  std::int64_t previousAt_ = 0;
  std::int64_t nextIdleRotation_ = 0;
  std::int64_t idleRotationMilliseconds_ = 900'000;

  NativeIdleIntervals idleIntervals_;
  std::optional<double> idleSeconds_;
  std::optional<std::int64_t> idleObservedAt_;
  NativeForegroundTimeline foregroundTimeline_;
  Clock::Duration foregroundPoll_ = std::chrono::seconds(5);

  std::vector<std::string> pendingOperationIds_;
  std::optional<std::int64_t> firstRecordingStartedAt_;
  bool firstFlushCompleted_ = false;
  std::optional<ScreenCaptureReceipt> lastReceipt_;

  bool probeSucceeded_ = false;
  std::int64_t captureCount_ = 0;
  std::optional<std::int64_t> lastSuccessAt_;
  std::optional<std::string> lastOCRProvider_;

  Liveness alive_;
};

// The window in front as the store hands it over: {"excluded": true}, or
// {"name", "id"} and an optional "title". Anything else reads as no identity.
std::optional<NativeForegroundFact::Identity> foregroundIdentityFromJSON(const JSONValue& value);
JSONValue foregroundIdentityJSON(const NativeForegroundFact::Identity& identity);

}  // namespace kw
