#include "app/firstrun/NativeAboutQuestions.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

#include "support/documents/ClientData.h"
#include "support/documents/OnboardingOccupationQuestion.h"
#include "support/text/Text.h"

namespace kw {

namespace {

bool dropped(char32_t c) {
  if (c == 0x2028 || c == 0x2029) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

}  // namespace

std::string nativeCleanTypedText(std::string_view text, std::size_t maximum) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::nextScalar(text, i);
    if (!dropped(c)) text::appendUTF8(kept, c);
  }
  return text::truncated(kept, maximum);
}

std::optional<std::string> nativeLiveClean(std::string_view typed, std::size_t maximum) {
  std::string cleaned = nativeCleanTypedText(typed, maximum);
  if (cleaned == typed) return std::nullopt;
  return cleaned;
}

namespace NativeOccupationPresentation {
std::string sanitizedOther(std::string_view text) {
  const std::int64_t limit = ClientData::onboardingOccupation().otherMaxLength;
  return nativeCleanTypedText(text, static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
}
}  // namespace NativeOccupationPresentation

namespace NativeAddressPresentation {
std::string sanitized(std::string_view text) { return nativeCleanTypedText(text, maxLength); }
}  // namespace NativeAddressPresentation

NativeOccupationFlow::Layout NativeOccupationFlow::layout(const std::vector<Size>& items,
                                                          std::optional<double> width) const {
  const double limit = width.value_or(std::numeric_limits<double>::infinity());
  Layout result;
  double x = 0, y = 0, rowHeight = 0;
  for (const Size& item : items) {
    if (x > 0 && x + item.width > limit) {
      y += rowHeight + spacing;
      x = 0;
      rowHeight = 0;
    }
    result.frames.push_back({x, y, item.width, item.height});
    rowHeight = std::max(rowHeight, item.height);
    result.size.width = std::max(result.size.width, x + item.width);
    result.size.height = std::max(result.size.height, y + item.height);
    x += item.width + spacing;
  }
  return result;
}

}  // namespace kw
