#include "tools/uigallery/ReviewScenes.h"

#include <chrono>

#include "app/review/NativeReviewViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

// A week with recorded time, compared with the week before.
JSONValue weekWithTime() {
  return parseJSON(R"({
    "period": "week", "timeZone": "Asia/Shanghai",
    "matters": [{"id": "m1", "name": "Quarterly report", "tag": "Work"},
                {"id": "m2", "name": "Thesis chapter 2", "tag": "Study"}],
    "ledger": {"yourMs": 51300000, "agentMs": 5400000, "contexts": {"work": 39600000},
               "recordedDays": 3, "averageStartMinute": 565,
               "longest": {"matterId": "m1", "yourMs": 8100000},
               "days": [{"logicalDay": "2025-06-02", "yourMs": 21600000},
                        {"logicalDay": "2025-06-03", "yourMs": 18000000},
                        {"logicalDay": "2025-06-04", "yourMs": 11700000}],
               "matters": [{"matterId": "m1", "yourMs": 30000000}, {"matterId": "m2", "yourMs": 21300000}]},
    "previous": {"recordedDays": 5, "yourMs": 72000000, "agentMs": 3600000, "averageStartMinute": 590,
                 "longest": {"yourMs": 6000000}}
  })");
}

// This week with nothing recorded yet, and what is coming up.
JSONValue emptyWeekWithUpcoming() {
  return parseJSON(R"({
    "period": "week", "timeZone": "Asia/Shanghai", "matters": [],
    "ledger": {"yourMs": 0, "days": []},
    "upcoming": [{"logicalDay": "2025-06-05", "items": [
      {"kind": "calendar", "title": "Design review", "startsAt": 1749088800000},
      {"kind": "reminder", "title": "提醒：send the invoice", "startsAt": 1749117600000}]}]
  })");
}

JSONValue dayWithTime() {
  return parseJSON(R"({
    "period": "day", "timeZone": "Asia/Shanghai", "comparison": {"days": 20, "averageYourMs": 18000000},
    "matters": [{"id": "m1", "name": "Quarterly report", "tag": "Work"}],
    "ledger": {"yourMs": 11700000, "contexts": {"work": 9000000}, "startAt": 1748998800000,
               "endAt": 1749002400000, "longest": {"matterId": "m1", "yourMs": 5400000},
               "matters": [{"matterId": "m1", "yourMs": 11700000}]}
  })");
}

void answer(testing::FakeReviewStore& store, JSONValue document, std::chrono::milliseconds delay = 100ms) {
  store.answers.push_back({std::move(document), nullptr, delay});
}

void settle(ManualExecutor& executor) { executor.advance(2s); }

}  // namespace

const std::vector<ReviewGalleryScene>& reviewGalleryScenes() {
  static const std::vector<ReviewGalleryScene> scenes = {
      {"review-this-week", 1280, 800, [](testing::FakeReviewStore& store) { answer(store, weekWithTime()); },
       [](NativeReviewViewModel&, ManualExecutor& executor) { settle(executor); }},
      {"review-last-week-fallback", 1280, 800,
       [](testing::FakeReviewStore& store) {
         answer(store, emptyWeekWithUpcoming());
         answer(store, weekWithTime());
         answer(store, emptyWeekWithUpcoming());
       },
       [](NativeReviewViewModel&, ManualExecutor& executor) { settle(executor); }},
      {"review-today", 1280, 800,
       [](testing::FakeReviewStore& store) {
         answer(store, weekWithTime());
         answer(store, dayWithTime());
       },
       [](NativeReviewViewModel& model, ManualExecutor& executor) {
         settle(executor);
         model.switchPeriod("day");
         settle(executor);
       }},
      {"review-loading", 1280, 800, [](testing::FakeReviewStore& store) { answer(store, weekWithTime(), 60s); },
       [](NativeReviewViewModel&, ManualExecutor& executor) { executor.advance(1s); }},
      {"review-failed", 1280, 800,
       [](testing::FakeReviewStore& store) {
         store.answers.push_back(
             {JSONValue(), std::make_exception_ptr(BackendFailure("backend_not_connected")), 100ms});
       },
       [](NativeReviewViewModel&, ManualExecutor& executor) { settle(executor); }},
  };
  return scenes;
}

}  // namespace kw
