#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "backend/session/NativeCaptureFact.h"
#include "backend/session/ScreenCaptureBatch.h"

namespace kw {

// Collects capture facts as they are observed and cuts them into upload
// batches: at most 100 facts and about 512 KiB a batch, at most two sealed
// batches waiting and about 1 MiB held in all. A full buffer drops new facts
// rather than queueing them: the sampler must never grow without bound while
// the backend is away.
class NativeCaptureBuffer {
 public:
  // A sealed batch waiting for its receipt. `batch` is absent once expired:
  // the operation id stays until the backend settles it.
  struct Pending {
    std::string operationId;
    std::int64_t sealedAt = 0;
    std::optional<ScreenCaptureBatch> batch;
    // The batch's request size, measured when it was sealed: a sealed batch
    // never changes, and encoding it again at every append would cost more
    // than all the rest of a sampling step.
    std::size_t requestBytes = 0;
  };

  static constexpr std::size_t mostFacts = 100;
  static constexpr std::size_t mostPending = 2;
  // Room kept under the request cap for the transport's own framing.
  static constexpr std::size_t batchHeadroom = 32;
  static constexpr std::size_t mostContentBytes = 1'048'576;
  // What a waiting batch counts when it cannot be measured: more than one
  // batch may hold, so it can never pass unnoticed.
  static constexpr std::size_t unmeasurableBytes = 524'289;
  static constexpr std::int64_t expiryMilliseconds = 300'000;

  // NativeError "invalid_capture_policy" unless `generation` is non-empty and
  // the rotation is 15 or 30 minutes.
  NativeCaptureBuffer(std::string generation, std::int64_t rotationMilliseconds);

  // 15 or 30, else "invalid_capture_policy" and nothing changes.
  void setRotation(std::int64_t minutes);

  // Adds one fact at `now`; false when the buffer is full and the fact was
  // dropped. Batch failures ("invalid_capture_batch",
  // "capture_batch_too_large") pass on; a seal made before them stays.
  bool append(NativeCaptureFact fact, std::int64_t now);
  // Closes the open facts into a sealed batch; "capture_buffer_full" with two
  // batches waiting. A failure moves nothing.
  void seal(std::int64_t now);
  // Drops the content of batches sealed five minutes or more before `now`.
  void expire(std::int64_t now);
  // Removes the sealed entries of this operation.
  void confirm(const std::string& operationId);

  std::size_t contentByteCount() const;
  std::size_t factCount() const;

  const std::string& generation() const noexcept { return generation_; }
  std::int64_t rotationMilliseconds() const noexcept { return rotationMilliseconds_; }
  const std::vector<NativeCaptureFact>& open() const noexcept { return open_; }
  const std::string& operationId() const noexcept { return operationId_; }
  const std::string& sourceId() const noexcept { return sourceId_; }
  const std::vector<Pending>& pending() const noexcept { return pending_; }

 private:
  ScreenCaptureBatch batch(std::vector<NativeCaptureFact> facts, std::int64_t endAt) const;
  // The request size of the open facts plus `extra` (when given) as one
  // batch ending at `endAt`, from the facts' encodings kept as they came in.
  std::size_t openRequestBytes(std::int64_t endAt, const NativeCaptureFact* extra = nullptr,
                               std::size_t extraBytes = 0) const;
  // Checks `fact` against the batch rules as the next open fact at `now`:
  // BackendFailure "invalid_capture_batch" as the whole batch would fail.
  void checkJoins(const NativeCaptureFact& fact, std::int64_t now) const;
  std::size_t waitingBytes() const;
  void clearOpen();

  std::string generation_;
  std::int64_t rotationMilliseconds_;
  std::vector<NativeCaptureFact> open_;
  // The open facts' encoded lengths added up: measuring a growing batch by
  // encoding it again at every append made the append cost more than all the
  // rest of a sampling step.
  std::size_t openFactBytesTotal_ = 0;
  // The open facts' earliest and latest times and their source ids, kept
  // for the same reason: a new fact is checked against them alone.
  std::int64_t openEarliest_ = 0;
  std::int64_t openLatest_ = 0;
  std::unordered_set<std::string> openSourceIds_;
  std::string operationId_;
  std::string sourceId_;
  std::vector<Pending> pending_;
};

}  // namespace kw
