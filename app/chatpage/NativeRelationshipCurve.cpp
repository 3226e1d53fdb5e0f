#include "app/chatpage/NativeRelationshipCurve.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/chatpage/NativeRelationshipText.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr double inset = 4;
constexpr double secondsPerDay = 86400;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a day of the Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// A strict "yyyy-MM-dd" of a day that exists, as 00:00 UTC in seconds.
std::optional<double> dayStart(std::string_view day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
  int fields[3] = {0, 0, 0};
  const std::pair<std::size_t, std::size_t> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
  for (int f = 0; f < 3; ++f) {
    for (std::size_t i = spans[f].first; i < spans[f].first + spans[f].second; ++i) {
      if (day[i] < '0' || day[i] > '9') return std::nullopt;
      fields[f] = fields[f] * 10 + (day[i] - '0');
    }
  }
  const auto [year, month, dayOfMonth] = fields;
  if (year < 1 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > daysInMonth(year, month)) {
    return std::nullopt;
  }
  return static_cast<double>(daysFromCivil(year, month, dayOfMonth)) * secondsPerDay;
}

// Truncated toward zero, minus zero as zero; not finite as 0.
double truncatedBond(double value) {
  if (!std::isfinite(value)) return 0;
  return std::trunc(value) + 0.0;
}

// The "Md" formatter of the interface language in UTC, one per language
// and thread.
const icu::SimpleDateFormat* dayFormatter() {
  const std::string language = NativeLocalization::language();
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
  if (auto found = cache.find(language); found != cache.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(language, status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = generator->getBestPattern(u"Md", status);
  if (U_FAILURE(status)) return nullptr;
  auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  made->setTimeZone(*icu::TimeZone::getGMT());
  return cache.emplace(language, std::move(made)).first->second.get();
}

}  // namespace

std::vector<NativeRelationshipCurvePoint> nativeRelationshipCurvePoints(const JSONValue::Array& values) {
  std::vector<NativeRelationshipCurvePoint> points;
  points.reserve(values.size());
  for (const JSONValue& entry : values) {
    const JSONValue* day = entry.find("day");
    if (!day || !day->isString()) continue;
    const std::optional<double> date = dayStart(*day->string());
    if (!date) continue;
    NativeRelationshipCurvePoint point;
    point.day = *day->string();
    point.date = *date;
    point.bond = truncatedBond(entry.number("bond", 0));
    for (const JSONValue& stage : entry.list("crossedStages")) {
      if (const std::string* text = stage.string()) point.stages.push_back(*text);
    }
    points.push_back(std::move(point));
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const NativeRelationshipCurvePoint& a, const NativeRelationshipCurvePoint& b) {
                     return a.date < b.date;
                   });
  return points;
}

NativeRelationshipCurveGeometry nativeRelationshipCurveGeometry(const std::vector<NativeRelationshipCurvePoint>& points,
                                                                double width, double height) {
  NativeRelationshipCurveGeometry geometry;
  const double drawableWidth = std::max(width - 2 * inset, 1.0);
  const double drawableHeight = std::max(height - 2 * inset, 1.0);
  const double first = points.empty() ? 0 : points.front().date;
  const double last = points.empty() ? 0 : points.back().date;
  const double span = std::max(last - first, secondsPerDay);
  geometry.points.reserve(points.size());
  geometry.startsSubpath.reserve(points.size());
  for (const NativeRelationshipCurvePoint& point : points) {
    geometry.points.push_back({inset + drawableWidth * (point.date - first) / span,
                               inset + drawableHeight * (1 - point.bond / 100)});
    geometry.startsSubpath.push_back(point.day == points.front().day);
  }
  if (!geometry.points.empty()) geometry.dot = geometry.points.back();
  return geometry;
}

std::string nativeRelationshipCurveValue(const std::vector<NativeRelationshipCurvePoint>& points) {
  const icu::SimpleDateFormat* format = dayFormatter();
  const std::string relationship = L("关系");
  std::string value;
  for (const NativeRelationshipCurvePoint& point : points) {
    if (!value.empty()) value += "; ";
    if (format) {
      icu::UnicodeString day;
      format->format(point.date * 1000, day);
      day.toUTF8String(value);
    }
    value += " · " + relationship + " " + nativeRelationshipNumber(point.bond);
  }
  return value;
}

}  // namespace kw
