#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// A calendar day written "yyyy-MM-dd" in ASCII digits (exactly ten bytes,
// so a trailing line break is refused) that a strict Gregorian reader with
// the locale en_US_POSIX and the time zone UTC reads, and writes back as the
// same text. The write-back refuses days that do not exist (2023-02-29,
// 2024-04-31) and fields a lenient reader would roll over. The one test of a
// logical day in the program: the backend's documents and the journaled
// activity jobs share it. Safe from any thread.
bool isCalendarDay(std::string_view text);

// The calendar day `days` after `day` (before it when negative), both
// written "yyyy-MM-dd" and counted with the same Gregorian calendar in UTC.
// None when `day` is no calendar day or the result leaves the years 1 to
// 9999, which that form cannot write. Safe from any thread.
std::optional<std::string> addCalendarDays(std::string_view day, std::int32_t days);

// True when ICU's time-zone database knows `identifier` as a zone of its
// own (an IANA name such as "Europe/Berlin", or "UTC"); the empty text and
// custom offsets such as "GMT+01:00" name none. Safe from any thread.
bool isKnownTimeZone(std::string_view identifier);

// The id of ICU's default time zone, the system's own as ICU found it (the
// TZ variable, else /etc/localtime). Safe from any thread.
std::string systemTimeZoneIdentifier();

}  // namespace kw
