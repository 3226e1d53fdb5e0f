#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeTemplates.h"

namespace kw::fake {
namespace {

// 2026-03-29T00:30:00Z: 01:30 in Berlin, half an hour before its clocks
// go forward.
constexpr std::int64_t kBeforeSpringForward = 1774744200000;
// 2026-03-01T03:00:00Z: still the evening of 28 February in Los Angeles.
constexpr std::int64_t kLosAngelesEvening = 1772334000000;
// 2025-12-31T23:30:00Z: already New Year's morning in Tokyo.
constexpr std::int64_t kTokyoNewYear = 1767223800000;

TEST(FakeTemplates, DaysAndTimesFollowTheClockInTheAccountsZone) {
  struct Case {
    std::int64_t now;
    const char* zone;
    const char* text;
    JSONValue expected;
  };
  const std::vector<Case> cases = {
      {kBeforeSpringForward, "Europe/Berlin", "{{day}}", "2026-03-29"},
      {kBeforeSpringForward, "Europe/Berlin", "{{day-1}}", "2026-03-28"},
      {kBeforeSpringForward, "Europe/Berlin", "{{day+3d}}", "2026-04-01"},
      // A wall-clock time takes the offset of its own day: CET two days
      // back, CEST later today.
      {kBeforeSpringForward, "Europe/Berlin", "{{day-2T09:30}}", "2026-03-27T08:30:00Z"},
      {kBeforeSpringForward, "Europe/Berlin", "{{dayT12:00}}", "2026-03-29T10:00:00Z"},
      {kBeforeSpringForward, "Europe/Berlin", "{{dayT12:00:05.250}}", "2026-03-29T10:00:05.250Z"},
      {kBeforeSpringForward, "Europe/Berlin", "{{now-3h}}", "2026-03-28T21:30:00Z"},
      {kBeforeSpringForward, "Europe/Berlin", "{{now-1h|date}}", "2026-03-29"},
      {kBeforeSpringForward, "Europe/Berlin", "{{now-2h|date}}", "2026-03-28"},
      {kBeforeSpringForward, "Europe/Berlin", "{{now-90m|ms}}", JSONValue(std::int64_t{1774738800000})},
      {kBeforeSpringForward, "Europe/Berlin", "{{now-1h+30m-15s+1ms|ms}}", JSONValue(std::int64_t{1774742385001})},
      {kBeforeSpringForward, "Europe/Berlin", "{{day|iso}}", "2026-03-28T23:00:00Z"},
      {kBeforeSpringForward, "Europe/Berlin", "{{zone}}", "Europe/Berlin"},
      // Inside a longer text, and an "ms" value there is digits.
      {kBeforeSpringForward, "Europe/Berlin", "matter {{day-1}} to {{day}}", "matter 2026-03-28 to 2026-03-29"},
      {kBeforeSpringForward, "Europe/Berlin", "at {{now|ms}}", "at 1774744200000"},
      {kBeforeSpringForward, "Europe/Berlin", "no template {here}", "no template {here}"},
      // The user's day, not UTC's.
      {kLosAngelesEvening, "America/Los_Angeles", "{{day}}", "2026-02-28"},
      {kLosAngelesEvening, "America/Los_Angeles", "{{dayT00:00}}", "2026-02-28T08:00:00Z"},
      {kTokyoNewYear, "Asia/Tokyo", "{{day}}", "2026-01-01"},
      {kTokyoNewYear, "Asia/Tokyo", "{{day-1}}", "2025-12-31"},
      {kTokyoNewYear, "UTC", "{{day}}", "2025-12-31"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expandTemplates(JSONValue(c.text), {c.now, c.zone}), c.expected) << c.zone << " " << c.text;
  }
}

TEST(FakeTemplates, ExpandsInsideDocumentsKeysIncluded) {
  const JSONValue document = parseJSON(R"({"days": [{"logicalDay": "{{day-1}}", "at": "{{now|ms}}", "n": 3}],
                                          "byDay": {"{{day}}": true}})");
  EXPECT_EQ(expandTemplates(document, {kTokyoNewYear, "Asia/Tokyo"}),
            parseJSON(R"({"days": [{"logicalDay": "2025-12-31", "at": 1767223800000, "n": 3}],
                          "byDay": {"2026-01-01": true}})"));
}

TEST(FakeTemplates, AMalformedTemplateIsRefusedAndStopsTheStart) {
  for (const char* text : {"{{later}}", "{{now+5}}", "{{now+5y}}", "{{nowT09:00}}", "{{day+1T9:00}}", "{{dayT24:00}}",
                           "{{dayT09:00:5}}", "{{day|week}}", "{{zone|date}}", "{{day", "{{day-}}", "{{day}}x{{now"}) {
    EXPECT_THROW(expandTemplates(JSONValue(text), {kTokyoNewYear, "Asia/Tokyo"}), std::invalid_argument) << text;
  }
  FakeScenario scenario;
  scenario.routes["v1/settings"].fallback = FakeAnswer::withJSON(JSONValue::object({{"at", "{{yesterday}}"}}));
  EXPECT_THROW(FakeBackend{scenario}, std::invalid_argument);
  FakeScenario deliveries;
  deliveries.deliveries = JSONValue::array({JSONValue::object({{"at", "{{now+1w}}"}})});
  EXPECT_THROW(FakeBackend{deliveries}, std::invalid_argument);
}

}  // namespace
}  // namespace kw::fake
