#include "features/sensing/NativeScreenCaptureSampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/RedactedScreenFact.h"
#include "features/sensing/NativeCaptureSkipped.h"
#include "features/sensing/NativeOcrRedactor.h"
#include "features/sensing/NativeScreenSampling.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationCheck.h"
#include "support/async/CancellationError.h"
#include "support/async/Clock.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

// The backend's answers after which sampling for this binding must stop
// until the owner starts it again.
bool isStoppingCode(const std::string& code) {
  return code == "capture_not_authorized" || code == "capture_consent_required" || code == "unauthorized" ||
         code == "device_revoked" || code == "generation_mismatch" || code == "session_invalid";
}

BackendFailure journalRefused() { return BackendFailure("capture_journal_binding_mismatch"); }

}  // namespace

// Marks an epoch busy for the life of a step or flush, on every way out; a
// sampler that is gone meanwhile is not touched.
class NativeScreenCaptureSampler::CaptureEpoch {
 public:
  CaptureEpoch(NativeScreenCaptureSampler& sampler, std::uint64_t epoch)
      : sampler_(sampler), token_(sampler.alive_.token()), epoch_(epoch) {
    sampler_.captureEpochs_.insert(epoch_);
  }
  ~CaptureEpoch() {
    if (token_) sampler_.captureEpochs_.erase(epoch_);
  }
  CaptureEpoch(const CaptureEpoch&) = delete;
  CaptureEpoch& operator=(const CaptureEpoch&) = delete;

 private:
  NativeScreenCaptureSampler& sampler_;
  LivenessToken token_;
  std::uint64_t epoch_;
};

NativeScreenCaptureSampler::Backend NativeScreenCaptureSampler::Backend::of(
    std::shared_ptr<NativeBackendSession> session) {
  Backend backend;
  backend.binding = [session] { return session->binding(); };
  backend.permission = [session] { return session->screenCapturePermission(); };
  backend.submit = [session](ScreenCaptureBatch batch) { return session->submitScreenBatch(std::move(batch)); };
  backend.receipt = [session](std::string operationId) {
    return session->screenCaptureReceipt(std::move(operationId));
  };
  return backend;
}

NativeScreenCaptureSampler::NativeScreenCaptureSampler(Executor& main, Backend backend,
                                                       std::filesystem::path directory, std::int64_t rotationMinutes,
                                                       std::shared_ptr<NativeCaptureArtifactStore> artifacts,
                                                       std::string artifactMode, std::int64_t artifactRetentionDays,
                                                       std::function<bool()> isUserIdle, ProbeCapture capture)
    : main_(main),
      backend_(std::move(backend)),
      directory_(std::move(directory)),
      journalPath_(directory_ / journalFileName),
      capture_(std::move(capture)),
      isUserIdle_(std::move(isUserIdle)),
      artifacts_(std::move(artifacts)),
      artifactMode_(std::move(artifactMode)),
      artifactRetentionDays_(artifactRetentionDays),
      buffer_(backend_.binding().generation,
              rotationMinutes == 15 || rotationMinutes == 30 ? rotationMinutes * 60'000 : 0) {
  loadJournal();
}

NativeScreenCaptureSampler::~NativeScreenCaptureSampler() {
  alive_.invalidate();
  for (TaskHandle<void>* handle : {&task_, &firstFlushTask_, &foregroundTask_, &expiryTask_}) {
    if (*handle) handle->cancel();
  }
}

std::int64_t NativeScreenCaptureSampler::wallMilliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(main_.clock().wallNow().time_since_epoch()).count();
}

bool NativeScreenCaptureSampler::isCurrent(const LivenessToken& token, std::uint64_t current) const {
  return token && epoch_ == current;
}

// Journal: the binding, at most two unsettled operation ids, and the two
// facts about the first recording that must outlive restarts.

