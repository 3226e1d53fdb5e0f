#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/design/BrannockTokens.h"
#include "character/render/NativePetGeometry.h"
#include "support/async/Executor.h"

namespace kw {
class JSONValue;

// The decisions of the character's container that need no window: when the
// hover controls and their caption show, where the capsule, caption and
// attention badge go, and what the texts say. Geometry is in the container's
// own coordinates with the origin at the bottom left and y up, the
// coordinates the character renderer reports its model frame and anchor in.
namespace NativePetContainerRules {

// Seconds the controls stay after the pointer left the character.
inline constexpr double hoverLinger = 0.18;
inline constexpr double capsuleHeight = 44;
inline constexpr double buttonSize = 44;
inline constexpr double badgeSize = 30;

// The voice input's state and whether the bubble is up.
struct Activity {
  bool recording = false;
  bool transcribing = false;
  bool voicePressed = false;
  bool speechVisible = false;
  bool voiceActive() const { return recording || transcribing || voicePressed; }
};

// The controls show while the voice input is active; otherwise only while
// no bubble is up and the pointer is inside or left at most `hoverLinger`
// seconds ago.
bool controlsShown(const Activity& activity, bool inside, double now, double lastHover);
// The caption needs shown controls and the pointer near the capsule (its
// frame grown by 5 points) or an active voice input.
bool captionShown(const Activity& activity, bool controlsShown, const NativeRect& capsule, const NativePoint& point);

// The capsule under the renderer's anchor, clamped inside the bounds.
NativeRect capsuleFrame(const NativePoint& anchor, const NativeRect& bounds);
// The three buttons inside the capsule, in the capsule's coordinates:
// microphone, typing, workspace.
NativeRect buttonFrame(int index);
// The one-line caption under the capsule.
NativeRect captionFrame(const NativeRect& capsule, const NativeRect& bounds);
// The badge near the upper right of the drawn character, its centre kept
// 18 points inside the bounds.
NativeRect badgeFrame(const NativeRect& modelFrame, const NativeRect& bounds);

bool contains(const NativeRect& rect, const NativePoint& point);
NativeRect grown(const NativeRect& rect, double by);

// The name of the configured voice hotkey as this desktop writes it on its
// keys and menus (Alt, Ctrl, Shift, Super, Caps Lock), or none: the edition
// must offer a global hotkey and the settings must switch it on.
std::optional<std::string> hotkeyLabel(const kw::JSONValue& settings, bool globalHotkey);
// The desktop's name of a hotkey setting's key, or none for a key it does
// not know.
std::optional<std::string> hotkeyKeyName(std::string_view key);

// The caption sits on whatever desktop lies behind the character: it is
// drawn on a backing of the bubble's fill, nearly opaque, so that its ink
// keeps its contrast on light, dark and mid-grey desktops alike.
inline constexpr double captionBackingOpacity = 0.94;
BrannockColor captionInk();
BrannockColor captionBacking();
// `top` over the opaque `bottom`, as the desktop blends them.
BrannockColor over(const BrannockColor& top, const BrannockColor& bottom);
// The contrast ratio of two opaque colours, 1 to 21 (relative luminance of
// sRGB, as the accessibility guidelines define it).
double contrastRatio(const BrannockColor& a, const BrannockColor& b);
// The caption's contrast on a desktop of the opaque colour `desktop`.
double captionContrast(const BrannockColor& desktop);

enum class Hovered { none, typing, workspace };
// The caption for the state and the hovered button, in `language`.
std::string caption(const Activity& activity, Hovered hovered, const std::optional<std::string>& hotkey,
                    std::string_view language);
// The microphone's icon name, or empty for none (the hotkey glyph shows).
std::string microphoneIcon(const Activity& activity, const std::optional<std::string>& hotkey);

// Texts chosen in code by the language (the others come from the catalog).
std::string typingLabel(std::string_view language);

}  // namespace NativePetContainerRules

// Turns raw presses on the character into taps, double taps and drags of
// its window. A single tap waits one double-click interval for a second
// click, on the executor's timer. Positions are screen points; the window
// origin moves by the pointer's offset once it went beyond 4 points.
class NativePetGestures {
 public:
  // Movement up to this many points between press and release is a tap.
  static constexpr double dragThreshold = 4;

  NativePetGestures(kw::Executor& executor, kw::Clock::Duration doubleClickInterval);
  ~NativePetGestures();
  NativePetGestures(const NativePetGestures&) = delete;
  NativePetGestures& operator=(const NativePetGestures&) = delete;

  std::function<void()> onTouchBegan;
  std::function<void()> onTap;
  std::function<void()> onDoubleTap;
  std::function<void()> onDragBegan;
  std::function<void()> onDragEnded;

  void setDoubleClickInterval(kw::Clock::Duration interval) { interval_ = interval; }

  // `windowOrigin` is absent without a window: the drags that follow are
  // ignored.
  void mouseDown(int clickCount, const NativePoint& screen, const std::optional<NativePoint>& windowOrigin);
  // The window's new origin, when the press became a drag.
  std::optional<NativePoint> mouseDragged(const NativePoint& screen);
  void mouseUp(int clickCount);

  bool dragging() const { return dragging_; }
  bool tapPending() const { return tapTimer_ != 0; }

 private:
  void cancelTap();

  kw::Executor& executor_;
  kw::Clock::Duration interval_;
  kw::Executor::TimerId tapTimer_ = 0;
  bool dragging_ = false;
  std::optional<NativePoint> dragStart_;
  std::optional<NativePoint> originalOrigin_;
};

}  // namespace kw
