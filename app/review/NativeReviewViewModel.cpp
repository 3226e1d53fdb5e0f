#include "app/review/NativeReviewViewModel.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "support/async/Cancellation.h"
#include "support/async/CancellationCheck.h"
#include "support/async/CancellationError.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

using P = NativeReviewPresentation;

constexpr char reviewCommand[] = "activity.review";

double ledgerYourMs(const JSONValue& document) {
  const JSONValue* ledger = document.find("ledger");
  return ledger ? ledger->number("yourMs", 0) : 0;
}

}  // namespace

NativeReviewViewModel::NativeReviewViewModel(NativeReviewStore& store, Executor& main) : store_(store), main_(main) {
  storeSubscription_ = store_.onReviewWillChange([this] { storeWillChange(); });
}

NativeReviewViewModel::~NativeReviewViewModel() {
  liveness_.invalidate();
  if (task_) task_.cancel();
}

void NativeReviewViewModel::start() {
  if (started_) return;
  started_ = true;
  stateChanged();
}

// --- Derived ---

std::string NativeReviewViewModel::zone(const NativeReviewReading& reading) const {
  return P::reviewZone(reading.timeZone);
}

std::string NativeReviewViewModel::today(const NativeReviewReading& reading) const {
  const auto sinceEpoch = main_.clock().wallNow().time_since_epoch();
  const double nowMs = std::chrono::duration<double, std::milli>(sinceEpoch).count();
  return P::logicalDay(nowMs, zone(reading));
}

std::string NativeReviewViewModel::zone() const { return zone(store_.reviewReading()); }

std::string NativeReviewViewModel::today() const { return today(store_.reviewReading()); }

std::string NativeReviewViewModel::day() const { return selectedDay_.empty() ? today() : selectedDay_; }

std::string NativeReviewViewModel::pageDay() const {
  return period_ == "week" ? P::weekStart(day()) : day();
}

std::string NativeReviewViewModel::pageKey(const NativeReviewReading& reading) const {
  const std::string shown = selectedDay_.empty() ? today(reading) : selectedDay_;
  return std::to_string(reading.dataGeneration) + ":" + period_ + ":" +
         (period_ == "week" ? P::weekStart(shown) : shown);
}

std::string NativeReviewViewModel::requestKey(const NativeReviewReading& reading) const {
  return pageKey(reading) + ":" + std::to_string(reading.activityRevision.value_or(-1)) + ":" +
         std::to_string(reading.reviewOpenRevision) + ":" + std::to_string(retry_);
}

std::string NativeReviewViewModel::currentWeekKey(const NativeReviewReading& reading) const {
  return std::to_string(reading.dataGeneration) + ":week:" + P::weekStart(today(reading));
}

std::string NativeReviewViewModel::pageKey() const { return pageKey(store_.reviewReading()); }

std::string NativeReviewViewModel::requestKey() const { return requestKey(store_.reviewReading()); }

std::string NativeReviewViewModel::currentWeekKey() const { return currentWeekKey(store_.reviewReading()); }

const JSONValue& NativeReviewViewModel::response() const {
  static const JSONValue none;
  auto found = responses_.find(pageKey());
  return found == responses_.end() ? none : found->second;
}

std::optional<NativeReviewPresentation> NativeReviewViewModel::fallbackUpcoming() const {
  const NativeReviewReading reading = store_.reviewReading();
  const std::string current = currentWeekKey(reading);
  if (automaticFallbackKey_ != current || period_ != "week") return std::nullopt;
  const auto found = responses_.find(current);
  if (found == responses_.end()) return std::nullopt;
  const JSONValue& document = found->second;
  const JSONValue* period = document.find("period");
  if (!period || !period->string() || *period->string() != "week") return std::nullopt;
  if (ledgerYourMs(document) > 0) return std::nullopt;
  if (const JSONValue* upcoming = document.find("upcoming"); !upcoming || !upcoming->isArray()) return std::nullopt;
  const std::string shown = selectedDay_.empty() ? today(reading) : selectedDay_;
  if (P::weekStart(shown) != P::shifted(P::weekStart(today(reading)), -7)) return std::nullopt;
  return NativeReviewPresentation{document};
}

std::string NativeReviewViewModel::title() const {
  const std::string now = today();
  const std::string shown = day();
  if (period_ == "day") return shown == now ? L("今天") : P::dayTitle(shown);
  const std::string start = P::weekStart(shown);
  const std::string thisWeek = P::weekStart(now);
  if (start == thisWeek) return L("这周");
  if (start == P::shifted(thisWeek, -7)) return L("上周");
  const bool english = NativeLocalization::language() == "en-US";
  return L("%@那周", {P::formattedDay(start, english ? "MMM d" : "M月d日")});
}