void NativeScreenCaptureSampler::loadJournal() {
  std::error_code error;
  // Replaced only whole by rename: a second name on it does no harm.
  const std::optional<std::string> bytes = readCheckedFile(journalPath_, mostJournalBytes, error, HardLinks::accept);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return;
    throw std::system_error(error, journalFileName);
  }
  const JSONValue document = parseJSON(*bytes);
  const JSONRecordReader reader(document, "");
  const BackendBinding stored = BackendBinding::fromJSON(reader.required("binding"), "binding");
  std::vector<std::string> ids = reader.field("operationIds", readJSONStrings);
  const std::optional<std::int64_t> startedAt = reader.optionalField("firstRecordingStartedAt", readJSONInteger);
  const bool flushed = reader.optionalField("firstFlushCompleted", readJSONBool).value_or(false);
  if (!(stored == backend_.binding())) throw journalRefused();
  if (ids.size() > mostPendingOperations) throw journalRefused();
  if (ids.size() == 2 && ids[0] == ids[1]) throw journalRefused();
  for (const std::string& id : ids) {
    if (!isUUIDText(id)) throw journalRefused();
  }
  if (startedAt && *startedAt < 0) throw journalRefused();
  pendingOperationIds_ = std::move(ids);
  firstRecordingStartedAt_ = startedAt;
  firstFlushCompleted_ = flushed;
}

void NativeScreenCaptureSampler::persist() {
  createPrivateDirectories(directory_);
  JSONValue::Array ids(pendingOperationIds_.begin(), pendingOperationIds_.end());
  JSONValue::Object document;
  document.emplace("binding", backend_.binding().json());
  document.emplace("operationIds", std::move(ids));
  if (firstRecordingStartedAt_) document.emplace("firstRecordingStartedAt", *firstRecordingStartedAt_);
  document.emplace("firstFlushCompleted", firstFlushCompleted_);
  atomicWrite(journalPath_, writeJSON(JSONValue(std::move(document))));
}

// Policy and life.

void NativeScreenCaptureSampler::start(double intervalSeconds, double minimumDelta, std::int64_t rotationMinutes,
                                       std::string artifactMode, std::int64_t artifactRetentionDays) {
  if (closing_) throw BackendFailure("capture_shutdown_pending");
  if (!(std::isfinite(intervalSeconds) && intervalSeconds >= 30 && intervalSeconds <= 1800) ||
      !(std::isfinite(minimumDelta) && minimumDelta >= 0 && minimumDelta <= 1)) {
    throw NativeError("invalid_capture_policy");
  }
  buffer_.setRotation(rotationMinutes);
  intervalSeconds_ = intervalSeconds;
  minimumDelta_ = minimumDelta;
  artifactMode_ = std::move(artifactMode);
  artifactRetentionDays_ = artifactRetentionDays;
  if (task_) return;

  const std::int64_t now = wallMilliseconds();
  if (!firstRecordingStartedAt_) {
    firstRecordingStartedAt_ = now;
    persist();
  }
  running_ = true;
  idleIntervals_ = NativeIdleIntervals{now, std::nullopt, std::nullopt};
  idleRotationMilliseconds_ = rotationMinutes * 60'000;
  nextIdleRotation_ = now + idleRotationMilliseconds_;

  const std::uint64_t current = epoch_;
  if (foregroundProbe) foregroundTask_ = spawn(main_, foregroundLoop(alive_.token(), current));
  if (!firstFlushCompleted_) firstFlushTask_ = spawn(main_, firstFlushLoop(alive_.token(), current));
  task_ = spawn(main_, mainLoop(alive_.token(), current));
}

void NativeScreenCaptureSampler::haltTasks(bool alsoExpiry) {
  for (TaskHandle<void>* handle : {&task_, &firstFlushTask_, &foregroundTask_}) {
    if (*handle) handle->cancel();
    *handle = {};
  }
  if (alsoExpiry && expiryTask_) {
    expiryTask_.cancel();
    expiryTask_ = {};
  }
}

