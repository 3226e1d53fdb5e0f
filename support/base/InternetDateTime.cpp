#include "support/base/InternetDateTime.h"

#include <chrono>
#include <cstddef>

namespace kw {

namespace {

// Reads exactly `count` digits at `i`.
bool digits(std::string_view text, std::size_t& i, std::size_t count, int& value) {
  if (i + count > text.size()) return false;
  value = 0;
  for (std::size_t end = i + count; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool literal(std::string_view text, std::size_t& i, char c) {
  if (i >= text.size() || text[i] != c) return false;
  ++i;
  return true;
}

}  // namespace

std::optional<double> parseInternetDateTime(std::string_view text, bool fractionalSeconds) {
  std::size_t i = 0;
  int year, month, day, hour, minute, second;
  if (!digits(text, i, 4, year) || !literal(text, i, '-') || !digits(text, i, 2, month) || !literal(text, i, '-') ||
      !digits(text, i, 2, day) || !literal(text, i, 'T') || !digits(text, i, 2, hour) || !literal(text, i, ':') ||
      !digits(text, i, 2, minute) || !literal(text, i, ':') || !digits(text, i, 2, second)) {
    return std::nullopt;
  }
  double fraction = 0;
  if (fractionalSeconds) {
    if (!literal(text, i, '.')) return std::nullopt;
    double scale = 0.1;
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      fraction += (text[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == first) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (literal(text, i, 'Z')) {
    offsetMinutes = 0;
  } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    const int sign = text[i] == '+' ? 1 : -1;
    ++i;
    int offsetHours, offsetRest;
    if (!digits(text, i, 2, offsetHours) || !literal(text, i, ':') || !digits(text, i, 2, offsetRest)) {
      return std::nullopt;
    }
    if (offsetHours > 23 || offsetRest > 59) return std::nullopt;
    offsetMinutes = sign * (offsetHours * 60 + offsetRest);
  } else {
    return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;

  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const auto dayStart = sys_days(date).time_since_epoch();
  const double seconds = static_cast<double>(duration_cast<std::chrono::seconds>(dayStart).count()) + hour * 3600.0 +
                         minute * 60.0 + second - offsetMinutes * 60.0;
  return seconds + fraction;
}

}  // namespace kw
