#include "app/design/BrannockButtons.h"

#include <utility>

#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

BrannockActionLook BrannockActionStyle::look(const BrannockButtonState& state) const {
  namespace T = BrannockTheme;
  BrannockActionLook look;
  if (!state.enabled) {
    // Disabled wins over everything: no feedback, no ring, even with focus
    // or a destructive role.
    look.fill = T::disabledControl();
    look.feedback = BrannockColor::clear();
    look.border = T::border();
    look.ring = BrannockColor::clear();
    look.label = T::secondary();
    return look;
  }
  look.fill = prominent ? T::action() : T::surface();
  // Pressed wins over hovered: both are translucent ink over the fill.
  look.feedback = state.pressed ? T::pressed() : state.hovered ? T::hover() : BrannockColor::clear();
  look.border = prominent ? BrannockColor::clear() : T::controlBorder();
  look.ring = state.focused ? T::focusRing() : BrannockColor::clear();
  // The role comes before the variant: a destructive filled button has
  // destructive text on the action fill.
  look.label = state.destructive ? T::destructive() : prominent ? BrannockColor::white() : T::ink();
  return look;
}

BrannockActionMetrics BrannockActionStyle::metrics() const {
  BrannockActionMetrics metrics;
  if (size == BrannockControlSize::small) {
    metrics.labelFont = BrannockType::font(BrannockType::Token::label);
    metrics.sideMargin = BrannockSpace::m();
    metrics.minDrawnHeight = 28;
  } else {
    metrics.labelFont = BrannockType::font(BrannockType::Token::body);
    metrics.labelFont.weight = BrannockFontWeight::semibold;
    metrics.sideMargin = BrannockSpace::l();
    metrics.minDrawnHeight = 44;
  }
  metrics.minWidth = 44;
  metrics.minHitHeight = 44;
  metrics.cornerRadius = BrannockRadius::control();
  return metrics;
}

BrannockQuietLook BrannockQuietButtonStyle::look(const BrannockButtonState& state) {
  namespace T = BrannockTheme;
  if (!state.enabled) return {T::secondary(), BrannockColor::clear(), BrannockColor::clear(), 0.55};
  BrannockQuietLook look;
  look.foreground = state.destructive ? T::destructive() : T::ink();
  look.background = state.pressed ? T::pressed() : state.hovered ? T::hover() : BrannockColor::clear();
  look.ring = state.focused ? T::teal() : BrannockColor::clear();
  look.opacity = 1;
  return look;
}

BrannockQuietMetrics BrannockQuietButtonStyle::metrics() {
  return {BrannockSpace::s(), 44, 44, BrannockRadius::control(), 2};
}

std::string BrannockCopyButtonState::label(std::string_view title, std::string_view language) const {
  if (!copied_) return std::string(title);
  return NativeLocalization::text("已复制", language);
}

void BrannockCopyButtonState::setText(std::string text) {
  // Texts that read the same are the same text.
  if (text::canonicallyEqual(text, text_)) return;
  text_ = std::move(text);
  copied_ = false;
}

}  // namespace kw
