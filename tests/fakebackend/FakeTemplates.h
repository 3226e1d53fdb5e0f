#pragma once

#include <cstdint>
#include <string>

#include "support/json/JSONValue.h"

namespace kw::fake {

// Days and times written relative to the moment the fake answers, so that a
// scenario reads as recent data whatever day it is served on, and a fake
// left running overnight moves on with the clock.
//
// A template is "{{EXPR}}" or "{{EXPR|FORMAT}}" inside any JSON string of an
// answer (object keys included):
//   EXPR    "now" or "day", then any number of offsets, each a sign, digits
//           and a unit: "d", "h", "m", "s" or "ms" ("day" alone may leave the
//           unit out and count days: "day-1"). "now" is this moment; "day"
//           is the start of today in the account's time zone. After "day"
//           and its offsets, "THH:MM", "THH:MM:SS" or "THH:MM:SS.mmm" sets
//           the wall-clock time on that day in the account's time zone.
//           "zone" alone is the account's time zone's id.
//   FORMAT  "date" ("2026-03-01", the calendar day in the account's time
//           zone), "iso" (the instant in UTC, "2026-03-01T08:30:00Z", with
//           ".mmm" before the "Z" when the milliseconds are not zero) or
//           "ms" (milliseconds since 1970). Without one, "day" with no time
//           and no sub-day offset is a date, everything else is "iso".
// A string that is one "ms" template and nothing else becomes a JSON
// number; elsewhere it is written in decimal digits.
//
// Examples: "{{day-1}}", "{{day-2T09:30}}", "{{now-3h}}", "{{now-90m|ms}}",
// "{{now-1d|date}}", "matter-{{day}}".
struct TemplateClock {
  std::int64_t nowMillis = 0;  // since 1970, UTC
  std::string timeZone;        // an IANA id; an unknown one counts as UTC
};

// A copy of `value` with every template expanded. Throws
// std::invalid_argument naming the template when one is malformed.
JSONValue expandTemplates(const JSONValue& value, const TemplateClock& clock);

// The machine's wall clock in milliseconds since 1970.
std::int64_t systemWallMillis();

}  // namespace kw::fake