void NativeScreenCaptureSampler::stop() {
  ++epoch_;
  haltTasks(true);
  running_ = false;
  closing_ = false;
  foregroundTimeline_.current.reset();
  idleIntervals_ = {};
  idleSeconds_.reset();
  idleObservedAt_.reset();
  buffer_ = NativeCaptureBuffer(buffer_.generation(), buffer_.rotationMilliseconds());
  previousText_.reset();
  previousHash_.reset();
  previousDisplayHash_.reset();
  previousAt_ = 0;
  if (artifacts_) {
    try {
      artifacts_->discardUnconfirmed();
    } catch (...) {
      if (onFailure) onFailure(std::current_exception());
    }
  }
}

void NativeScreenCaptureSampler::handleFailure(std::exception_ptr error) {
  const bool cancelled = isCancellation(error);
  if (!cancelled && onFailure) onFailure(error);
  bool stopping = cancelled;
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    stopping = stopping || isStoppingCode(failure.code());
  } catch (...) {
  }
  if (stopping) stop();
}

// The tasks.

Task<void> NativeScreenCaptureSampler::mainLoop(LivenessToken token, std::uint64_t current) {
  while (isCurrent(token, current) && running_) {
    try {
      if (!captureEpochs_.contains(current)) co_await sample(wallMilliseconds(), minimumDelta_, {});
    } catch (const CancellationError&) {
      if (isCurrent(token, current)) stop();
      co_return;
    } catch (...) {
      // Reported by the step already.
    }
    if (!isCurrent(token, current)) co_return;
    try {
      co_await sleep(durationFromSeconds(intervalSeconds_));
    } catch (const CancellationError&) {
      if (isCurrent(token, current)) stop();
      co_return;
    }
  }
}

Task<void> NativeScreenCaptureSampler::foregroundLoop(LivenessToken token, std::uint64_t current) {
  while (isCurrent(token, current) && running_) {
    try {
      observeForeground(wallMilliseconds());
    } catch (...) {
      if (onSkipped) onSkipped("foreground_unavailable");
    }
    try {
      co_await sleep(foregroundPoll_);
    } catch (const CancellationError&) {
      co_return;
    }
  }
}

Task<void> NativeScreenCaptureSampler::firstFlushLoop(LivenessToken token, std::uint64_t current) {
  try {
    const std::int64_t due = firstRecordingStartedAt_.value_or(0) + firstWindowMilliseconds;
    const std::int64_t wait = due - wallMilliseconds();
    if (wait > 0) co_await sleep(std::chrono::milliseconds(wait));
    while (isCurrent(token, current) && running_ && !firstFlushCompleted_) {
      while (captureEpochs_.contains(current) || buffer_.factCount() == 0) {
        co_await sleep(std::chrono::milliseconds(100));
        if (!isCurrent(token, current)) co_return;
      }
      try {
        co_await flushFirstWindow(current);
      } catch (const CancellationError&) {
        throw;
      } catch (...) {
        if (isCurrent(token, current)) handleFailure(std::current_exception());
      }
      if (isCurrent(token, current) && running_ && !firstFlushCompleted_) {
        co_await sleep(durationFromSeconds(intervalSeconds_));
      }
    }
  } catch (const CancellationError&) {
  } catch (...) {
    if (isCurrent(token, current)) handleFailure(std::current_exception());
  }
}

Task<void> NativeScreenCaptureSampler::flushFirstWindow(std::uint64_t current) {
  const LivenessToken token = alive_.token();
  co_await checkCancellation();
  if (!isCurrent(token, current)) throw CancellationError();
  if (!running_ || closing_ || firstFlushCompleted_) co_return;
  CaptureEpoch busy(*this, current);
  const ScreenCapturePermission permission = co_await backend_.permission();
  co_await checkCancellation();
  if (!isCurrent(token, current)) throw CancellationError();
  if (!permission.enabled()) throw BackendFailure("capture_consent_required");
  co_await recover();
  co_await checkCancellation();
  if (!isCurrent(token, current)) throw CancellationError();
  const std::int64_t now = wallMilliseconds();
  observeExtrapolatedIdle(now);
  splitForeground(now);
  buffer_.seal(now);
  firstFlushCompleted_ = true;
  persist();
  co_await upload(current);
}

