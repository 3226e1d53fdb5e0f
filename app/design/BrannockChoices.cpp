#include "app/design/BrannockChoices.h"

#include <charconv>
#include <system_error>

#include "app/design/NativeItemID.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

std::string brannockTextForm(const std::string& value) { return value; }

std::string brannockTextForm(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return {};
  std::string text(buffer, end);
  // A whole number still reads as a fraction ("1.0"), as the value is one.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

std::string brannockTextForm(std::int64_t value) { return std::to_string(value); }

std::string brannockTextForm(bool value) { return value ? "true" : "false"; }

BrannockPickerLook brannockPickerLook(bool enabled, bool hovered) {
  namespace T = BrannockTheme;
  return {enabled ? T::ink() : T::secondary(), T::secondary(),
          enabled && hovered ? T::hover() : BrannockColor::clear()};
}

std::vector<BrannockSegment> BrannockSegmentedControl::segments(std::string_view selection,
                                                                const std::vector<BrannockSegmentOption>& options,
                                                                std::string_view identifierPrefix) {
  namespace T = BrannockTheme;
  std::vector<BrannockSegment> segments;
  segments.reserve(options.size());
  for (const auto& option : options) {
    const bool selected = text::canonicallyEqual(option.id, selection);
    segments.push_back({option.id, option.title, nativeItemID(identifierPrefix, option.id), selected,
                        selected ? T::action() : T::secondary(), selected ? T::surface() : BrannockColor::clear()});
  }
  return segments;
}

BrannockStroke BrannockInputBorder::stroke(bool focused) {
  if (focused) return {BrannockTheme::focusRing(), 1.5};
  return {BrannockTheme::controlBorder(), 1};
}

std::string BrannockDisclosureStyle::accessibilityValue(bool expanded, std::string_view language) {
  return NativeLocalization::text(expanded ? "展开" : "收起", language);
}

}  // namespace kw
