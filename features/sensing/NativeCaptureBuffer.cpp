#include "features/sensing/NativeCaptureBuffer.h"

#include <algorithm>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"

namespace kw {

namespace {

constexpr std::size_t kRequestCap = ScreenCaptureBatch::bodyCap;

bool isRotation(std::int64_t milliseconds) { return milliseconds == 900'000 || milliseconds == 1'800'000; }

bool isTooLarge(const BackendFailure& failure) { return failure.code() == "capture_batch_too_large"; }

}  // namespace

NativeCaptureBuffer::NativeCaptureBuffer(std::string generation, std::int64_t rotationMilliseconds)
    : generation_(std::move(generation)), rotationMilliseconds_(rotationMilliseconds) {
  if (generation_.empty() || !isRotation(rotationMilliseconds_)) throw NativeError("invalid_capture_policy");
  operationId_ = makeUUID();
  sourceId_ = makeUUID();
}

void NativeCaptureBuffer::setRotation(std::int64_t minutes) {
  if (minutes != 15 && minutes != 30) throw NativeError("invalid_capture_policy");
  rotationMilliseconds_ = minutes * 60'000;
}

ScreenCaptureBatch NativeCaptureBuffer::batch(std::vector<NativeCaptureFact> facts, std::int64_t endAt) const {
  std::int64_t startAt = endAt;
  std::int64_t end = endAt;
  if (!facts.empty()) {
    startAt = facts.front().occurredAt();
    for (const NativeCaptureFact& fact : facts) {
      startAt = std::min(startAt, fact.occurredAt());
      end = std::max(end, fact.occurredAt());
    }
  }
  return ScreenCaptureBatch::make(operationId_, sourceId_, startAt, end, std::move(facts));
}

std::size_t NativeCaptureBuffer::openRequestBytes(std::int64_t endAt, const NativeCaptureFact* extra,
                                                  std::size_t extraBytes) const {
  std::size_t count = open_.size();
  std::size_t bytes = openFactBytesTotal_;
  std::int64_t startAt = open_.empty() ? endAt : openEarliest_;
  std::int64_t end = open_.empty() ? endAt : std::max(endAt, openLatest_);
  if (extra) {
    startAt = open_.empty() ? extra->occurredAt() : std::min(startAt, extra->occurredAt());
    end = std::max(end, extra->occurredAt());
    ++count;
    bytes += extraBytes;
  }
  return ScreenCaptureBatch::requestByteCount(generation_, operationId_, sourceId_, startAt, end, count, bytes);
}

void NativeCaptureBuffer::checkJoins(const NativeCaptureFact& fact, std::int64_t now) const {
  // The open facts kept the batch rules as they came in, and the batch's
  // times only widen with a new one: the batch of this fact alone over the
  // whole batch's times checks all that a new fact can break, but for an id
  // the open facts already use.
  if (openSourceIds_.contains(fact.sourceId())) throw BackendFailure("invalid_capture_batch");
  const std::int64_t at = fact.occurredAt();
  const std::int64_t startAt = open_.empty() ? at : std::min(openEarliest_, at);
  const std::int64_t endAt = std::max({now, at, open_.empty() ? at : openLatest_});
  ScreenCaptureBatch::make(operationId_, sourceId_, startAt, endAt, std::vector<NativeCaptureFact>{fact});
}

std::size_t NativeCaptureBuffer::waitingBytes() const {
  std::size_t total = 0;
  for (const Pending& entry : pending_) {
    if (entry.batch) total += entry.requestBytes;
  }
  return total;
}

void NativeCaptureBuffer::seal(std::int64_t now) {
  if (open_.empty()) return;
  if (pending_.size() >= mostPending) throw NativeError("capture_buffer_full");
  const std::size_t bytes = openRequestBytes(now);
  ScreenCaptureBatch sealed = batch(open_, now);
  std::string operationId = sealed.operationId();
  pending_.push_back(Pending{std::move(operationId), now, std::move(sealed), bytes});
  clearOpen();
  operationId_ = makeUUID();
  sourceId_ = makeUUID();
}

bool NativeCaptureBuffer::append(NativeCaptureFact fact, std::int64_t now) {
  if (pending_.size() > 1) return false;
  if (contentByteCount() >= mostContentBytes) return false;
  if (!open_.empty() && (open_.size() >= mostFacts || now - open_.front().occurredAt() >= rotationMilliseconds_)) {
    seal(now);
  }

  // Only the new fact is encoded and checked: the open facts' part comes
  // from what was kept as they came in.
  const std::size_t factBytes = ScreenCaptureBatch::factByteCount(fact);
  auto measure = [&] {
    checkJoins(fact, now);
    const std::size_t bytes = openRequestBytes(now, &fact, factBytes);
    if (bytes > kRequestCap) throw BackendFailure("capture_batch_too_large");
    return bytes;
  };
  std::size_t size = 0;
  try {
    size = measure();
  } catch (const BackendFailure& failure) {
    if (!isTooLarge(failure) || open_.empty()) throw;
    seal(now);
    size = measure();
  }

  if (size + batchHeadroom > kRequestCap) {
    if (open_.empty()) return false;
    seal(now);
    size = measure();
  }

  if (waitingBytes() + size >= mostContentBytes + 1) return false;
  const std::int64_t at = fact.occurredAt();
  openEarliest_ = open_.empty() ? at : std::min(openEarliest_, at);
  openLatest_ = open_.empty() ? at : std::max(openLatest_, at);
  openSourceIds_.insert(fact.sourceId());
  open_.push_back(std::move(fact));
  openFactBytesTotal_ += factBytes;
  return true;
}

void NativeCaptureBuffer::clearOpen() {
  open_.clear();
  openFactBytesTotal_ = 0;
  openEarliest_ = 0;
  openLatest_ = 0;
  openSourceIds_.clear();
}

void NativeCaptureBuffer::expire(std::int64_t now) {
  for (Pending& entry : pending_) {
    if (now - entry.sealedAt >= expiryMilliseconds) entry.batch.reset();
  }
}

void NativeCaptureBuffer::confirm(const std::string& operationId) {
  std::erase_if(pending_, [&](const Pending& entry) { return entry.operationId == operationId; });
}

std::size_t NativeCaptureBuffer::contentByteCount() const {
  std::size_t total = waitingBytes();
  if (open_.empty()) return total;
  const std::size_t open = openRequestBytes(open_.back().occurredAt());
  // More than a batch may hold can never pass unnoticed.
  return total + (open > kRequestCap ? unmeasurableBytes : open);
}

std::size_t NativeCaptureBuffer::factCount() const {
  std::size_t count = open_.size();
  for (const Pending& entry : pending_) {
    if (entry.batch) count += entry.batch->facts().size();
  }
  return count;
}

}  // namespace kw
