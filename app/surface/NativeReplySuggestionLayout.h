#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "character/render/NativePetGeometry.h"

namespace kw {

// Where the reply chips go: at most the first four suggestions, one chip
// each, stacked from the top, all as wide as the widest, inside a margin
// kept free for their shadows. Coordinates have the origin at the bottom
// left, y up. Suggestions that hold a line break, are too wide, or do not
// fit the height are left out; fewer than two left means no chips at all.
struct NativeReplySuggestionLayout {
  static constexpr double chipHeight = 44;
  static constexpr double widestChip = 300;
  static constexpr std::size_t mostChips = 4;

  // Width of a text in the chip font, in points.
  using Measure = std::function<double(std::string_view text)>;

  std::vector<std::size_t> accepted;  // indices into the given list, in chip order
  double columnWidth = 0;
  double columnHeight = 0;
  double viewWidth = 0;  // the column grown by the margin on every side
  double viewHeight = 0;
  std::vector<NativeRect> chips;  // one per accepted suggestion, in the view

  static double shadowMargin();
  static NativeReplySuggestionLayout make(const std::vector<std::string>& texts, double maximumWidth,
                                          double maximumHeight, const Measure& measure);
  // Whether a point lies on one of the first `revealed` chips, each a
  // capsule (corner radius half its height).
  bool containsChip(const NativePoint& point, std::size_t revealed) const;
};

// Whether a text holds a line break of any kind (LF, VT, FF, CR, NEL, LS, PS).
bool containsLineBreak(std::string_view utf8);
// Whether a point lies in a rectangle with rounded corners of this radius.
bool roundedRectContains(const NativeRect& rect, double radius, const NativePoint& point);

}  // namespace kw