Task<void> NativeScreenCaptureSampler::expiryTask(LivenessToken token, std::int64_t now, std::int64_t delay,
                                                  std::uint64_t current) {
  try {
    co_await sleep(std::chrono::milliseconds(delay));
  } catch (const CancellationError&) {
    co_return;
  }
  if (!isCurrent(token, current)) co_return;
  buffer_.expire(now + delay);
  scheduleSettlementExpiry(now + delay, current);
}

void NativeScreenCaptureSampler::scheduleSettlementExpiry(std::int64_t now, std::uint64_t current) {
  std::optional<std::int64_t> earliest;
  for (const NativeCaptureBuffer::Pending& entry : buffer_.pending()) {
    if (entry.batch) earliest = std::min(earliest.value_or(entry.sealedAt), entry.sealedAt);
  }
  if (!earliest) return;
  const std::int64_t delay = std::max<std::int64_t>(0, *earliest + NativeCaptureBuffer::expiryMilliseconds - now);
  if (expiryTask_) expiryTask_.cancel();
  expiryTask_ = spawn(main_, expiryTask(alive_.token(), now, delay, current));
}

// One sampling step.

Task<void> NativeScreenCaptureSampler::sample(std::int64_t now, double minimumDelta, ProbeCapture probeCapture) {
  const LivenessToken token = alive_.token();
  const std::uint64_t current = epoch_;
  if (closing_) throw CancellationError();
  if (skipReason) {
    if (const std::optional<std::string> code = skipReason()) {
      if (onSkipped) onSkipped(*code);
      co_return;
    }
  }
  if (captureEpochs_.contains(current)) throw BackendFailure("capture_in_progress");
  try {
    co_await step(now, minimumDelta, std::move(probeCapture), current);
  } catch (const NativeCaptureSkipped& skipped) {
    if (token && onSkipped) onSkipped(skipped.code());
    co_return;
  } catch (...) {
    if (isCurrent(token, current)) handleFailure(std::current_exception());
    throw;
  }
}

Task<void> NativeScreenCaptureSampler::step(std::int64_t now, double minimumDelta, ProbeCapture probeCapture,
                                            std::uint64_t current) {
  const LivenessToken token = alive_.token();
  CaptureEpoch busy(*this, current);
  auto ensureCurrent = [&] {
    if (!isCurrent(token, current)) throw CancellationError();
  };

  const ScreenCapturePermission permission = co_await backend_.permission();
  co_await checkCancellation();
  ensureCurrent();
  if (!permission.enabled()) throw BackendFailure("capture_consent_required");
  co_await recover();
  co_await checkCancellation();
  ensureCurrent();

  if (artifacts_) artifacts_->prune(now);
  if (running_ && now >= nextIdleRotation_) {
    observeExtrapolatedIdle(now);
    splitForeground(now);
    buffer_.seal(now);
    nextIdleRotation_ = now + idleRotationMilliseconds_;
  }
  if (!buffer_.open().empty() && now - buffer_.open().front().occurredAt() >= buffer_.rotationMilliseconds()) {
    buffer_.seal(now);
  }
  co_await upload(current);

  // Back-pressure: nothing new is captured while the backend is behind.
  if (buffer_.pending().size() >= NativeCaptureBuffer::mostPending ||
      buffer_.contentByteCount() >= NativeCaptureBuffer::mostContentBytes) {
    co_return;
  }
  if (skipReason) {
    if (std::optional<std::string> code = skipReason()) throw NativeCaptureSkipped(*code);
  }
  const ProbeCapture& take = probeCapture ? probeCapture : capture_;
  const std::shared_ptr<NativeCapturedScreen> screen = co_await take();
  co_await checkCancellation();
  ensureCurrent();
  if (skipReason) {
    if (std::optional<std::string> code = skipReason()) throw NativeCaptureSkipped(*code);
  }
  if (!screen) throw NativeError("device-unavailable", "capture_unavailable");

  std::string text = NativeOcrRedactor::redact(screen->text);
  probeSucceeded_ = true;
  ++captureCount_;
  lastSuccessAt_ = now;
  lastOCRProvider_ = screen->ocrProvider;

  // An active user yields a screen fact at least every five minutes even on
  // a still screen, so the backend can tell presence from absence.
  if (isUserIdle_ && !isUserIdle_() && now - previousAt_ > keepAliveMilliseconds) {
    previousText_.reset();
    previousHash_.reset();
    previousDisplayHash_.reset();
  }
  const NativeScreenSampling::Decision decision =
      NativeScreenSampling::assess(previousText_, text, previousHash_, screen->visualHash, previousDisplayHash_,
                                   screen->displayHash, minimumDelta);
  if (!decision.keep) {
    if (onRecovered) onRecovered();
    co_return;
  }
  RedactedScreenFact fact =
      RedactedScreenFact::make(makeUUID(), now, text, std::nullopt, screen->visualHash, screen->blockCount);
  const std::string sourceId = fact.sourceId();
  if (buffer_.append(std::move(fact), now)) {
    if (artifacts_ && screen->png) {
      artifacts_->retain(*screen->png, sourceId, now, artifactMode_, artifactRetentionDays_);
    }
    previousText_ = std::move(text);
    previousHash_ = screen->visualHash;
    previousDisplayHash_ = screen->displayHash;
    previousAt_ = now;
  }
  co_await upload(current);
  if (onRecovered) onRecovered();
}

