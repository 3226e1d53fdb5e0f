#include "features/sensing/NativeCalendarImportController.h"

#include <algorithm>
#include <utility>

#include "features/sensing/NativeOcrRedactor.h"
#include "store/NativeCalendarImportPreferences.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Sleep.h"
#include "support/base/Digest.h"
#include "support/files/AtomicWrite.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

JSONValue idArray(const std::set<std::string>& ids) {
  JSONValue::Array array;
  for (const std::string& id : ids) array.emplace_back(id);
  return JSONValue(std::move(array));
}

double milliseconds(CalendarTime time) {
  return static_cast<double>(std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// A pass started by the timer or a notification: only if the import still
// lives when it runs.
Task<void> refreshIfAlive(NativeCalendarImportController* owner, LivenessToken alive) {
  if (!alive) co_return;
  co_await owner->refresh();
}

// Repeats every `interval` until cancelled or its owner is gone, starting
// a pass on each fire.
Task<void> refreshTimer(NativeCalendarImportController* owner, LivenessToken alive, Executor* main,
                        std::chrono::seconds interval) {
  for (;;) {
    co_await sleep(interval);
    if (!alive) co_return;
    spawn(*main, refreshIfAlive(owner, alive));
  }
}

}  // namespace

NativeCalendarImportController::NativeCalendarImportController(Executor& main,
                                                               std::shared_ptr<platform::CalendarStore> store,
                                                               std::filesystem::path preferences, Now now,
                                                               Upload upload)
    : main_(main),
      store_(std::move(store)),
      preferences_(std::move(preferences)),
      now_(std::move(now)),
      upload_(std::move(upload)) {
  const NativeCalendarImportPreferences saved = NativeCalendarImportPreferences::read(preferences_);
  enabled_ = saved.enabled;
  clearPending_ = saved.clearPending;
  included_ = saved.included;
  legacyExcluded_ = saved.legacyExcluded;
}

NativeCalendarImportController::~NativeCalendarImportController() { stopObserving(); }

void NativeCalendarImportController::changed() {
  if (onChange) onChange();
}

Task<void> NativeCalendarImportController::start() {
  const LivenessToken alive = life_.token();
  const std::uint64_t revision = revision_;
  // The store brings in the sources it keeps before anything asks it.
  auto prepared = std::make_shared<NativeAsyncResult<bool>>();
  store_->prepare([prepared] { prepared->finish(true); });
  co_await NativeAsyncResult<bool>::Awaiter(*prepared);
  if (!alive || revision != revision_) co_return;

  stopped_ = false;
  if (enabled_ && store_->hasFullAccess()) {
    observe();
    co_await refresh();
    co_return;
  }
  if (enabled_) {
    enabled_ = false;
    clearPending_ = true;
    notice_ = accessOffNotice;
    save();
    changed();
  }
  if (clearPending_) co_await send({});
}

Task<bool> NativeCalendarImportController::requestAccess() {
  auto answer = std::make_shared<NativeAsyncResult<bool>>();
  store_->requestFullAccess([answer](bool granted, std::exception_ptr error) {
    if (error) {
      answer->finish(error);
    } else {
      answer->finish(granted);
    }
  });
  co_return co_await NativeAsyncResult<bool>::Awaiter(*answer);
}

Task<void> NativeCalendarImportController::setEnabled(bool enabled) {
  if (!enabled) {
    ++revision_;
    enabled_ = false;
    clearPending_ = true;
    notice_.reset();
    stopObserving();
    calendars_.clear();
    save();
    changed();
    co_await send({});
    co_return;
  }
  const std::uint64_t revision = ++revision_;
  const LivenessToken alive = life_.token();
  bool granted = false;
  bool failed = false;
  try {
    auto request = requestAccess();
    granted = co_await request;
  } catch (const CancellationError&) {
    throw;
  } catch (...) {
    failed = true;
  }
  // A later switch request or a stop makes this answer stale.
  if (!alive || revision != revision_ || stopped_) co_return;
  if (!failed && granted && store_->hasFullAccess()) {
    enabled_ = true;
    notice_.reset();
    save();
    changed();
    observe();
    co_await refresh();
    co_return;
  }
  co_await denied();
}

Task<void> NativeCalendarImportController::denied() {
  enabled_ = false;
  clearPending_ = true;
  calendars_.clear();
  stopObserving();
  notice_ = accessOffNotice;
  save();
  changed();
  co_await send({});
}

Task<void> NativeCalendarImportController::selectCalendar(std::string id, bool included) {
  if (!enabled_) co_return;
  if (included) {
    included_.insert(std::move(id));
  } else {
    included_.erase(id);
  }
  save();
  changed();
  co_await refresh();
}

Task<void> NativeCalendarImportController::refresh() {
  if (!enabled_ || stopped_) co_return;
  if (!store_->hasFullAccess()) {
    co_await denied();
    co_return;
  }
  calendars_ = store_->calendars();
  std::set<std::string> existing;
  for (const NativeCalendarChoice& calendar : calendars_) existing.insert(calendar.id);
  if (legacyExcluded_) {
    // The older form listed the calendars left out: turned into the
    // calendars kept, against those that exist now.
    included_.clear();
    for (const std::string& id : existing) {
      if (!legacyExcluded_->contains(id)) included_.insert(id);
    }
    legacyExcluded_.reset();
    save();
  }
  changed();
  std::set<std::string> ids;
  for (const std::string& id : included_) {
    if (existing.contains(id)) ids.insert(id);
  }
  const CalendarTime t = now_();
  const CalendarTime from = t - lookBack;
  const CalendarTime to = t + lookAhead;
  std::vector<NativeCalendarEvent> kept;
  if (!ids.empty()) {
    for (NativeCalendarEvent& event : store_->events(from, to, ids)) {
      if (ids.contains(event.calendarId) && event.end > event.start && event.end >= from && event.start <= to) {
        kept.push_back(std::move(event));
      }
    }
  }
  std::vector<CalendarSnapshotEvent> events;
  try {
    events = snapshot(kept);
  } catch (...) {
    notice_ = syncPendingNotice;
    changed();
    co_return;
  }
  co_await send(std::move(events));
}

std::vector<CalendarSnapshotEvent> NativeCalendarImportController::snapshot(
    const std::vector<NativeCalendarEvent>& events) {
  std::vector<CalendarSnapshotEvent> snapshot;
  std::set<std::pair<std::string, CalendarTime>> seen;
  for (const NativeCalendarEvent& event : events) {
    std::string key = sha256Hex(event.identifier);
    if (!seen.emplace(key, event.start).second) continue;
    const std::string redacted = NativeOcrRedactor::redact(event.title);
    std::string title(text::trimWhitespacesAndNewlines(redacted));
    if (title.empty()) title = L(defaultTitleKey);
    title = std::string(text::prefixScalars(title, maxTitleScalars));
    snapshot.push_back({std::move(key), std::move(title), milliseconds(event.start), milliseconds(event.end),
                        event.allDay, event.withOthers});
  }
  return snapshot;
}

Task<void> NativeCalendarImportController::send(std::vector<CalendarSnapshotEvent> events) {
  TaskHandle<void> previous = uploadTask_;
  TaskHandle<void> next = spawn(main_, upload(std::move(previous), std::move(events), life_.token()));
  uploadTask_ = next;
  try {
    co_await next.join();
  } catch (const CancellationError&) {
    // The upload itself never fails; only a cancelled caller ends here.
    throw;
  }
}

Task<void> NativeCalendarImportController::upload(TaskHandle<void> previous, std::vector<CalendarSnapshotEvent> events,
                                                  LivenessToken alive) {
  // Snapshots reach the backend in the order they were built.
  if (previous) {
    try {
      co_await previous.join();
    } catch (...) {
    }
  }
  const Upload send = upload_;
  const bool empty = events.empty();
  bool succeeded = false;
  try {
    auto sending = send(std::move(events));
    co_await sending;
    succeeded = true;
  } catch (...) {
  }
  if (!alive) co_return;
  if (!succeeded) {
    notice_ = syncPendingNotice;
    changed();
  } else if (empty && !enabled_ && clearPending_) {
    clearPending_ = false;
    save();
  }
}

void NativeCalendarImportController::save() {
  try {
    std::error_code error;
    createPrivateDirectories(folderOf(preferences_), error);
    if (error) throw std::system_error(error);
    JSONValue::Object record;
    record["enabled"] = enabled_;
    if (legacyExcluded_) {
      record["excluded"] = idArray(*legacyExcluded_);
    } else {
      record["included"] = idArray(included_);
    }
    record["clearPending"] = clearPending_;
    // It names the user's calendars: private, like every file we keep.
    atomicWrite(preferences_, writeJSON(JSONValue(std::move(record))));
  } catch (...) {
    notice_ = syncPendingNotice;
    changed();
  }
}

void NativeCalendarImportController::observe() {
  stopObserving();
  const LivenessToken alive = life_.token();
  timer_ = spawn(main_, refreshTimer(this, alive, &main_, refreshInterval));
  observing_ = true;
  store_->setChangeObserver([this, alive] {
    if (!alive) return;
    spawn(main_, refreshIfAlive(this, alive));
  });
}

void NativeCalendarImportController::stopObserving() {
  if (timer_) timer_.cancel();
  timer_ = TaskHandle<void>();
  if (observing_) store_->setChangeObserver({});
  observing_ = false;
}

void NativeCalendarImportController::stop() {
  stopped_ = true;
  ++revision_;
  stopObserving();
}

}  // namespace kw
