#include "tests/fakebackend/FakeReviews.h"

#include <stdexcept>

#include "support/calendar/Calendar.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

// Days since 1970-01-01 of a "yyyy-MM-dd" date (the proleptic Gregorian
// calendar), for the few comparisons of whole days this needs.
std::int64_t dayNumber(const std::string& day) {
  std::int64_t y = std::stoll(day.substr(0, 4));
  const std::int64_t m = std::stoll(day.substr(5, 2));
  const std::int64_t d = std::stoll(day.substr(8, 2));
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Monday on or before day number `n` (1970-01-01 was a Thursday).
std::int64_t mondayOf(std::int64_t n) {
  const std::int64_t sinceMonday = ((n + 3) % 7 + 7) % 7;
  return n - sinceMonday;
}

const JSONValue& pick(const JSONValue& list, std::int64_t index) {
  const JSONValue::Array& items = list.values();
  return items[static_cast<std::size_t>(index) % items.size()];
}

}  // namespace

void FakeReviews::load(const JSONValue& reviews, const JSONValue& options) {
  if (reviews.isNull()) return;
  const JSONValue* week = reviews.find("week");
  const JSONValue* day = reviews.find("day");
  if (!reviews.isObject() || !week || week->values().empty() || !day || day->values().empty() ||
      !reviews.find("emptyWeek") || !reviews.find("emptyDay")) {
    throw std::invalid_argument("reviews: needs \"week\" and \"day\" lists, \"emptyWeek\" and \"emptyDay\"");
  }
  reviews_ = reviews;
  weeks_ = static_cast<std::int64_t>(reviews.number("weeks", 1));
  currentWeekEmpty_ = options.flag("currentWeekEmpty", false);
}

std::optional<JSONValue> FakeReviews::document(const std::string& period, const std::string& day,
                                               const TemplateClock& clock) const {
  if (!isCalendarDay(day)) return std::nullopt;
  const std::string calendarToday = expandTemplates(JSONValue("{{day}}"), clock).text();
  // The day the user lives in begins at 04:00.
  const std::string logicalToday = expandTemplates(JSONValue("{{now-4h|date}}"), clock).text();
  const bool week = period == "week";
  const std::int64_t requested = dayNumber(day);
  const std::int64_t anchor = week ? mondayOf(requested) : requested;
  const std::int64_t weeksAgo = (mondayOf(dayNumber(logicalToday)) - mondayOf(requested)) / 7;
  const bool recent = weeksAgo >= 0 && weeksAgo < weeks_ && !(weeksAgo == 0 && currentWeekEmpty_);

  JSONValue chosen;
  if (week) {
    chosen = recent ? pick(*reviews_.find("week"), weeksAgo) : *reviews_.find("emptyWeek");
    if (weeksAgo == 0 && currentWeekEmpty_) {
      // Nothing recorded yet this week, but what is coming up still shows,
      // with the matters it names.
      const JSONValue& current = pick(*reviews_.find("week"), 0);
      if (JSONValue::Object* object = chosen.mutableObject()) {
        for (const char* name : {"upcoming", "matters"}) {
          if (const JSONValue* value = current.find(name)) (*object)[name] = *value;
        }
      }
    }
  } else {
    const std::int64_t daysAgo = dayNumber(logicalToday) - requested;
    chosen = recent && daysAgo >= 0 ? pick(*reviews_.find("day"), daysAgo) : *reviews_.find("emptyDay");
  }
  // The templates see the anchor day as "{{day}}": a clock at its noon.
  const std::int64_t offset = anchor - dayNumber(calendarToday);
  const std::string noon =
      "{{day" + std::string(offset >= 0 ? "+" : "") + std::to_string(offset) + "T12:00|ms}}";
  const TemplateClock anchored{static_cast<std::int64_t>(*expandTemplates(JSONValue(noon), clock).number()),
                               clock.timeZone};
  JSONValue document = expandTemplates(chosen, anchored);
  if (JSONValue::Object* object = document.mutableObject()) (*object)["period"] = JSONValue(week ? "week" : "day");
  return document;
}

std::optional<FakeAnswer> FakeReviews::answer(const FakeRequest& request, const TemplateClock& clock) const {
  if (!loaded() || request.method != "GET" || request.route != "v1/activity/review") return std::nullopt;
  const auto query = request.queryMap();
  const auto period = query.find("period");
  const auto day = query.find("day");
  if (period == query.end() || day == query.end()) return FakeAnswer::error(400, "invalid_review_query");
  std::optional<JSONValue> document = this->document(period->second, day->second, clock);
  if (!document) return FakeAnswer::error(400, "invalid_review_query");
  return FakeAnswer::domain(std::move(*document));
}

}  // namespace kw::fake