// Upload and recovery.

void NativeScreenCaptureSampler::confirmArtifacts(const ScreenCaptureBatch& batch,
                                                  const ScreenCaptureReceipt& receipt) {
  if (!artifacts_) return;
  std::vector<std::string> sourceIds;
  sourceIds.reserve(batch.facts().size());
  for (const NativeCaptureFact& fact : batch.facts()) sourceIds.push_back(fact.sourceId());
  artifacts_->confirm(sourceIds, receipt.batchId(), receipt.factIds());
}

void NativeScreenCaptureSampler::settle(const std::string& operationId, const ScreenCaptureReceipt& receipt) {
  lastReceipt_ = receipt;
  buffer_.confirm(operationId);
  std::erase(pendingOperationIds_, operationId);
  persist();
}

Task<void> NativeScreenCaptureSampler::upload(std::uint64_t current) {
  const LivenessToken token = alive_.token();
  const std::vector<NativeCaptureBuffer::Pending> snapshot = buffer_.pending();
  for (const NativeCaptureBuffer::Pending& entry : snapshot) {
    if (!entry.batch) continue;
    const std::string& id = entry.operationId;
    if (std::ranges::find(pendingOperationIds_, id) != pendingOperationIds_.end() ||
        pendingOperationIds_.size() >= mostPendingOperations) {
      throw BackendFailure("capture_pending_unknown");
    }
    pendingOperationIds_.push_back(id);
    persist();
    const ScreenCaptureReceipt receipt = co_await backend_.submit(*entry.batch);
    co_await checkCancellation();
    if (!isCurrent(token, current)) throw CancellationError();
    confirmArtifacts(*entry.batch, receipt);
    settle(id, receipt);
  }
}

Task<void> NativeScreenCaptureSampler::recover() {
  const LivenessToken token = alive_.token();
  const std::uint64_t current = epoch_;
  const std::vector<std::string> snapshot = pendingOperationIds_;
  auto ensureCurrent = [&] {
    if (!isCurrent(token, current)) throw CancellationError();
  };
  for (const std::string& id : snapshot) {
    co_await checkCancellation();
    ensureCurrent();
    std::optional<ScreenCaptureReceipt> receipt;
    bool neverReceived = false;
    try {
      receipt = co_await backend_.receipt(id);
    } catch (const BackendFailure& failure) {
      if (failure.status() != 404 || failure.outcomeUnknown()) throw;
      neverReceived = true;
    }
    co_await checkCancellation();
    ensureCurrent();
    if (!neverReceived) {
      settle(id, *receipt);
      continue;
    }
    std::optional<ScreenCaptureBatch> held;
    for (const NativeCaptureBuffer::Pending& entry : buffer_.pending()) {
      if (entry.operationId == id && entry.batch) held = entry.batch;
    }
    if (!held) {
      // The batch expired or went with a stop: its facts are lost.
      buffer_.confirm(id);
      std::erase(pendingOperationIds_, id);
      persist();
      continue;
    }
    const ScreenCaptureReceipt resent = co_await backend_.submit(*held);
    co_await checkCancellation();
    ensureCurrent();
    confirmArtifacts(*held, resent);
    settle(id, resent);
  }
}

