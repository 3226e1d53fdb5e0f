#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "features/sensing/NativeCaptureFrame.h"
#include "features/sensing/NativeCapturePrivacy.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowSource.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The screenshots behind the device host's capture probes: one capture of
// the display under the pointer as a frame, taken on a worker
// under a time limit, with the screen permission and the privacy rules
// looked at before and after. Stopping fails the captures in flight and
// refuses every later one. Confined to the main executor; only the grab
// itself runs elsewhere.
class NativeScreenCapturer {
 public:
  // One whole capture with these privacy rules, blocking: the frame,
  // NativeCaptureSkipped, or a failure. Runs on a worker and may outlive
  // the capturer.
  using Grab = std::function<NativeCaptureFrame(const NativeCapturePrivacy&)>;

  struct Inputs {
    // Whether the screen may be captured now.
    std::function<bool()> permission;
    // The privacy rules now: the shipped ones and the user's own.
    std::function<NativeCapturePrivacy()> privacy;
    Grab grab;
    Executor* worker = nullptr;  // where grabs run; null: the shared pool
    double timeout = 20;         // seconds
  };

  NativeScreenCapturer(Executor& main, Inputs inputs);
  ~NativeScreenCapturer();
  NativeScreenCapturer(const NativeScreenCapturer&) = delete;
  NativeScreenCapturer& operator=(const NativeScreenCapturer&) = delete;

  // The frame. Throws kw::CancellationError (cancelled or stopped),
  // NativeCaptureSkipped ("privacy_changed" and the grab's own skips) or
  // kw::NativeError("device-unavailable", "capture_...").
  Task<NativeCaptureFrame> capture();
  void stop();
  bool stopped() const noexcept { return stopped_; }

  // The grab of this desktop: the screen and the window list the capture
  // reads, shared with the grabs still running. One grab at a time.
  static Grab systemGrab(std::shared_ptr<platform::ScreenCapture> screen,
                         std::shared_ptr<platform::WindowSource> windows, std::int32_t ownPID);

 private:
  using Result = NativeAsyncResult<NativeCaptureFrame>;

  Executor& main_;
  Inputs inputs_;
  bool stopped_ = false;
  std::uint64_t nextID_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Result>> pending_;
  Liveness alive_;
};

}  // namespace kw
