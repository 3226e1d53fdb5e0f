#include "app/surface/NativeReplySuggestionLayout.h"

#include <algorithm>
#include <cmath>

#include "app/design/BrannockTokens.h"

namespace kw {

bool containsLineBreak(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x0A && c <= 0x0D) return true;
    // U+0085 is C2 85; U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
      const auto last = static_cast<unsigned char>(s[i + 2]);
      if (last == 0xA8 || last == 0xA9) return true;
    }
  }
  return false;
}

bool roundedRectContains(const NativeRect& rect, double radius, const NativePoint& point) {
  if (point.x < rect.x || point.x > rect.x + rect.width || point.y < rect.y || point.y > rect.y + rect.height) {
    return false;
  }
  radius = std::min({radius, rect.width / 2, rect.height / 2});
  // Distance to the inner rectangle whose corners are the arcs' centres.
  const double nx = std::clamp(point.x, rect.x + radius, rect.x + rect.width - radius);
  const double ny = std::clamp(point.y, rect.y + radius, rect.y + rect.height - radius);
  const double dx = point.x - nx;
  const double dy = point.y - ny;
  return dx * dx + dy * dy <= radius * radius;
}

double NativeReplySuggestionLayout::shadowMargin() { return BrannockSpace::l(); }

NativeReplySuggestionLayout NativeReplySuggestionLayout::make(const std::vector<std::string>& texts,
                                                              double maximumWidth, double maximumHeight,
                                                              const Measure& measure) {
  NativeReplySuggestionLayout layout;
  const double gap = BrannockSpace::xs();
  std::vector<double> widths;
  for (std::size_t i = 0; i < texts.size() && i < mostChips; ++i) {
    if (containsLineBreak(texts[i])) continue;
    const double width = std::ceil(measure(texts[i])) + 2 * BrannockSpace::xl();
    if (width > std::min(widestChip, maximumWidth)) continue;
    const double k = static_cast<double>(layout.accepted.size());
    if ((k + 1) * chipHeight + k * gap > maximumHeight) break;
    layout.accepted.push_back(i);
    widths.push_back(width);
  }
  if (layout.accepted.size() < 2) return {};
  const double n = static_cast<double>(layout.accepted.size());
  layout.columnWidth = *std::max_element(widths.begin(), widths.end());
  layout.columnHeight = n * chipHeight + (n - 1) * gap;
  const double margin = shadowMargin();
  layout.viewWidth = layout.columnWidth + 2 * margin;
  layout.viewHeight = layout.columnHeight + 2 * margin;
  for (std::size_t i = 0; i < layout.accepted.size(); ++i) {
    const double y = margin + layout.columnHeight - chipHeight - static_cast<double>(i) * (chipHeight + gap);
    layout.chips.push_back({margin, y, layout.columnWidth, chipHeight});
  }
  return layout;
}

bool NativeReplySuggestionLayout::containsChip(const NativePoint& point, std::size_t revealed) const {
  const std::size_t count = std::min(revealed, chips.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (roundedRectContains(chips[i], chips[i].height / 2, point)) return true;
  }
  return false;
}

}  // namespace kw
