#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/review/NativeReviewPresentation.h"
#include "store/NativeReviewStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The review window's state and rules, without a window: which period is
// shown (a logical day or a Monday week), the page cache of the documents
// "activity.review" returned, the load that follows the request key, the
// automatic fall back to last week while this week is empty, and the
// navigation between periods.
//
// A load runs as one task keyed by `requestKey()`: whenever the key changes
// (a step, a period switch, Retry, the store's data generation, activity
// revision or open revision) the running load is cancelled and a new one
// starts. Store changes are read one turn of the main executor after the
// store announces them. The clock is the main executor's wall clock.
// `onChanged` observers hear of every change of what the view shows. Main
// executor only.
class NativeReviewViewModel {
 public:
  NativeReviewViewModel(NativeReviewStore& store, Executor& main);
  ~NativeReviewViewModel();
  NativeReviewViewModel(const NativeReviewViewModel&) = delete;
  NativeReviewViewModel& operator=(const NativeReviewViewModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // The page is on screen: the keyed load runs from now on (on the next
  // turn of the main executor).
  void start();

  // --- State ---
  const std::string& period() const noexcept { return period_; }
  const std::string& selectedDay() const noexcept { return selectedDay_; }
  const std::map<std::string, JSONValue>& responses() const noexcept { return responses_; }
  const std::optional<std::string>& automaticFallbackKey() const noexcept { return automaticFallbackKey_; }
  bool loading() const noexcept { return loading_; }
  bool failed() const noexcept { return failed_; }
  std::int64_t retryCount() const noexcept { return retry_; }

  // --- Derived, afresh on every read ---
  std::string zone() const;
  std::string today() const;
  std::string day() const;
  std::string pageDay() const;
  std::string pageKey() const;
  std::string requestKey() const;
  std::string currentWeekKey() const;
  // The cached document of the shown page, or null.
  const JSONValue& response() const;
  NativeReviewPresentation presentation() const { return NativeReviewPresentation{response()}; }
  std::optional<NativeReviewPresentation> fallbackUpcoming() const;
  std::string title() const;
  // The line under the title, none for a day other than today.
  std::optional<std::string> subtitle() const;
  bool canGoForward() const;
  // The loading row shows only while nothing is cached for the page.
  bool showsLoadingRow() const { return loading_ && response().isNull(); }

  // --- Actions ---
  // Steps back (−1) or forward (+1) one period, never past today.
  void turn(int step);
  // "day" or "week".
  void switchPeriod(const std::string& period);
  // The Retry button.
  void retry();

  // One load of the shown page (and of the current week beside last week),
  // as the keyed task runs it. Main executor.
  Task<void> load();

 private:
  std::string pageKey(const NativeReviewReading& reading) const;
  std::string requestKey(const NativeReviewReading& reading) const;
  std::string currentWeekKey(const NativeReviewReading& reading) const;
  std::string zone(const NativeReviewReading& reading) const;
  std::string today(const NativeReviewReading& reading) const;
  void storeWillChange();
  // Starts a new load when the request key differs from the running one's.
  void syncTask();
  // After a change of state: tell the view, and let the keyed task follow
  // on the next turn.
  void stateChanged();
  void changed();
  void loadFailed(const std::exception_ptr& error);

  NativeReviewStore& store_;
  Executor& main_;

  std::string period_ = "week";
  std::string selectedDay_;
  std::map<std::string, JSONValue> responses_;
  std::optional<std::string> automaticFallbackKey_;
  bool loading_ = true;
  bool failed_ = false;
  std::int64_t retry_ = 0;

  bool started_ = false;
  bool syncPosted_ = false;
  std::string taskKey_;
  TaskHandle<void> task_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  Liveness liveness_;
};

}  // namespace kw
