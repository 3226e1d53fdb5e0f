#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kw {

// A moment of a calendar: wall-clock time since 1970 (UTC) in nanoseconds,
// fine enough that rounding to milliseconds happens where it is asked for.
using CalendarTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// One calendar the user can include, as the settings pane lists it.
struct NativeCalendarChoice {
  std::string id;
  std::string title;
  // "#" and six upper-case hexadecimal digits (red, green, blue); absent
  // when the calendar has no usable colour.
  std::optional<std::string> colorHex;

  friend bool operator==(const NativeCalendarChoice&, const NativeCalendarChoice&) = default;
};

// One event, or one occurrence of a repeating event, as read from a
// calendar. The occurrences of a repeating event share `identifier`.
struct NativeCalendarEvent {
  std::string identifier;
  std::string calendarId;
  // Empty when the event has none.
  std::string title;
  CalendarTime start;
  CalendarTime end;
  bool allDay = false;
  // At least one participant is somebody other than the user.
  bool withOthers = false;

  friend bool operator==(const NativeCalendarEvent&, const NativeCalendarEvent&) = default;
};

namespace platform {

// The user's calendars, read only. Every member is called on the main
// thread and every callback comes back on it. The reads answer from what
// the store already holds, without file or network I/O, so that they never
// hold the main thread up.
class CalendarStore {
 public:
  // Whether access was given, or the error that ended the request.
  using AccessAnswer = std::function<void(bool granted, std::exception_ptr error)>;

  virtual ~CalendarStore() = default;

  // Brings in what the store keeps across launches (the user's earlier
  // choice) and calls `done` once the reads answer it. Never fails.
  virtual void prepare(std::function<void()> done) { done(); }
  // Whether the user has given this program its calendars.
  virtual bool hasFullAccess() const = 0;
  // Asks the user for access and calls `answer` once, later.
  virtual void requestFullAccess(AccessAnswer answer) = 0;
  // Every calendar of the user, in the store's order.
  virtual std::vector<NativeCalendarChoice> calendars() const = 0;
  // The events of the calendars in `calendarIds` that overlap [from, to]
  // (an event that ends at `from` or starts at `to` counts), cancelled
  // events left out, in the store's order; empty when no calendar has such
  // an id.
  virtual std::vector<NativeCalendarEvent> events(CalendarTime from, CalendarTime to,
                                                  const std::set<std::string>& calendarIds) const = 0;
  // `observer` (empty: none) is called once for each change of the
  // calendars, after the reads answer the new content. One observer at a
  // time; it must not be called once it is replaced.
  virtual void setChangeObserver(std::function<void()> observer) = 0;
};

}  // namespace platform
}  // namespace kw
