#include "app/design/BrannockTokens.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/documents/ClientData.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, BrannockTheme::tokenCount> colorKeys = {
    "paper",           "surface",   "ink",         "secondary",    "teal",      "action",        "controlBorder",
    "disabledControl", "border",    "warning",     "destructive",  "inset",     "hover",         "pressed",
    "selected",        "tint",      "highlight",   "focusRing",    "attention", "bubbleFillTop", "bubbleFillBottom",
    "bubbleBorder",    "bubbleInk", "bubbleAside", "bubbleAccent",
};

const ClientTheme& theme() { return ClientData::theme(); }

[[noreturn]] void stop(const std::string& why) {
  std::fprintf(stderr, "client-data/theme.json: %s\n", why.c_str());
  std::abort();
}

// Numbers 0 to 2 are red, green and blue, number 3 the opacity; numbers past
// the fourth are not read.
BrannockColor colorOf(const std::vector<double>& components, std::string_view name) {
  if (components.size() < 4) stop("colour \"" + std::string(name) + "\" needs four numbers");
  return {components[0], components[1], components[2], components[3]};
}

BrannockColor lightColor(const ClientTheme& document, std::string_view name) {
  const auto& light = document.colors.light;
  auto found = light.find(std::string(name));
  if (found == light.end()) stop("no colour \"" + std::string(name) + "\"");
  return colorOf(found->second, name);
}

}  // namespace

namespace BrannockTheme {

std::string_view key(Token token) { return colorKeys[static_cast<std::size_t>(token)]; }

BrannockColor color(Token token) { return BrannockTokenValues::embedded().colors[static_cast<std::size_t>(token)]; }

BrannockColor named(std::string_view name) { return lightColor(theme(), name); }

}  // namespace BrannockTheme

namespace BrannockType {

BrannockFont font(Token token) { return BrannockTokenValues::embedded().fonts[static_cast<std::size_t>(token)]; }

RoleStyle role(Role role) {
  switch (role) {
    case Role::title:
      return {font(Token::title), BrannockTheme::ink()};
    case Role::heading:
      return {font(Token::heading), BrannockTheme::ink()};
    case Role::body:
      return {font(Token::body), BrannockTheme::ink()};
    case Role::label:
      return {font(Token::label), BrannockTheme::secondary()};
    case Role::meta:
      return {font(Token::meta), BrannockTheme::secondary()};
  }
  return {font(Token::body), BrannockTheme::ink()};
}

std::string family(std::string_view language) {
  if (language == "zh-CN") return "Noto Sans CJK SC";
  if (language == "ja-JP") return "Noto Sans CJK JP";
  return "Noto Sans";
}

double title() { return font(Token::title).size; }
double figure() { return font(Token::figure).size; }
double heading() { return font(Token::heading).size; }
double body() { return font(Token::body).size; }
double label() { return font(Token::label).size; }
double meta() { return font(Token::meta).size; }
double brannockName() { return font(Token::brannockName).size; }

}  // namespace BrannockType

namespace {
const BrannockTokenValues& tokens() { return BrannockTokenValues::embedded(); }
}  // namespace

double BrannockSpace::xs() { return tokens().xs; }
double BrannockSpace::s() { return tokens().s; }
double BrannockSpace::m() { return tokens().m; }
double BrannockSpace::l() { return tokens().l; }
double BrannockSpace::xl() { return tokens().xl; }
double BrannockSpace::page() { return tokens().page; }
double BrannockSpace::toolbarTop() { return tokens().toolbarTop; }

double BrannockRadius::control() { return tokens().control; }
double BrannockRadius::container() { return tokens().container; }
double BrannockRadius::floating() { return tokens().floating; }

BrannockShadow BrannockShadow::floating() { return tokens().shadow; }

BrannockTokenValues BrannockTokenValues::read(const ClientTheme& document) {
  BrannockTokenValues values;
  for (std::size_t i = 0; i < colorKeys.size(); ++i) values.colors[i] = lightColor(document, colorKeys[i]);
  const auto& sizes = document.fontSizes;
  using W = BrannockFontWeight;
  values.fonts = {
      BrannockFont{sizes.title, W::semibold, false, false},       BrannockFont{sizes.figure, W::semibold, true, false},
      BrannockFont{sizes.heading, W::semibold, false, false},     BrannockFont{sizes.body, W::regular, false, false},
      BrannockFont{sizes.label, W::semibold, false, false},       BrannockFont{sizes.meta, W::regular, false, false},
      BrannockFont{sizes.brannockName, W::semibold, false, true},
  };
  const auto& spacing = document.spacing;
  values.xs = spacing.xs;
  values.s = spacing.s;
  values.m = spacing.m;
  values.l = spacing.l;
  values.xl = spacing.xl;
  values.page = spacing.page;
  values.toolbarTop = spacing.toolbarTop;
  values.control = document.radii.control;
  values.container = document.radii.container;
  values.floating = document.radii.floating;
  const auto& shadow = document.shadow.floating;
  values.shadow = {colorOf(shadow.color, "shadow.floating.color"), shadow.radius, shadow.y};
  return values;
}

const BrannockTokenValues& BrannockTokenValues::embedded() {
  static const BrannockTokenValues values = read(theme());
  return values;
}

std::vector<std::string> brannockThemeDefects(const ClientTheme& document) {
  std::vector<std::string> defects;
  for (std::string_view name : colorKeys) {
    auto found = document.colors.light.find(std::string(name));
    if (found == document.colors.light.end()) {
      defects.push_back("no colour \"" + std::string(name) + "\"");
    } else if (found->second.size() < 4) {
      defects.push_back("colour \"" + std::string(name) + "\" needs four numbers");
    }
  }
  if (document.shadow.floating.color.size() < 4) defects.push_back("shadow.floating.color needs four numbers");
  if (document.motion.curve.size() < 4) defects.push_back("motion.curve needs four numbers");
  return defects;
}

}  // namespace kw
