#include "features/devicehost/NativeScreenCapturer.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <utility>

#include "features/sensing/NativeCaptureSkipped.h"
#include "features/sensing/NativeSystemCapture.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/NativeError.h"
#include "support/documents/ClientData.h"

namespace kw {

namespace {

[[noreturn]] void unavailable(const char* code) { throw NativeError("device-unavailable", code); }

}  // namespace

NativeScreenCapturer::NativeScreenCapturer(Executor& main, Inputs inputs) : main_(main), inputs_(std::move(inputs)) {
  if (!inputs_.privacy) {
    inputs_.privacy = [] { return NativeCapturePrivacy({}, ClientData::capturePrivacy()); };
  }
}

NativeScreenCapturer::~NativeScreenCapturer() { stop(); }

void NativeScreenCapturer::stop() {
  stopped_ = true;
  // Each waiting capture resumes with the cancellation, later, on its own
  // executor; it finds its entry gone.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, result] : pending) result->finish(std::make_exception_ptr(CancellationError()));
}

Task<NativeCaptureFrame> NativeScreenCapturer::capture() {
  co_await checkCancellation();
  if (stopped_) throw CancellationError();
  if (!inputs_.permission || !inputs_.permission()) unavailable("capture_permission_denied");
  const NativeCapturePrivacy privacy = inputs_.privacy();

  auto result = std::make_shared<Result>();
  const std::uint64_t id = ++nextID_;
  pending_.emplace(id, result);
  const std::weak_ptr<Result> weak = result;
  if (inputs_.grab) {
    Executor& worker = inputs_.worker ? *inputs_.worker : ThreadPoolExecutor::shared();
    worker.post([grab = inputs_.grab, privacy, weak] {
      // A capture that ended before its turn (stopped, cancelled, timed
      // out) is not taken at all.
      const std::shared_ptr<Result> box = weak.lock();
      if (!box || box->finished()) return;
      try {
        box->finish(grab(privacy));
      } catch (...) {
        box->finish(std::current_exception());
      }
    });
  } else {
    result->finish(std::make_exception_ptr(NativeError("device-unavailable", "capture_no_screen")));
  }
  // A late screenshot after the time limit is dropped by the box.
  const auto limit = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(inputs_.timeout));
  const Executor::TimerId timer = main_.postAfter(limit, [weak] {
    if (const auto box = weak.lock()) {
      box->finish(std::make_exception_ptr(NativeError("device-unavailable", "capture_timeout")));
    }
  });

  const LivenessToken alive = alive_.token();
  Executor& main = main_;
  std::exception_ptr failure;
  NativeCaptureFrame frame;
  try {
    auto waiting = result->wait([] { return std::make_exception_ptr(CancellationError()); });
    frame = co_await waiting;
  } catch (...) {
    failure = std::current_exception();
  }
  main.cancelTimer(timer);
  if (!alive) throw CancellationError();
  pending_.erase(id);
  if (failure) std::rethrow_exception(failure);

  if (co_await isCancelled() || stopped_) throw CancellationError();
  // Title markers may change with every window; only a change of the
  // excluded applications makes what was painted over stale.
  if (inputs_.privacy().bundleIDs != privacy.bundleIDs) throw NativeCaptureSkipped("privacy_changed");
  if (!inputs_.permission()) unavailable("capture_permission_revoked");
  co_return frame;
}

NativeScreenCapturer::Grab NativeScreenCapturer::systemGrab(std::shared_ptr<platform::ScreenCapture> screen,
                                                            std::shared_ptr<platform::WindowSource> windows,
                                                            std::int32_t ownPID) {
  auto one = std::make_shared<std::mutex>();
  return [screen = std::move(screen), windows = std::move(windows), ownPID, one](const NativeCapturePrivacy& privacy) {
    const std::lock_guard lock(*one);
    return NativeSystemCapture::capture(*screen, *windows, privacy, ownPID);
  };
}

}  // namespace kw
