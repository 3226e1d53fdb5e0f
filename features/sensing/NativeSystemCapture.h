#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "features/sensing/NativeCaptureFrame.h"
#include "features/sensing/NativeCapturePrivacy.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowSource.h"
#include "support/json/JSONValue.h"

// One screenshot of the display under the pointer with every window that
// must not be seen painted over before anything reads the pixels: the
// windows of excluded applications, private windows, this program's own,
// and their dialogs and group members.
struct NativeSystemCapture {
  // The windows painted over, and whether one of them belongs to another
  // program.
  struct MaskPlan {
    std::vector<kw::platform::WindowFacts> masked;  // bottom to top
    bool privacyExcluded = false;
  };
  static MaskPlan maskPlan(const std::vector<kw::platform::WindowFacts>& stack, const NativeCapturePrivacy& privacy,
                           std::int32_t ownPID);
  // Whether two plans cover the same pixels: the same windows, in the same
  // order, with the same rectangles and mapping.
  static bool sameMasks(const MaskPlan& a, const MaskPlan& b);

  // The frame, or NativeCaptureSkipped, or a kw::NativeError
  // ("device-unavailable") with a "capture_..." code. `afterFirstRead`
  // runs between the window read before the grab and the grab itself.
  static NativeCaptureFrame capture(kw::platform::ScreenCapture& screen, kw::platform::WindowSource& windows,
                               const NativeCapturePrivacy& privacy, std::int32_t ownPID,
                               const std::function<void()>& afterFirstRead = {});
};
