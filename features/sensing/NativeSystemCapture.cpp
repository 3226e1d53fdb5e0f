#include "features/sensing/NativeSystemCapture.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "features/sensing/NativeCaptureSkipped.h"
#include "features/sensing/NativeScreenCaptureKit.h"
#include "support/base/NativeError.h"

using kw::platform::WindowFacts;

NativeSystemCapture::MaskPlan NativeSystemCapture::maskPlan(const std::vector<WindowFacts>& stack,
                                                            const NativeCapturePrivacy& privacy,
                                                            std::int32_t ownPID) {
  // Windows that are hidden themselves, by their frame or client id.
  std::set<std::uint32_t> privateIDs;
  std::set<std::uint32_t> otherProgramIDs;
  for (const WindowFacts& window : stack) {
    const bool ours = window.ownerPID && *window.ownerPID == ownPID;
    if (ours || privacy.isPrivacyWindow(window)) {
      privateIDs.insert({window.id, window.client});
      if (!ours) otherProgramIDs.insert({window.id, window.client});
    }
  }
  const auto inSet = [](const std::set<std::uint32_t>& ids, const WindowFacts& window) {
    return ids.contains(window.id) || ids.contains(window.client) ||
           (window.transientFor && ids.contains(*window.transientFor)) ||
           (window.clientLeader && ids.contains(*window.clientLeader));
  };
  MaskPlan plan;
  for (const WindowFacts& window : stack) {
    if (!inSet(privateIDs, window)) continue;
    plan.masked.push_back(window);
    const bool ours = window.ownerPID && *window.ownerPID == ownPID;
    if (!ours && inSet(otherProgramIDs, window) && window.mapState == WindowFacts::MapState::viewable) {
      plan.privacyExcluded = true;
    }
  }
  return plan;
}

bool NativeSystemCapture::sameMasks(const MaskPlan& a, const MaskPlan& b) {
  return std::equal(a.masked.begin(), a.masked.end(), b.masked.begin(), b.masked.end(),
                    [](const WindowFacts& x, const WindowFacts& y) {
                      return x.id == y.id && x.frame == y.frame && x.mapState == y.mapState;
                    });
}

namespace {

// One flat grey over the window's whole frame, title bar and border
// included, clipped to the display.
void paintOver(kw::platform::ScreenPixels& pixels, const kw::platform::ScreenRect& display,
               const kw::platform::ScreenRect& frame) {
  const auto left = static_cast<std::int64_t>(std::max(frame.x - display.x, 0.0));
  const auto top = static_cast<std::int64_t>(std::max(frame.y - display.y, 0.0));
  const auto right =
      std::min(static_cast<std::int64_t>(frame.x + frame.width - display.x), pixels.width());
  const auto bottom =
      std::min(static_cast<std::int64_t>(frame.y + frame.height - display.y), pixels.height());
  if (left >= right || top >= bottom) return;
  for (std::int64_t y = top; y < bottom; ++y) {
    std::uint8_t* row = pixels.data() + y * pixels.stride() + left * 4;
    std::memset(row, 0x80, static_cast<std::size_t>((right - left) * 4));
  }
}

}  // namespace

NativeCaptureFrame NativeSystemCapture::capture(kw::platform::ScreenCapture& screen, kw::platform::WindowSource& windows,
                                           const NativeCapturePrivacy& privacy, std::int32_t ownPID,
                                           const std::function<void()>& afterFirstRead) {
  const std::optional<kw::platform::ScreenRequest> request = screen.currentRequest();
  if (!request) throw kw::NativeError("device-unavailable", "capture_no_screen");
  if (request->bounds.width <= 0 || request->bounds.height <= 0) {
    throw kw::NativeError("device-unavailable", "capture_empty_bounds");
  }

  kw::platform::WindowSnapshot before{windows.stackingOrder(), windows.activeWindow()};
  if (auto reason = NativeCapturePrivacy::foregroundReason(privacy, before.active, before.stack)) {
    throw NativeCaptureSkipped(*reason);
  }
  const MaskPlan planBefore = maskPlan(before.stack, privacy, ownPID);
  if (afterFirstRead) afterFirstRead();

  // While the server is held nothing can map, move or restack a window:
  // the second read and the pixels describe the same screen.
  kw::platform::WindowSnapshot during;
  std::unique_ptr<kw::platform::ScreenPixels> pixels;
  try {
    pixels = screen.grab(*request, [&] { during = {windows.stackingOrder(), windows.activeWindow()}; });
  } catch (const kw::platform::ScreenCaptureError& error) {
    throw kw::NativeError("device-unavailable", error.code);
  }
  const MaskPlan plan = maskPlan(during.stack, privacy, ownPID);
  // What changed among the hidden windows since the first read may have
  // been drawn by a compositor that is a frame late: not this sample.
  if (!sameMasks(planBefore, plan)) throw NativeCaptureSkipped("privacy_changed");
  for (const WindowFacts& window : plan.masked) {
    if (window.mapState != WindowFacts::MapState::unmapped) paintOver(*pixels, request->bounds, window.frame);
  }
  if (auto reason = NativeCapturePrivacy::foregroundReason(privacy, during.active, during.stack)) {
    throw NativeCaptureSkipped(*reason);
  }
  const NativeImageView view{pixels->data(), pixels->width(), pixels->height(), pixels->stride(),
                             pixels->blueFirst()};
  NativeCaptureFrame frame;
  // The pixels the PNG is made of are kept beside it.
  const auto keepAndWrite = [&frame](const NativeImageView& shown) {
    frame.pixels = std::make_shared<const NativeImage>(nativeScaled(shown, shown.width, shown.height));
    return nativePNG(shown);
  };
  frame.description = NativeScreenCaptureKit::encode(view, request->bounds, {request->cursorX, request->cursorY},
                                                     request->displayID, plan.privacyExcluded, keepAndWrite);
  for (const WindowFacts& window : plan.masked) {
    const bool ours = window.ownerPID && *window.ownerPID == ownPID;
    if (!ours || window.mapState == WindowFacts::MapState::unmapped) continue;
    if (auto area = NativeScreenCaptureKit::imageRect(frame.description, window.frame)) {
      frame.ownWindows.push_back(*area);
    }
  }
  return frame;
}