std::optional<std::string> NativeReviewViewModel::subtitle() const {
  const std::string shown = day();
  if (period_ == "week") return P::weekRange(shown);
  if (shown == today()) return P::dayTitle(shown);
  return std::nullopt;
}

bool NativeReviewViewModel::canGoForward() const {
  const std::string now = today();
  const std::string shown = day();
  if (period_ == "day") return shown < now;
  return P::weekStart(shown) < P::weekStart(now);
}

// --- Actions ---

void NativeReviewViewModel::turn(int step) {
  automaticFallbackKey_.reset();
  const bool week = period_ == "week";
  const std::string shown = day();
  const std::string base = week ? P::weekStart(shown) : shown;
  const std::string target = P::shifted(base, (week ? 7 : 1) * static_cast<std::int64_t>(step));
  selectedDay_ = std::min(target, today());
  stateChanged();
}

void NativeReviewViewModel::switchPeriod(const std::string& period) {
  if (period == period_ || (period != "day" && period != "week")) return;
  automaticFallbackKey_.reset();
  const std::string shown = day();
  selectedDay_ = period == "day" ? presentation().dayInWeek(shown, today()) : P::weekStart(shown);
  period_ = period;
  stateChanged();
}

void NativeReviewViewModel::retry() {
  ++retry_;
  stateChanged();
}

// --- Loading ---

void NativeReviewViewModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    syncTask();
    changed();
  });
}

void NativeReviewViewModel::stateChanged() {
  changed();
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    syncTask();
  });
}

void NativeReviewViewModel::syncTask() {
  if (!started_) return;
  const std::string key = requestKey();
  if (task_ && key == taskKey_) return;
  if (task_) task_.cancel();
  taskKey_ = key;
  task_ = spawn(main_, load());
}

Task<void> NativeReviewViewModel::load() {
  auto alive = liveness_.token();
  const NativeReviewReading start = store_.reviewReading();
  const std::string startPage = pageKey(start);
  const std::string startRequest = requestKey(start);
  const bool automatic = period_ == "week" && selectedDay_.empty();
  loading_ = true;
  failed_ = false;
  changed();

  std::exception_ptr failure;
  try {
    JSONValue::Object params{{"period", JSONValue(period_)},
                             {"day", JSONValue(selectedDay_.empty() ? today(start) : selectedDay_)}};
    auto call = store_.pageCommands().invoke(reviewCommand, std::move(params));
    JSONValue document = co_await call;
    if (!alive) co_return;
    if (const bool cancelled = co_await isCancelled(); cancelled) co_return;
    const NativeReviewReading now = store_.reviewReading();
    if (pageKey(now) != startPage || requestKey(now) != startRequest) co_return;

    if (automatic) {
      // The current week's page: stay on it when it holds recorded time, else
      // show last week beside this week's upcoming items.
      const bool empty = !(ledgerYourMs(document) > 0);
      responses_[startPage] = std::move(document);
      const std::string thisWeek = P::weekStart(today(now));
      if (empty) {
        automaticFallbackKey_ = currentWeekKey(now);
        selectedDay_ = P::shifted(thisWeek, -7);
      } else {
        automaticFallbackKey_.reset();
        selectedDay_ = thisWeek;
      }
      loading_ = false;
      stateChanged();
      co_return;
    }
    responses_[startPage] = std::move(document);

    const std::string current = currentWeekKey(now);
    if (automaticFallbackKey_ == current && period_ == "week") {
      // Last week is shown beside this week: refresh this week as well.
      JSONValue::Object weekParams{{"period", JSONValue("week")}, {"day", JSONValue(today(now))}};
      auto refresh = store_.pageCommands().invoke(reviewCommand, std::move(weekParams));
      changed();
      JSONValue currentDocument = co_await refresh;
      if (!alive) co_return;
      if (const bool cancelled = co_await isCancelled(); cancelled) co_return;
      const NativeReviewReading later = store_.reviewReading();
      if (requestKey(later) != startRequest || currentWeekKey(later) != current || automaticFallbackKey_ != current) {
        co_return;
      }
      responses_[current] = std::move(currentDocument);
    }
    loading_ = false;
    changed();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }

  if (!alive || isCancellation(failure)) co_return;
  if (const bool cancelled = co_await isCancelled(); cancelled) co_return;
  if (requestKey(store_.reviewReading()) != startRequest) co_return;
  loadFailed(failure);
}

void NativeReviewViewModel::loadFailed(const std::exception_ptr& error) {
  failed_ = true;
  loading_ = false;
  store_.recordFailure("error", "review.load_failed", error, "activity_review");
  changed();
}

void NativeReviewViewModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
