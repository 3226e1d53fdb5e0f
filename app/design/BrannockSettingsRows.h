#pragma once

#include <string_view>

#include "app/design/BrannockButtons.h"
#include "app/design/BrannockTokens.h"

namespace kw {

// The settings panes' rows: a title with an optional detail line and a
// trailing control, and the switch row whose whole rectangle is one quiet
// button that flips the value. Texts are the caller's, shown verbatim.

struct BrannockSettingsRowLook {
  bool showsDetail = false;  // an empty detail adds no line and no spacing
  BrannockColor title;       // the switch row's title keeps ink when disabled
  BrannockColor detail;
  bool operator==(const BrannockSettingsRowLook&) const = default;
};

struct BrannockSettingsRow {
  static constexpr double minHeight = 44;
  static constexpr double minControlGap = 8;
  static BrannockSettingsRowLook look(std::string_view detail);
};

// The toggle style of the switch rows. The row takes the quiet button's
// look (hover and pressed fills, the ring around the whole row, opacity 0.55
// when disabled); the switch at its trailing edge only shows the value.
struct BrannockSwitchStyle {
  // The value after a click anywhere on the row: flipped, unless the row is
  // disabled, which ignores clicks.
  static bool clicked(bool isOn, bool enabled) { return enabled ? !isOn : isOn; }
  static BrannockQuietLook look(const BrannockButtonState& state) { return BrannockQuietButtonStyle::look(state); }
};

}  // namespace kw