// Flushes.

Task<void> NativeScreenCaptureSampler::prepareForTransfer(std::int64_t now) {
  closeForeground(now);
  ++epoch_;
  haltTasks(false);
  running_ = false;
  const std::uint64_t current = epoch_;
  const LivenessToken token = alive_.token();
  try {
    co_await recover();
    co_await checkCancellation();
    if (!isCurrent(token, current)) throw CancellationError();
    buffer_.expire(now);
    buffer_.seal(now);
    co_await upload(current);
    co_await checkCancellation();
    if (!isCurrent(token, current)) throw CancellationError();
    if (buffer_.factCount() != 0 || !pendingOperationIds_.empty()) throw BackendFailure("capture_transfer_pending");
  } catch (...) {
    if (!isCurrent(token, current)) throw;
    const std::exception_ptr error = std::current_exception();
    if (artifacts_) {
      try {
        artifacts_->discardUnconfirmed();
      } catch (...) {
        if (onFailure) onFailure(std::current_exception());
      }
    }
    bool stopping = false;
    try {
      std::rethrow_exception(error);
    } catch (const BackendFailure& failure) {
      stopping = isStoppingCode(failure.code());
    } catch (...) {
    }
    if (stopping) {
      stop();
    } else {
      scheduleSettlementExpiry(now, current);
    }
    throw;
  }
}

Task<void> NativeScreenCaptureSampler::prepareForShutdown(std::int64_t now) {
  const LivenessToken token = alive_.token();
  closing_ = true;
  running_ = false;
  if (firstFlushTask_) {
    firstFlushTask_.cancel();
    firstFlushTask_ = {};
  }
  const std::uint64_t current = epoch_;
  while (token && captureEpochs_.contains(current) && epoch_ == current) {
    co_await sleep(std::chrono::milliseconds(10));
  }
  co_await checkCancellation();
  if (!isCurrent(token, current)) throw CancellationError();
  co_await prepareForTransfer(now);
}

void NativeScreenCaptureSampler::finishShutdownAttempt(std::int64_t now) {
  ++epoch_;
  haltTasks(false);
  running_ = false;
  closing_ = false;
  foregroundTimeline_.current.reset();
  buffer_.expire(now);
  scheduleSettlementExpiry(now, epoch_);
}

void NativeScreenCaptureSampler::pauseForSuspension(std::int64_t now) {
  observeExtrapolatedIdle(now);
  closeForeground(now);
  ++epoch_;
  haltTasks(false);
  running_ = false;
  closing_ = true;
  idleIntervals_ = {};
  idleSeconds_.reset();
  idleObservedAt_.reset();
  previousText_.reset();
  previousHash_.reset();
  previousDisplayHash_.reset();
  previousAt_ = 0;
  buffer_.seal(now);
}

bool NativeScreenCaptureSampler::hasUnsubmittedFacts() const {
  std::size_t submitted = 0;
  for (const NativeCaptureBuffer::Pending& entry : buffer_.pending()) {
    if (entry.batch && std::ranges::find(pendingOperationIds_, entry.operationId) != pendingOperationIds_.end()) {
      submitted += entry.batch->facts().size();
    }
  }
  return submitted < buffer_.factCount();
}

// Idle and foreground feed.

