#include "app/settings/NativeCalendarSettingsModel.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "support/text/Text.h"

namespace kw {

std::optional<NativeRGB> nativeCalendarColour(const std::optional<std::string>& hex) {
  if (!hex || text::characterCount(*hex) != 7) return std::nullopt;
  std::string_view digits = std::string_view(*hex).substr(text::prefixCharacters(*hex, 1).size());
  // One sign, as the integer parsers of the importer's side read it;
  // from_chars itself takes only "-".
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // The low bytes of the two's-complement value: "-00001" is white.
  const auto bits = static_cast<std::uint64_t>(value);
  const auto component = [&](int shift) { return static_cast<double>((bits >> shift) & 0xFF) / 255.0; };
  return NativeRGB{component(16), component(8), component(0)};
}

namespace NativeCalendarSettings {

State state(const NativeCalendarReading& calendar) {
  if (!calendar.enabled) return State::off;
  return calendar.calendars.empty() ? State::onWithoutCalendars : State::onWithCalendars;
}

}  // namespace NativeCalendarSettings

}  // namespace kw
