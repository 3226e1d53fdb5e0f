#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CalendarStore.h"

namespace kw::platform {

// The content of one iCalendar file, parsed once and read many times: its
// name, its colour and the occurrences of its events in a window. Reading
// is done on one thread at a time; parsing may happen on any thread.
class IcsCalendar {
 public:
  // Parses the text of a file; a text that holds no calendar gives one
  // without name, colour or events.
  static std::shared_ptr<const IcsCalendar> parse(std::string_view text);
  ~IcsCalendar();
  IcsCalendar(const IcsCalendar&) = delete;
  IcsCalendar& operator=(const IcsCalendar&) = delete;

  // X-WR-CALNAME, when it is set and not empty.
  const std::optional<std::string>& name() const { return name_; }
  // COLOR or X-APPLE-CALENDAR-COLOR in the form colorHex() accepts.
  const std::optional<std::string>& colorHex() const { return colorHex_; }

  // How far one read goes: it ends once `limit` events that end after they
  // start are collected, so that a rule repeating every second cannot hold
  // the reader for long.
  struct Budget {
    std::size_t limit = 0;
    std::size_t counted = 0;
    bool exhausted() const { return counted >= limit; }
  };

  // Appends, for calendar `calendarId`, the occurrences that overlap
  // [from, to] (ends and starts on the edges count): the repeating events
  // expanded (RRULE, RDATE, EXDATE), moved occurrences (RECURRENCE-ID) in
  // place of the ones they replace, and cancelled ones, and events without
  // UID or DTSTART, left out. Times with a zone use the file's VTIMEZONE,
  // else the system zone database; floating times and dates use the
  // process's default zone.
  void expand(CalendarTime from, CalendarTime to, const std::string& calendarId, Budget& budget,
              std::vector<NativeCalendarEvent>& events) const;

  // "#" and six upper-case hexadecimal digits from "#RRGGBB" or "#RRGGBBAA"
  // (either case; the alpha is dropped); none for any other text.
  static std::optional<std::string> colorHex(std::string_view text);

  struct Content;

 private:
  IcsCalendar();

  std::unique_ptr<Content> content_;
  std::optional<std::string> name_;
  std::optional<std::string> colorHex_;
};

}  // namespace kw::platform
