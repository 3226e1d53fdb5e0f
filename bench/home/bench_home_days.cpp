// One redraw of the home page's days: the presentation of seven days, each
// with 200 things over 200 matters and 100 just-seen entries, the first day
// featured. The goal is under 2 ms per redraw.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/home/NativeMatterDayPresentation.h"
#include "support/json/JSONValue.h"

namespace {

using kw::JSONValue;

constexpr int thingsPerDay = 200;
constexpr int entriesPerDay = 100;
const char* const tags[] = {"Kelwick", "Writing", "Finance", "", "Household"};
const char* const blockers[] = {"waiting_result", "waiting_others", "needs_decision", "stuck", "wrapping_up"};

JSONValue makeDay(int index, bool presentation) {
  const std::string prefix = "d" + std::to_string(index) + "-";
  JSONValue::Array matters;
  JSONValue::Array things;
  for (int i = 0; i < thingsPerDay; ++i) {
    const std::string n = std::to_string(i);
    JSONValue::Array records;
    for (int r = 0; r < 3; ++r) {
      records.push_back(JSONValue::object({{"cardId", JSONValue(prefix + "card-" + n + "-" + std::to_string(r))}}));
    }
    matters.push_back(JSONValue::object({{"id", JSONValue(prefix + "m" + n)},
                                         {"name", JSONValue("Matter number " + n + " of the day")},
                                         {"checkpoint", JSONValue("Left the draft at the third section, waiting for review")},
                                         {"completedAt", i % 4 == 0 ? JSONValue(1714600000.0) : JSONValue()},
                                         {"records", JSONValue(std::move(records))}}));
    JSONValue timeTag;
    if (i % 7 == 0) timeTag = JSONValue::object({{"kind", JSONValue("paused")}, {"days", JSONValue(3)}});
    if (i % 7 == 1) timeTag = JSONValue::object({{"kind", JSONValue("continued")}});
    things.push_back(JSONValue::object(
        {{"key", JSONValue(prefix + "t" + n)},
         {"matterIds", JSONValue::array({JSONValue(prefix + "m" + n), JSONValue(prefix + "m" + std::to_string((i + 1) % thingsPerDay))})},
         {"cardIds", JSONValue::array({JSONValue(prefix + "card-" + n + "-0")})},
         {"name", JSONValue("Thing number " + n + " that took a while")},
         {"mainTag", JSONValue(tags[i % 5])},
         {"checkpoint", JSONValue("Sent the second version and wait for the answer")},
         {"status", JSONValue(i % 4 == 0 ? "done" : "open")},
         {"workTags", JSONValue::array({JSONValue("dev")})},
         {"blockerTag", i % 3 == 0 ? JSONValue(blockers[i % 5]) : JSONValue()},
         {"timeTag", std::move(timeTag)}}));
  }
  JSONValue::Array justSeen;
  for (int j = 0; j < entriesPerDay; ++j) {
    const std::string n = std::to_string(j * 2 % thingsPerDay);
    justSeen.push_back(JSONValue::object({{"matterId", JSONValue(prefix + "m" + n)},
                                          {"cardId", JSONValue(prefix + "seen-" + std::to_string(j))},
                                          {"name", JSONValue("Just looked at " + n)},
                                          {"checkpoint", JSONValue("Reading the review notes")}}));
  }
  JSONValue::Object day{{"logicalDay", JSONValue("2024-05-" + std::to_string(20 - index))},
                        {"matters", JSONValue(std::move(matters))},
                        {"justSeen", JSONValue(std::move(justSeen))}};
  if (presentation) day.emplace("presentation", JSONValue::object({{"things", JSONValue(std::move(things))}}));
  return JSONValue(std::move(day));
}

void redraw(benchmark::State& state, bool presentation) {
  std::vector<JSONValue> days;
  for (int i = 0; i < 7; ++i) days.push_back(makeDay(i, presentation));
  const std::string today = days.front().text("logicalDay", "");
  // The view keeps what it shows until the next redraw has been built, to
  // update its lists by difference.
  std::vector<kw::NativeMatterDayPresentation> shown;
  for (auto _ : state) {
    std::vector<kw::NativeMatterDayPresentation> next;
    next.reserve(days.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
      next.push_back(kw::nativeMatterDayPresentation(days[i], today, i == 0, "en-US"));
    }
    benchmark::DoNotOptimize(next);
    shown = std::move(next);
  }
}

void BM_WeekRedrawPresentationForm(benchmark::State& state) { redraw(state, true); }
void BM_WeekRedrawPlainForm(benchmark::State& state) { redraw(state, false); }

}  // namespace

BENCHMARK(BM_WeekRedrawPresentationForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekRedrawPlainForm)->Unit(benchmark::kMillisecond);
