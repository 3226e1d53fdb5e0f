#pragma once

#include <string>
#include <string_view>

#include "app/design/BrannockTokens.h"

namespace kw {

// The two button styles of the windows and the copy button that uses the
// quieter one. Each drawing of a button reads its look from here; the views
// only lay it out. Sizes in points.

enum class BrannockControlSize { regular, small };

// What a button's place in the window gives a style for one drawing.
struct BrannockButtonState {
  bool enabled = true;  // false under any disabled ancestor too
  bool pressed = false;
  bool hovered = false;      // the style's own hover flag
  bool focused = false;      // keyboard focus
  bool destructive = false;  // the only role the styles tell apart
};

// A rounded control's colours, from the back to the front: fill, a feedback
// layer over it, the 1-point border and the 2-point focus ring (both drawn
// inside the outline), and the label. A clear colour draws nothing.
struct BrannockActionLook {
  BrannockColor fill;
  BrannockColor feedback;
  BrannockColor border;
  BrannockColor ring;
  BrannockColor label;
  bool operator==(const BrannockActionLook&) const = default;
};

struct BrannockActionMetrics {
  BrannockFont labelFont;
  double sideMargin = 0;  // leading and trailing, none above or below
  double minWidth = 44;
  double minDrawnHeight = 44;  // the drawn shape
  double minHitHeight = 44;    // the band that takes clicks and hover, shape centred in it
  double cornerRadius = 0;
  double borderWidth = 1;
  double ringWidth = 2;
  bool operator==(const BrannockActionMetrics&) const = default;
};

// The text buttons that start actions on the pages: filled (`prominent`) or
// outlined, in two sizes. State changes switch colours at once.
struct BrannockActionStyle {
  bool prominent = false;
  BrannockControlSize size = BrannockControlSize::regular;

  BrannockActionLook look(const BrannockButtonState& state) const;
  BrannockActionMetrics metrics() const;
  // The hover flag when the pointer enters or leaves the hit band: a
  // disabled button never becomes hovered.
  static bool hovered(bool pointerInside, bool enabled) { return pointerInside && enabled; }
};

struct BrannockQuietLook {
  BrannockColor foreground;
  BrannockColor background;
  BrannockColor ring;  // 2 points inside the outline
  double opacity = 1;  // of the whole button
  bool operator==(const BrannockQuietLook&) const = default;
};

struct BrannockQuietMetrics {
  double sideMargin = 0;
  double minWidth = 44;
  double minHeight = 44;
  double cornerRadius = 0;
  double ringWidth = 2;
  bool operator==(const BrannockQuietMetrics&) const = default;
};

// The borderless style of the secondary actions: only its label at rest, a
// faint fill on hover, a stronger one while pressed.
struct BrannockQuietButtonStyle {
  static BrannockQuietLook look(const BrannockButtonState& state);
  static BrannockQuietMetrics metrics();
};

// The hover flag of a quiet button (and of the rows drawn with it). It
// follows the pointer while the button is enabled, and is dropped when the
// pointer leaves, when the button disappears and when its window stops being
// the active one, so a hover fill never outlives what caused it.
class BrannockQuietHover {
 public:
  bool hovered() const { return hovered_; }
  // Continuous tracking while the pointer is over the button.
  void pointerOver(bool enabled) { hovered_ = enabled; }
  void pointerLeft() { hovered_ = false; }
  void disappeared() { hovered_ = false; }
  // A change of the window's active state; becoming active keeps the flag.
  void windowActiveChanged(bool active) {
    if (!active) hovered_ = false;
  }

 private:
  bool hovered_ = false;
};

// The copy button's state: whether the last press put `text` on the
// clipboard. A new text starts again from "not copied"; there is no timer.
class BrannockCopyButtonState {
 public:
  explicit BrannockCopyButtonState(std::string text = {}) : text_(std::move(text)) {}

  bool copied() const { return copied_; }
  const std::string& text() const { return text_; }

  // The label: `title` as given while nothing is copied, else the catalog's
  // "已复制" in `language`.
  std::string label(std::string_view title, std::string_view language) const;
  // A press wrote `text`; `succeeded` is whether the clipboard took it.
  void pressed(bool succeeded) { copied_ = succeeded; }
  // The text to copy changed; the same text again is no change.
  void setText(std::string text);

 private:
  std::string text_;
  bool copied_ = false;
};

}  // namespace kw
