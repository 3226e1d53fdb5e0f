#include "app/chatpage/NativeRelationshipText.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "support/base/Numeric.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr std::pair<std::string_view, std::string_view> styleKeys[] = {
    {"cool-tsun", "relationshipStyle.cool-tsun"},
    {"boyish", "relationshipStyle.boyish"},
    {"amaenbo", "relationshipStyle.amaenbo"},
    {"inu-genki", "relationshipStyle.inu-genki"},
};

// Truncated toward zero; not finite counts as 0; clamped into the 64-bit range.
std::int64_t truncatedWhole(double value) {
  if (!std::isfinite(value)) return 0;
  return clampedInt64(std::trunc(value), std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max());
}

}  // namespace

std::string nativeRelationshipNumber(double value) {
  const std::int64_t whole = truncatedWhole(value);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(NativeLocalization::language(), status);
  if (U_FAILURE(status)) return std::to_string(whole);
  icu::number::FormattedNumber number = icu::number::NumberFormatter::withLocale(locale)
                                            .precision(icu::number::Precision::integer())
                                            .formatInt(whole, status);
  icu::UnicodeString text = number.toString(status);
  if (U_FAILURE(status)) return std::to_string(whole);
  std::string result;
  text.toUTF8String(result);
  return result;
}

std::string nativeBondStageLabel(std::string_view stage) {
  for (std::string_view known : {"panic", "distant", "familiar", "dependent", "tsundere"}) {
    if (stage == known) return L("bondStage." + std::string(stage));
  }
  return "";
}

std::string nativeRelationshipStyleID(const JSONValue& state) {
  if (const JSONValue* style = state.find("relationshipStyle"); style && style->isString()) return *style->string();
  const double x = state.number("relationshipStyleX", 0);
  const double y = state.number("relationshipStyleY", 0);
  // A coordinate that is not a number sits on neither side: it counts as 0.
  const bool left = x < 0;
  const bool below = y < 0;
  if (left) return below ? "amaenbo" : "cool-tsun";
  return below ? "inu-genki" : "boyish";
}

std::string nativeRelationshipStyleLabel(std::string_view id) {
  for (const auto& [style, key] : styleKeys) {
    if (id == style) return L(key);
  }
  return "";
}

std::array<double, 5> nativeBondBarFill(double bond) {
  const double b = static_cast<double>(truncatedWhole(bond));
  std::array<double, 5> fill{};
  for (std::size_t i = 0; i < fill.size(); ++i) {
    fill[i] = std::clamp((b - 20.0 * static_cast<double>(i)) / 20.0, 0.0, 1.0);
  }
  return fill;
}

}  // namespace kw
