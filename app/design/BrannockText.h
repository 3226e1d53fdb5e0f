#pragma once

#include <string>
#include <string_view>

namespace kw {

class JSONValue;

// The short local time of a JSON time value, for the chat and home pages:
// an internet date-time text with whole seconds ("2026-05-01T09:30:00Z",
// or with an offset), or a number since 1970 in milliseconds when it is
// above 1e11 and in seconds otherwise. Formatted in the short time style of
// the interface language, in the user's time zone (ICU's default zone).
// Empty for anything that holds no time: text that does not parse (a
// fraction of a second included), a number that is not finite or lies
// outside the calendar's range, any other kind of value. Never fails.
std::string brannockClock(const JSONValue& value);
// The same in a given interface language.
std::string brannockClock(const JSONValue& value, std::string_view language);

// The text of a chat item: its "message" object when that has any member,
// else the item itself, gives its "text" when that is a text (even empty),
// else its "content" when that is a text, else the empty text. Never fails.
std::string brannockMessageText(const JSONValue& item);

// Where a chat item's message fields live: its "message" member when that
// is an object with at least one member, else the item itself.
const JSONValue& brannockMessageSource(const JSONValue& item);

}  // namespace kw
