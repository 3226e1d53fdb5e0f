// One rendering of the recap of a busy week: the metrics, the tag groups,
// the timeline groups, the hour range and the upcoming days of a week with
// 300 matters in 12 tags, 7 × 24 hour entries and 40 upcoming items, read
// once each as the page reads them. The goal is under 2 ms per rendering.
#include <benchmark/benchmark.h>

#include <string>

#include "app/review/NativeReviewPresentation.h"
#include "support/json/JSONValue.h"

namespace {

using kw::JSONValue;

constexpr int matterCount = 300;
constexpr int tagCount = 12;

JSONValue makeWeek() {
  JSONValue::Array catalog;
  JSONValue::Array ledgerMatters;
  JSONValue::Array previousMatters;
  for (int i = 0; i < matterCount; ++i) {
    const std::string id = "matter-" + std::to_string(i);
    catalog.push_back(JSONValue::object({{"id", JSONValue(id)},
                                         {"name", JSONValue("Matter number " + std::to_string(i))},
                                         {"tag", JSONValue(i % 13 == 0 ? std::string() : "tag " + std::to_string(i % tagCount))},
                                         {"tagColor", i % 5 == 0 ? JSONValue(i % 8) : JSONValue()},
                                         {"status", JSONValue(i % 4 == 0 ? "done" : "open")},
                                         {"checkpoint", JSONValue("Left the draft at the third section")}}));
    JSONValue::Array daily;
    for (int d = 0; d < 7; ++d) daily.push_back(JSONValue(double((i * 7 + d) % 11) * 60000));
    ledgerMatters.push_back(JSONValue::object({{"matterId", JSONValue(id)},
                                               {"yourMs", JSONValue(double((i * 7919) % 5000) * 1000)},
                                               {"dailyMs", JSONValue(std::move(daily))}}));
    previousMatters.push_back(
        JSONValue::object({{"matterId", JSONValue(id)}, {"yourMs", JSONValue(double((i * 31) % 900) * 1000)}}));
  }
  ledgerMatters.push_back(JSONValue::object({{"matterId", JSONValue()}, {"yourMs", JSONValue(600000.0)}}));
  JSONValue::Array days;
  for (int d = 0; d < 7; ++d) {
    JSONValue::Array hours;
    for (int h = 4; h < 28; ++h) {
      JSONValue::Array shares;
      for (int k = 0; k < 3; ++k) {
        shares.push_back(JSONValue::object({{"matterId", JSONValue("matter-" + std::to_string((d * 24 + h * 3 + k) % matterCount))},
                                            {"yourMs", JSONValue(double(k + 1) * 300000)}}));
      }
      hours.push_back(JSONValue::object({{"hour", JSONValue(h)},
                                         {"yourMs", JSONValue(h % 5 == 0 ? 0.0 : 1800000.0)},
                                         {"matters", JSONValue(std::move(shares))}}));
    }
    days.push_back(JSONValue::object({{"logicalDay", JSONValue("2025-06-0" + std::to_string(2 + d))},
                                      {"yourMs", JSONValue(d == 6 ? 0.0 : 3600000.0 * (d + 1))},
                                      {"hours", JSONValue(std::move(hours))}}));
  }
  JSONValue::Array upcoming;
  for (int d = 0; d < 5; ++d) {
    JSONValue::Array items;
    for (int k = 0; k < 8; ++k) {
      const char* kinds[] = {"calendar", "told", "reminder", "stop"};
      items.push_back(JSONValue::object({{"kind", JSONValue(kinds[k % 4])},
                                         {"title", JSONValue("提醒：item " + std::to_string(k))},
                                         {"startsAt", k % 4 == 3 ? JSONValue() : JSONValue(1749002400000.0 + k * 3600000.0)},
                                         {"allDay", JSONValue(k == 1)},
                                         {"matterId", k % 4 == 3 ? JSONValue("matter-" + std::to_string(k)) : JSONValue()}}));
    }
    upcoming.push_back(JSONValue::object({{"logicalDay", JSONValue("2025-06-0" + std::to_string(4 + d))},
                                          {"items", JSONValue(std::move(items))}}));
  }
  JSONValue::Object ledger{{"yourMs", JSONValue(90000000.0)},
                           {"agentMs", JSONValue(3600000.0)},
                           {"recordedDays", JSONValue(6)},
                           {"averageStartMinute", JSONValue(565.0)},
                           {"longest", JSONValue::object({{"matterId", JSONValue("matter-3")}, {"yourMs", JSONValue(5400000.0)}})},
                           {"matters", JSONValue(std::move(ledgerMatters))},
                           {"days", JSONValue(std::move(days))}};
  return JSONValue::object({{"period", JSONValue("week")},
                            {"timeZone", JSONValue("Asia/Shanghai")},
                            {"matters", JSONValue(std::move(catalog))},
                            {"ledger", JSONValue(std::move(ledger))},
                            {"previous", JSONValue::object({{"recordedDays", JSONValue(5)},
                                                            {"yourMs", JSONValue(80000000.0)},
                                                            {"matters", JSONValue(std::move(previousMatters))}})},
                            {"upcoming", JSONValue(std::move(upcoming))}});
}

void BM_ReviewWeekRendering(benchmark::State& state) {
  const kw::NativeReviewPresentation presentation{makeWeek()};
  for (auto _ : state) {
    auto metrics = presentation.metrics();
    auto groups = presentation.tagGroups();
    auto timeline = presentation.timelineGroups();
    auto hours = presentation.hours();
    auto upcoming = presentation.upcomingDays();
    benchmark::DoNotOptimize(metrics);
    benchmark::DoNotOptimize(groups);
    benchmark::DoNotOptimize(timeline);
    benchmark::DoNotOptimize(hours);
    benchmark::DoNotOptimize(upcoming);
  }
}
BENCHMARK(BM_ReviewWeekRendering)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
