#pragma once

#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// One calendar event as the calendar import reduces it. Made without
// checks: a snapshot is checked as a whole when it is sent.
struct CalendarSnapshotEvent {
  std::string sourceKey;  // 64 lower-case hexadecimal digits
  std::string title;      // 1 to 120 Unicode scalars
  double start = 0;       // milliseconds since 1970-01-01 UTC
  double end = 0;
  bool allDay = false;
  bool withOthers = false;

  // The six fields under their names. Reading checks the types only;
  // JSONRecordError for a malformed value.
  JSONValue json() const;
  static CalendarSnapshotEvent fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const CalendarSnapshotEvent&, const CalendarSnapshotEvent&) = default;
};

}  // namespace kw
