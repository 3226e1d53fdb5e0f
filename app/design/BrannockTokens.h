#pragma once

#include <string_view>

namespace kw {

// The design tokens the character surface draws with, read from the theme
// document compiled into the program (the light palette: the surface's
// panels force the light appearance). Lengths in points, opacities 0 to 1.
// The document is part of the build, so a missing colour is a defective
// build and stops the process like the document's own decoding does.

struct BrannockColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const BrannockColor&) const = default;
};

namespace BrannockTheme {
// The colour of one token name in the theme document.
BrannockColor named(std::string_view name);

inline BrannockColor paper() { return named("paper"); }
inline BrannockColor ink() { return named("ink"); }
inline BrannockColor secondary() { return named("secondary"); }
inline BrannockColor action() { return named("action"); }
inline BrannockColor border() { return named("border"); }
inline BrannockColor warning() { return named("warning"); }
inline BrannockColor teal() { return named("teal"); }
inline BrannockColor disabledControl() { return named("disabledControl"); }
inline BrannockColor controlBorder() { return named("controlBorder"); }
inline BrannockColor surface() { return named("surface"); }
inline BrannockColor pressed() { return named("pressed"); }
inline BrannockColor bubbleInk() { return named("bubbleInk"); }
inline BrannockColor bubbleAccent() { return named("bubbleAccent"); }
inline BrannockColor bubbleAside() { return named("bubbleAside"); }
inline BrannockColor bubbleFillTop() { return named("bubbleFillTop"); }
inline BrannockColor bubbleFillBottom() { return named("bubbleFillBottom"); }
inline BrannockColor bubbleBorder() { return named("bubbleBorder"); }
}  // namespace BrannockTheme

namespace BrannockSpace {
double xs();
double s();
double m();
double l();
double xl();
}  // namespace BrannockSpace

namespace BrannockRadius {
double control();
double floating();
}  // namespace BrannockRadius

namespace BrannockType {
double body();
double meta();
}  // namespace BrannockType

// The floating shadow under bubbles and panels.
struct BrannockShadow {
  BrannockColor color;
  double radius = 0;
  double y = 0;  // downward offset
  static BrannockShadow floating();
};

}  // namespace kw
