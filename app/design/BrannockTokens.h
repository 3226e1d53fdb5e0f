#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

struct ClientTheme;

// The design tokens every window and the character surface draw with, read
// from the theme document compiled into the program. Only the light palette
// is read: the windows keep the light appearance whatever the desktop's.
// Lengths in points (logical pixels), opacities 0 to 1. Each token is read
// once, on first use, and kept for the life of the process; safe from any
// thread.
//
// The document is part of the build, so a missing name or a colour without
// four numbers is a defective build and stops the process on the first read
// of the affected token, as the document's own decoding does. The tests
// check the embedded document with brannockThemeDefects, so a shipped build
// never reaches that stop.

struct BrannockColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const BrannockColor&) const = default;

  // Fully transparent: the "no colour" of fills, borders and rings.
  static constexpr BrannockColor clear() { return {0, 0, 0, 0}; }
  // The system's pure white, the label of a filled action button.
  static constexpr BrannockColor white() { return {1, 1, 1, 1}; }
  bool isClear() const { return alpha == 0; }
};

namespace BrannockTheme {

// The 25 colour tokens, in the order of their table.
enum class Token {
  paper,
  surface,
  ink,
  secondary,
  teal,
  action,
  controlBorder,
  disabledControl,
  border,
  warning,
  destructive,
  inset,
  hover,
  pressed,
  selected,
  tint,
  highlight,
  focusRing,
  attention,
  bubbleFillTop,
  bubbleFillBottom,
  bubbleBorder,
  bubbleInk,
  bubbleAside,
  bubbleAccent,
};
inline constexpr int tokenCount = 25;

// The palette key of a token ("paper", "controlBorder", ...).
std::string_view key(Token token);
// The colour of a token, read once.
BrannockColor color(Token token);
// The colour of any palette key, read on each call; stops the process for a
// name the palette lacks.
BrannockColor named(std::string_view name);

inline BrannockColor paper() { return color(Token::paper); }
inline BrannockColor surface() { return color(Token::surface); }
inline BrannockColor ink() { return color(Token::ink); }
inline BrannockColor secondary() { return color(Token::secondary); }
inline BrannockColor teal() { return color(Token::teal); }
inline BrannockColor action() { return color(Token::action); }
inline BrannockColor controlBorder() { return color(Token::controlBorder); }
inline BrannockColor disabledControl() { return color(Token::disabledControl); }
inline BrannockColor border() { return color(Token::border); }
inline BrannockColor warning() { return color(Token::warning); }
inline BrannockColor destructive() { return color(Token::destructive); }
inline BrannockColor inset() { return color(Token::inset); }
inline BrannockColor hover() { return color(Token::hover); }
inline BrannockColor pressed() { return color(Token::pressed); }
inline BrannockColor selected() { return color(Token::selected); }
inline BrannockColor tint() { return color(Token::tint); }
inline BrannockColor highlight() { return color(Token::highlight); }
inline BrannockColor focusRing() { return color(Token::focusRing); }
inline BrannockColor attention() { return color(Token::attention); }
inline BrannockColor bubbleFillTop() { return color(Token::bubbleFillTop); }
inline BrannockColor bubbleFillBottom() { return color(Token::bubbleFillBottom); }
inline BrannockColor bubbleBorder() { return color(Token::bubbleBorder); }
inline BrannockColor bubbleInk() { return color(Token::bubbleInk); }
inline BrannockColor bubbleAside() { return color(Token::bubbleAside); }
inline BrannockColor bubbleAccent() { return color(Token::bubbleAccent); }

}  // namespace BrannockTheme

enum class BrannockFontWeight { regular, semibold };

// A font token as the views build it: Noto Sans (Noto Sans CJK for Chinese
// and Japanese, see BrannockType::family) at `size` points. Noto's default
// figures are tabular, which gives `monospacedDigits` without a font
// feature. No rounded family ships, so a `rounded` font is drawn in the
// same family at its weight.
struct BrannockFont {
  double size = 0;
  BrannockFontWeight weight = BrannockFontWeight::regular;
  bool monospacedDigits = false;
  bool rounded = false;
  bool operator==(const BrannockFont&) const = default;
};

namespace BrannockType {

// The seven font tokens.
enum class Token { title, figure, heading, body, label, meta, brannockName };
// The text roles, each a font token and a colour token.
enum class Role { title, heading, body, label, meta };

struct RoleStyle {
  BrannockFont font;
  BrannockColor color;
  bool operator==(const RoleStyle&) const = default;
};

BrannockFont font(Token token);
RoleStyle role(Role role);

// The family that draws an interface language: "Noto Sans CJK SC" for
// zh-CN, "Noto Sans CJK JP" for ja-JP, "Noto Sans" otherwise.
std::string family(std::string_view language);

// Sizes in points of each font token.
double title();
double figure();
double heading();
double body();
double label();
double meta();
double brannockName();

}  // namespace BrannockType

namespace BrannockSpace {
double xs();
double s();
double m();
double l();
double xl();
double page();
double toolbarTop();
}  // namespace BrannockSpace

namespace BrannockRadius {
double control();
double container();
double floating();
}  // namespace BrannockRadius

// The floating shadow under bubbles, panels and sheets: its colour, blur
// radius and downward offset (no horizontal offset).
struct BrannockShadow {
  BrannockColor color;
  double radius = 0;
  double y = 0;
  bool operator==(const BrannockShadow&) const = default;
  static BrannockShadow floating();
};

// Every token's value as one record, read from a theme document.
struct BrannockTokenValues {
  std::array<BrannockColor, BrannockTheme::tokenCount> colors{};
  std::array<BrannockFont, 7> fonts{};  // in the order of BrannockType::Token
  double xs = 0, s = 0, m = 0, l = 0, xl = 0, page = 0, toolbarTop = 0;
  double control = 0, container = 0, floating = 0;
  BrannockShadow shadow;
  bool operator==(const BrannockTokenValues&) const = default;

  // Stops the process on a defect of `theme` (see brannockThemeDefects).
  static BrannockTokenValues read(const ClientTheme& theme);
  // The values of the embedded document, read once; what the accessors
  // above give.
  static const BrannockTokenValues& embedded();
};

// What in `theme` would stop a token read or the motion presets: a colour
// token missing from the light palette or without four numbers, a shadow
// colour without four numbers, a motion curve with fewer than four numbers.
// Empty for a sound document.
std::vector<std::string> brannockThemeDefects(const ClientTheme& theme);

}  // namespace kw
