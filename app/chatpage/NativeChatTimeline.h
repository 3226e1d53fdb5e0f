#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// The small pure rules that decide how the chat timeline looks: an item's
// stable id, the time separators and their labels, the avatar runs, the gap
// between messages, the mood names, the composer's trailing button and the
// links in a message. No state apart from the shared link pattern; texts in
// the current interface language (NativeLocalization::language()).

// The calendar the day rules count in: a time-zone id ICU knows ("UTC",
// "Asia/Shanghai"). An unknown id counts as GMT, as ICU does.
struct NativeChatCalendar {
  std::string timeZone;
  // The system's own zone, for the live page.
  static NativeChatCalendar current();
  friend bool operator==(const NativeChatCalendar&, const NativeChatCalendar&) = default;
};

// Milliseconds since 1970 of an item: its own "createdAt" number, else its
// message's, else 0. A time the calendar cannot hold (not finite, or beyond
// 10^8 days from 1970) also counts as 0, so no rule below ever computes with
// it.
double nativeChatItemMilliseconds(const JSONValue& item);

// The item's stable id: "session:<sessionId>" for a session divider,
// "message:<id>" for a message of the user or the character with an id,
// "tool:<id>" for a tool event with an id, else the item's "id", its
// "cursor", or "<kind>:<createdAt>" with the item's own (checked) time
// written with at least one fraction digit ("0.0").
std::string brannockTimelineID(const JSONValue& item);

// Whether a time line goes above `item`: always first, on a new day, and
// when more than 600 s passed since `previous`.
bool nativeChatShowsTimeSeparator(const JSONValue& item, const JSONValue* previous,
                                  const NativeChatCalendar& calendar);
// "HH:mm" for a time of `now`'s day; else the localized "MMMd" date, a
// space and "HH:mm". `nowMilliseconds` is since 1970.
std::string nativeChatTimeSeparatorLabel(const JSONValue& item, double nowMilliseconds,
                                         const NativeChatCalendar& calendar);

// The part of the day (0 early morning, 1 morning, 2 afternoon, 3 evening)
// of an hour 0 to 23.
int nativeChatPartOfDay(int hour);
// "<start of the item's day in seconds>:<part of day>"; equal keys mean one
// period of one day.
std::string nativeChatPeriodKey(const JSONValue& item, const NativeChatCalendar& calendar);
// "今天"/"昨天"/the localized "MMMd" date, a space, and the part of the day.
std::string nativeChatPeriodLabel(const JSONValue& item, double nowMilliseconds, const NativeChatCalendar& calendar);

// Whether a character message heads a run with the mood avatar.
bool nativeChatShowsAvatar(const JSONValue& item, const JSONValue* previous, const NativeChatCalendar& calendar);
// The gap above an item in points: 4 inside a run of one side, else
// BrannockSpace.xl.
double nativeChatMessageSpacing(const JSONValue& item, const JSONValue* previous, const NativeChatCalendar& calendar);

// The mood's name in the interface language; an unknown id comes back as
// given (no trimming or case folding).
std::string nativeBrannockMoodLabel(std::string_view mood);

enum class NativeChatTrailingButton { microphone, send, stop };
NativeChatTrailingButton nativeChatTrailingButton(std::string_view draft, bool replying);

// A message text cut into runs, each plain or a link. Only http, https and
// mailto addresses become links; the text itself is never read as markup.
struct NativeChatTextRun {
  std::string text;
  // The address the run opens; none for plain text.
  std::optional<std::string> url;
  friend bool operator==(const NativeChatTextRun&, const NativeChatTextRun&) = default;
};

struct NativeChatLinkedText {
  std::vector<NativeChatTextRun> runs;

  // The rich text a Qt text item renders: every run HTML-escaped, links as
  // <a href="…"> with the escaped address, line breaks as <br/>.
  std::string html() const;
  // The runs' texts joined: the message text unchanged.
  std::string plain() const;
  friend bool operator==(const NativeChatLinkedText&, const NativeChatLinkedText&) = default;
};

NativeChatLinkedText nativeChatLinkedText(std::string_view text);

// The text with &, <, >, " and ' escaped.
std::string nativeChatEscapedHTML(std::string_view text);

}  // namespace kw
