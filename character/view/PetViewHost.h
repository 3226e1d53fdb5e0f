#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

#include "character/render/KWRig.h"
#include "character/render/NativePetGeometry.h"
#include "character/render/PetPresentation.h"

namespace kw {

// What the character view takes from the platform: the window system's
// geometry and pointer, the user's settings, the logs, and the window its
// frames are presented in. The windowing layer implements it for the view
// it shows the character in; tests implement it with plain values.
//
// Every point and rectangle here uses the character engine's convention:
// view points with the origin at the bottom left of the view, and screen
// points with the origin at the bottom left of the primary screen, y up.
// The implementation converts from its own coordinates. Called on the main
// thread only.
class PetViewHost {
 public:
  virtual ~PetViewHost() = default;

  // The surface the application places in the character panel; none
  // without a display.
  virtual PetPresentation* view() = 0;
  // Places the view in its superview; `frame` is in the superview's
  // coordinates.
  virtual void setViewFrame(const NativeRect& frame) = 0;
  // The view's bounds: origin (0, 0) and its size in points.
  virtual NativeRect bounds() const = 0;
  // Backing pixels per point: of the view's window, else of the main
  // screen, else 1.
  virtual double backingScale() const = 0;

  // Whether the view is in a window. Without one there are no window or
  // screen coordinates.
  virtual bool hasWindow() const = 0;
  // The pointer's current position on the screen.
  virtual NativePoint pointerLocation() const = 0;
  // Screen point -> view point and back, through the view's window; none
  // without a window.
  virtual std::optional<NativePoint> viewPoint(const NativePoint& screen) const = 0;
  virtual std::optional<NativePoint> screenPoint(const NativePoint& view) const = 0;
  // The origin (bottom left corner) of the window's frame on the screen.
  virtual std::optional<NativePoint> windowOrigin() const = 0;
  // The visible frame (without panels and docks) of the screen the window
  // is on.
  virtual std::optional<NativeRect> visibleScreenFrame() const = 0;
  // Whether a child window of the view's window is visible (a bubble, a
  // menu): the eyes then leave the pointer alone.
  virtual bool childWindowVisible() const = 0;
  // Calls `observer` after every move of the view's window until replaced;
  // an empty function stops the notifications.
  virtual void observeWindowMoves(std::function<void()> observer) = 0;

  // The system's reduce-motion setting.
  virtual bool reduceMotion() const = 0;
  // The hour of the user's local time, 0 to 23.
  virtual int localHour() const = 0;

  // One line for the system log.
  virtual void systemLog(std::string_view line) = 0;
  // A failure for the runtime log and, when `report`, for crash reporting.
  virtual void recordFailure(std::string_view event, const std::exception_ptr& error, std::string_view stage,
                             std::string_view level, bool report) = 0;

  // A finished frame for the window: premultiplied BGRA, top row first,
  // `stride` bytes per row, valid during the call only. Only the pixels in
  // `changed` may differ from the frame presented before it (the whole
  // frame for the first one and after a resize; empty when none do).
  virtual void present(const std::uint8_t* pixels, int width, int height, int stride, const KWRigRect& changed) = 0;
};

}  // namespace kw