void NativeScreenCaptureSampler::observeIdle(std::int64_t now, double seconds, bool split) {
  if (!running_ || !std::isfinite(seconds) || seconds < 0) return;
  NativeIdleIntervals next = idleIntervals_;
  std::optional<NativeIdleFact> fact = next.observe(now, seconds, split);
  if (fact && !buffer_.append(std::move(*fact), now)) return;
  idleIntervals_ = next;
  idleSeconds_ = seconds;
  idleObservedAt_ = now;
}

void NativeScreenCaptureSampler::observeExtrapolatedIdle(std::int64_t now) {
  if (!idleSeconds_ || !idleObservedAt_) return;
  observeIdle(now, *idleSeconds_ + static_cast<double>(std::max<std::int64_t>(0, now - *idleObservedAt_)) / 1000.0,
              true);
}

std::optional<NativeForegroundFact::Identity> NativeScreenCaptureSampler::readForeground() {
  if (skipReason && skipReason()) return std::nullopt;
  const std::optional<JSONValue> read = foregroundProbe();
  if (!read) return std::nullopt;
  return foregroundIdentityFromJSON(*read);
}

void NativeScreenCaptureSampler::observeForeground(std::int64_t now) {
  if (!running_ || closing_ || !foregroundProbe) return;
  const std::optional<NativeForegroundFact::Identity> identity = readForeground();
  if (std::optional<NativeForegroundFact> fact = foregroundTimeline_.observe(identity, now)) {
    buffer_.append(std::move(*fact), now);
  }
}

void NativeScreenCaptureSampler::splitForeground(std::int64_t now) {
  if (!foregroundTimeline_.current) return;
  const NativeForegroundTimeline::Entry entry = std::move(*foregroundTimeline_.current);
  foregroundTimeline_.current.reset();
  if (entry.since < now) {
    NativeForegroundFact fact = NativeForegroundFact::make(makeUUID(), now, entry.since, now, entry.identity);
    foregroundTimeline_.current = NativeForegroundTimeline::Entry{entry.identity, now};
    buffer_.append(std::move(fact), now);
  } else {
    foregroundTimeline_.current = NativeForegroundTimeline::Entry{entry.identity, now};
  }
}

void NativeScreenCaptureSampler::closeForeground(std::int64_t now) {
  if (!foregroundTimeline_.current) return;
  const NativeForegroundTimeline::Entry entry = std::move(*foregroundTimeline_.current);
  foregroundTimeline_.current.reset();
  if (entry.since < now) {
    buffer_.append(NativeForegroundFact::make(makeUUID(), now, entry.since, now, entry.identity), now);
  }
}

NativeCaptureSampler::ForegroundProbe NativeScreenCaptureSampler::foregroundProbeFor(
    const std::set<std::string>& capabilities, std::function<bool()> disclosed,
    std::function<std::optional<JSONValue>()> read) {
  if (!capabilities.contains("activity.foreground")) return {};
  return [disclosed = std::move(disclosed), read = std::move(read)]() -> std::optional<JSONValue> {
    if (!disclosed()) return std::nullopt;
    return read();
  };
}

std::optional<NativeForegroundFact::Identity> foregroundIdentityFromJSON(const JSONValue& value) {
  if (!value.isObject()) return std::nullopt;
  if (value.flag("excluded", false)) return NativeForegroundFact::Identity(NativeForegroundFact::Excluded{});
  const JSONValue* name = value["name"];
  const JSONValue* id = value["id"];
  if (!name || !name->isString() || !id || !id->isString()) return std::nullopt;
  NativeForegroundFact::Application application{*name->string(), *id->string(), std::nullopt};
  if (const JSONValue* title = value["title"]; title && title->isString()) application.title = *title->string();
  return NativeForegroundFact::Identity(std::move(application));
}

JSONValue foregroundIdentityJSON(const NativeForegroundFact::Identity& identity) {
  if (const auto* application = std::get_if<NativeForegroundFact::Application>(&identity)) {
    JSONValue::Object object{{"name", application->name}, {"id", application->id}};
    if (application->title) object.emplace("title", *application->title);
    return JSONValue(std::move(object));
  }
  return JSONValue::object({{"excluded", true}});
}

}  // namespace kw
