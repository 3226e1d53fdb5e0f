#include "tools/uigallery/ReviewScenes.h"

#include <chrono>

#include "app/review/NativeReviewViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeReviews.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

// The demo backend's recap of `period` for `day`, as scripts/run shows it,
// at the scenes' moment in Shanghai; with `currentWeekEmpty` this week has
// nothing recorded yet.
JSONValue demo(const std::string& period, const std::string& day, bool currentWeekEmpty = false) {
  static const fake::FakeScenario scenario = fake::FakeScenario::load(KW_DEMO_SCENARIO);
  fake::FakeReviews reviews;
  reviews.load(scenario.reviews, JSONValue::object({{"currentWeekEmpty", currentWeekEmpty}}));
  return *reviews.document(period, day, {reviewGalleryNow * 1000, "Asia/Shanghai"});
}

// A day document with nothing recorded, and the same with what is still
// ahead today.
JSONValue emptyDay(bool upcoming) {
  JSONValue document = demo("day", "2025-03-03");
  if (upcoming) {
    const JSONValue today = demo("day", "2025-06-04");
    (*document.mutableObject())["upcoming"] = *today.find("upcoming");
  }
  return document;
}

void answer(testing::FakeReviewStore& store, JSONValue document, std::chrono::milliseconds delay = 100ms) {
  store.answers.push_back({std::move(document), nullptr, delay});
}

void settle(ManualExecutor& executor) { executor.advance(2s); }

}  // namespace

const std::vector<ReviewGalleryScene>& reviewGalleryScenes() {
  static const std::vector<ReviewGalleryScene> scenes = {
      {"review-this-week", 1280, 1400, [](testing::FakeReviewStore& store) { answer(store, demo("week", "2025-06-04")); },
       [](NativeReviewViewModel&, ManualExecutor& executor) { settle(executor); }},
      {"review-last-week-fallback", 1280, 1400,
       [](testing::FakeReviewStore& store) {
         answer(store, demo("week", "2025-06-04", true));
         answer(store, demo("week", "2025-05-26", true));
         answer(store, demo("week", "2025-06-04", true));
       },
       [](NativeReviewViewModel&, ManualExecutor& executor) { settle(executor); }},
      {"review-today", 1280, 1100,
       [](testing::FakeReviewStore& store) {
         answer(store, demo("week", "2025-06-04"));
         answer(store, demo("day", "2025-06-04"));
       },
       [](NativeReviewViewModel& model, ManualExecutor& executor) {
         settle(executor);
         model.switchPeriod("day");
         settle(executor);
       }},
      {"review-empty-day", 1280, 800,
       [](testing::FakeReviewStore& store) {
         answer(store, demo("week", "2025-06-04"));
         answer(store, emptyDay(false));
       },
       [](NativeReviewViewModel& model, ManualExecutor& executor) {
         settle(executor);
         model.switchPeriod("day");
         settle(executor);
       }},
      {"review-upcoming-only", 1280, 800,
       [](testing::FakeReviewStore& store) {
         answer(store, demo("week", "2025-06-04"));
         answer(store, emptyDay(true));
       },
       [](NativeReviewViewModel& model, ManualExecutor& executor) {
         settle(executor);
         model.switchPeriod("day");
         settle(executor);
       }},
      {"review-loading", 1280, 800, [](testing::FakeReviewStore& store) { answer(store, demo("week", "2025-06-04"), 60s); },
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
