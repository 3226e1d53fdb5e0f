#include "tests/fakebackend/FakeRelationship.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

constexpr std::string_view kCursorPrefix = "rel-";
constexpr double kDayMillis = 86400000.0;
constexpr const char* kMoods[] = {"warm", "playful", "proud", "sulking", "curious", "content", "anxious", "clingy"};

std::optional<int> wholeIn(const std::optional<std::string>& text, int lowest, int highest) {
  if (!text) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

JSONValue values(double bond, double x, double y) {
  return JSONValue::object({{"bond", JSONValue(bond)}, {"x", JSONValue(x)}, {"y", JSONValue(y)}});
}

// Change `i` of `count`, counted from the newest: the relationship walked
// back from today's values, so the newest change ends where the character
// stands.
JSONValue change(int i, int count, double nowMillis) {
  // Today's values, then each older change ends where the one after it
  // started.
  double bond = 63.8;
  double x = -12;
  double y = 8.5;
  JSONValue::Object item;
  for (int k = 0; k <= i; ++k) {
    const double bondStep = k % 5 == 3 ? -2 : 1 + (k % 3) * 0.5;
    const double xStep = k % 4 == 1 ? 3 : 0;
    const double yStep = k % 6 == 2 ? -4 : 0;
    const double nextBond = bond, nextX = x, nextY = y;
    bond = std::clamp(bond - bondStep, 0.0, 100.0);
    x = std::clamp(x - xStep, -50.0, 50.0);
    y = std::clamp(y - yStep, -50.0, 50.0);
    if (k < i) continue;
    // One change moved nothing a person would see.
    const bool still = k == count / 2;
    if (still) {
      item.emplace("previous", values(std::floor(nextBond) + 0.2, nextX, nextY));
      item.emplace("next", values(std::floor(nextBond) + 0.7, nextX, nextY));
    } else {
      item.emplace("previous", values(bond, x, y));
      item.emplace("next", values(nextBond, nextX, nextY));
    }
  }
  // Spread over 56 days, at varying hours.
  const double at = nowMillis - (i + 0.5) * (56 * kDayMillis / count) - (i % 4) * 3 * 3600000.0;
  item.emplace("occurredAt", JSONValue(std::floor(at)));
  item.emplace("mood", JSONValue(kMoods[i % 8]));
  item.emplace("id", JSONValue("rel_" + std::to_string(count - i)));
  return JSONValue(std::move(item));
}

JSONValue curve(int days, const TemplateClock& clock) {
  JSONValue::Array entries;
  for (int back = days - 1; back >= 0; --back) {
    const int n = days - 1 - back;
    const double progress = days > 1 ? static_cast<double>(n) / (days - 1) : 1;
    double bond = 31 + 32.8 * progress + 3 * std::sin(n / 4.0);
    if (progress > 0.68 && progress < 0.78) bond -= 6;  // a rough week
    if (back == 0) bond = 63.8;
    JSONValue::Array stages;
    if (n == days * 3 / 10) stages.emplace_back(std::string_view("dependent"));
    if (n == days * 9 / 10) stages.emplace_back(std::string_view("tsundere"));
    entries.push_back(
        JSONValue::object({{"day", expandTemplates(JSONValue("{{day-" + std::to_string(back) + "}}"), clock)},
                           {"bond", JSONValue(std::round(std::clamp(bond, 0.0, 100.0) * 10) / 10)},
                           {"crossedStages", JSONValue(std::move(stages))}}));
  }
  return JSONValue(std::move(entries));
}

}  // namespace

void FakeRelationship::load(const JSONValue& section) {
  changes_ = 0;
  if (section.isNull()) return;
  const std::optional<double> count = section.isObject() ? section.find("changes") ? section.find("changes")->number()
                                                                                   : std::nullopt
                                                         : std::nullopt;
  if (!count || *count < 1 || *count > 500 || std::floor(*count) != *count) {
    throw std::invalid_argument("relationship: \"changes\" is not a count from 1 to 500");
  }
  changes_ = static_cast<int>(*count);
}

std::optional<FakeAnswer> FakeRelationship::answer(const FakeRequest& request, const TemplateClock& clock,
                                                   const std::string& generation) const {
  if (!loaded() || request.route != "v1/character/relationship" || request.method != "GET") return std::nullopt;
  const std::optional<int> limit = wholeIn(request.queryItem("limit"), 1, 100);
  if (!limit) return FakeAnswer::error(400, "invalid_relationship_query", "limit");
  const std::optional<int> days = wholeIn(request.queryItem("days"), 1, 366);
  if (!days) return FakeAnswer::error(400, "invalid_relationship_query", "days");
  int start = 0;
  if (const std::optional<std::string> cursor = request.queryItem("cursor")) {
    const std::optional<int> offset =
        cursor->rfind(kCursorPrefix, 0) == 0 ? wholeIn(cursor->substr(kCursorPrefix.size()), 1, changes_ - 1)
                                             : std::nullopt;
    if (!offset) return FakeAnswer::error(400, "invalid_relationship_query", "cursor");
    start = *offset;
  }
  const int end = std::min(changes_, start + *limit);
  JSONValue::Array items;
  for (int i = start; i < end; ++i) items.push_back(change(i, changes_, static_cast<double>(clock.nowMillis)));
  const JSONValue next = end < changes_ ? JSONValue(std::string(kCursorPrefix) + std::to_string(end)) : JSONValue();
  return FakeAnswer::withJSON(JSONValue::object({{"generation", JSONValue(generation)},
                                                 {"items", JSONValue(std::move(items))},
                                                 {"curve", curve(*days, clock)},
                                                 {"nextCursor", next}}));
}

}  // namespace kw::fake
