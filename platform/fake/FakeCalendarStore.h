#pragma once

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "platform/CalendarStore.h"

namespace kw::platform {

// A calendar store that a test scripts: it holds the access state, the
// calendars and the events the reads answer, keeps an access request
// waiting until the test answers it (unless `autoGrant` answers at once),
// and announces a change when told to. `events` answers the scripted list
// whole, so that the caller's own filtering is what a test sees, and
// records what it was asked.
class FakeCalendarStore final : public CalendarStore {
 public:
  struct Query {
    CalendarTime from;
    CalendarTime to;
    std::set<std::string> calendarIds;
  };

  bool access = false;
  // When set, a request is answered at once with this and `access` takes it.
  std::optional<bool> autoGrant;
  std::vector<NativeCalendarChoice> calendarList;
  std::vector<NativeCalendarEvent> eventList;
  mutable std::vector<Query> queries;
  int accessRequests = 0;

  bool hasFullAccess() const override { return access; }
  void requestFullAccess(AccessAnswer answer) override {
    ++accessRequests;
    if (autoGrant) {
      access = *autoGrant;
      answer(*autoGrant, nullptr);
      return;
    }
    pending_.push_back(std::move(answer));
  }
  std::vector<NativeCalendarChoice> calendars() const override { return calendarList; }
  std::vector<NativeCalendarEvent> events(CalendarTime from, CalendarTime to,
                                          const std::set<std::string>& calendarIds) const override {
    queries.push_back({from, to, calendarIds});
    if (calendarIds.empty()) return {};
    return eventList;
  }
  void setChangeObserver(std::function<void()> observer) override { observer_ = std::move(observer); }

  bool observed() const { return static_cast<bool>(observer_); }
  bool requestWaiting() const { return !pending_.empty(); }
  // Answers the oldest waiting request: granted or not, or with `error`.
  void answer(bool granted, std::exception_ptr error = nullptr) {
    if (pending_.empty()) return;
    AccessAnswer next = std::move(pending_.front());
    pending_.erase(pending_.begin());
    if (!error) access = granted;
    next(granted, error);
  }
  void notifyChange() {
    if (observer_) observer_();
  }

 private:
  std::vector<AccessAnswer> pending_;
  std::function<void()> observer_;
};

}  // namespace kw::platform
