#include "app/chatpage/NativeChatTimeline.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "app/design/BrannockText.h"
#include "app/design/BrannockTokens.h"
#include "support/base/Numeric.h"
#include "support/calendar/Calendar.h"
#include "support/localization/Localization.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

// As far as ICU's calendar arithmetic stays exact: 10^8 days either side.
constexpr double maxMilliseconds = 8.64e15;
constexpr double runSeconds = 600;

double checkedMilliseconds(double value) {
  return std::isfinite(value) && std::fabs(value) <= maxMilliseconds ? value : 0;
}

std::optional<double> numberMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member ? member->number() : std::nullopt;
}

// A number written so that equal values give equal texts, with at least one
// fraction digit: 0 gives "0.0", 1.5 gives "1.5".
std::string decimalText(double value) {
  if (auto whole = exactInt64(value)) return std::to_string(*whole) + ".0";
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0.0";
  return std::string(buffer, end);
}

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// A Gregorian calendar in the zone, one per zone and thread (ICU's
// calendars are costly to make and not safe to share).
icu::Calendar& calendarFor(const NativeChatCalendar& calendar) {
  thread_local std::map<std::string, std::unique_ptr<icu::Calendar>> cache;
  auto found = cache.find(calendar.timeZone);
  if (found != cache.end()) return *found->second;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZone)));
  auto made = std::make_unique<icu::GregorianCalendar>(zone.release(), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    made = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), icu::Locale::getRoot(), status);
  }
  return *cache.emplace(calendar.timeZone, std::move(made)).first->second;
}

struct DayParts {
  std::int32_t era = 0;
  std::int32_t year = 0;
  std::int32_t dayOfYear = 0;
  std::int32_t hour = 0;
  friend bool operator==(const DayParts&, const DayParts&) = default;
};

DayParts dayParts(double milliseconds, const NativeChatCalendar& calendar) {
  icu::Calendar& cal = calendarFor(calendar);
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(milliseconds, status);
  DayParts parts;
  parts.era = cal.get(UCAL_ERA, status);
  parts.year = cal.get(UCAL_YEAR, status);
  parts.dayOfYear = cal.get(UCAL_DAY_OF_YEAR, status);
  parts.hour = cal.get(UCAL_HOUR_OF_DAY, status);
  return parts;
}

bool sameDay(double a, double b, const NativeChatCalendar& calendar) {
  DayParts first = dayParts(a, calendar);
  DayParts second = dayParts(b, calendar);
  return first.era == second.era && first.year == second.year && first.dayOfYear == second.dayOfYear;
}

double startOfDay(double milliseconds, const NativeChatCalendar& calendar) {
  icu::Calendar& cal = calendarFor(calendar);
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(milliseconds, status);
  cal.set(UCAL_HOUR_OF_DAY, 0);
  cal.set(UCAL_MINUTE, 0);
  cal.set(UCAL_SECOND, 0);
  cal.set(UCAL_MILLISECOND, 0);
  const UDate start = cal.getTime(status);
  return U_SUCCESS(status) ? start : milliseconds;
}

// The same moment moved back one calendar day.
double dayBefore(double milliseconds, const NativeChatCalendar& calendar) {
  icu::Calendar& cal = calendarFor(calendar);
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(milliseconds, status);
  cal.add(UCAL_DATE, -1, status);
  const UDate moved = cal.getTime(status);
  return U_SUCCESS(status) ? moved : milliseconds - 86400000.0;
}

// Formatters per language, zone and pattern (the fixed "HH:mm" or the
// localized "MMMd"), per thread.
const icu::SimpleDateFormat* formatter(const NativeChatCalendar& calendar, bool monthDay) {
  const std::string language = NativeLocalization::language();
  std::string key = language + '\n' + calendar.timeZone + (monthDay ? "\nMMMd" : "\nHH:mm");
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
  auto found = cache.find(key);
  if (found != cache.end()) return found->second.get();

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(language, status);
  if (U_FAILURE(status)) return nullptr;
  icu::UnicodeString pattern(u"HH:mm");
  if (monthDay) {
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    pattern = generator->getBestPattern(u"MMMd", status);
    if (U_FAILURE(status)) return nullptr;
  }
  auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  made->setCalendar(calendarFor(calendar));
  return cache.emplace(std::move(key), std::move(made)).first->second.get();
}

std::string formatted(double milliseconds, const NativeChatCalendar& calendar, bool monthDay) {
  const icu::SimpleDateFormat* format = formatter(calendar, monthDay);
  if (!format) return {};
  icu::UnicodeString text;
  format->format(milliseconds, text);
  return utf8(text);
}

std::string messageRole(const JSONValue& item) { return brannockMessageSource(item).text("role", ""); }

bool isMessageKind(const JSONValue& item) {
  const std::string kind = item.text("kind", "");
  return kind.empty() || kind == "message";
}

bool isCharacterMessage(const JSONValue& item) { return isMessageKind(item) && messageRole(item) == "assistant"; }

constexpr const char* partOfDayKeys[] = {"凌晨", "上午", "下午", "晚上"};

constexpr std::pair<std::string_view, std::string_view> moodKeys[] = {
    {"neutral", "中性"},     {"warm", "温暖"},     {"content", "安稳"},    {"playful", "调皮"},
    {"excited", "兴奋"},     {"affectionate", "亲近"}, {"clingy", "黏人"}, {"proud", "得意"},
    {"tired", "疲惫"},       {"guarded", "戒备"},  {"anxious", "不安"},    {"melancholy", "低落"},
    {"sulking", "闹别扭"},   {"hurt", "受伤"},     {"angry", "生气"},      {"curious", "好奇"},
    {"thoughtful", "思考"},  {"observing", "观察"}, {"menacing", "黑化"},  {"whining", "假哭"},
};

// Links: http, https and mailto addresses, case-insensitive, not glued to a
// word before them. An address ends at white space, at quotes and angle
// brackets, and at full-width punctuation, which CJK text puts right after
// an address.
const std::optional<text::Regex>& linkPattern() {
  static const std::optional<text::Regex> pattern = text::Regex::tryCompile(
      R"((?<![\p{L}\p{N}])(?:https?://|mailto:)[^\s<>"'`\x{3000}-\x{303F}\x{FF01}-\x{FF5E}]+)",
      text::Regex::caseInsensitive);
  return pattern;
}

// Sentence punctuation right after an address belongs to the sentence.
bool isTrailingPunctuation(char16_t c) {
  return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u')' || c == u']' ||
         c == u'}';
}

// Whether anything follows the scheme: "https://" alone is no address.
bool hasBody(std::u16string_view match) {
  const std::size_t colon = match.find(u':');
  std::size_t start = colon + 1;
  while (start < match.size() && match[start] == u'/') ++start;
  return start < match.size();
}

}  // namespace

NativeChatCalendar NativeChatCalendar::current() { return {systemTimeZoneIdentifier()}; }

double nativeChatItemMilliseconds(const JSONValue& item) {
  std::optional<double> time = numberMember(item, "createdAt");
  if (!time) {
    if (const JSONValue* message = item.find("message")) time = numberMember(*message, "createdAt");
  }
  return time ? checkedMilliseconds(*time) : 0;
}

std::string brannockTimelineID(const JSONValue& item) {
  if (item.text("kind", "") == "session-divider") return "session:" + item.text("sessionId", "");
  const JSONValue& source = brannockMessageSource(item);
  const std::string role = source.text("role", "");
  if (role == "user" || role == "assistant") {
    if (const JSONValue* id = source.find("id"); id && !id->isNull()) return "message:" + id->readable();
  }
  if (const JSONValue* event = item.find("toolEvent")) {
    const std::string id = event->text("id", "");
    if (!id.empty()) return "tool:" + id;
  }
  if (const JSONValue* id = item.find("id"); id && id->isString()) return *id->string();
  if (const JSONValue* cursor = item.find("cursor"); cursor && cursor->isString()) return *cursor->string();
  const double own = checkedMilliseconds(numberMember(item, "createdAt").value_or(0));
  return item.text("kind", "") + ":" + decimalText(own);
}

bool nativeChatShowsTimeSeparator(const JSONValue& item, const JSONValue* previous,
                                  const NativeChatCalendar& calendar) {
  if (!previous) return true;
  const double time = nativeChatItemMilliseconds(item);
  const double before = nativeChatItemMilliseconds(*previous);
  if (!sameDay(time, before, calendar)) return true;
  return (time - before) / 1000 > runSeconds;
}

std::string nativeChatTimeSeparatorLabel(const JSONValue& item, double nowMilliseconds,
                                         const NativeChatCalendar& calendar) {
  const double time = nativeChatItemMilliseconds(item);
  const std::string clock = formatted(time, calendar, false);
  if (sameDay(time, checkedMilliseconds(nowMilliseconds), calendar)) return clock;
  return formatted(time, calendar, true) + " " + clock;
}

int nativeChatPartOfDay(int hour) {
  if (hour <= 4) return 0;
  if (hour <= 11) return 1;
  if (hour <= 17) return 2;
  return 3;
}

std::string nativeChatPeriodKey(const JSONValue& item, const NativeChatCalendar& calendar) {
  const double time = nativeChatItemMilliseconds(item);
  const int part = nativeChatPartOfDay(dayParts(time, calendar).hour);
  return decimalText(startOfDay(time, calendar) / 1000) + ":" + std::to_string(part);
}

std::string nativeChatPeriodLabel(const JSONValue& item, double nowMilliseconds, const NativeChatCalendar& calendar) {
  const double time = nativeChatItemMilliseconds(item);
  const double now = checkedMilliseconds(nowMilliseconds);
  std::string day;
  if (sameDay(time, now, calendar)) {
    day = L("今天");
  } else if (sameDay(time, dayBefore(now, calendar), calendar)) {
    day = L("昨天");
  } else {
    day = formatted(time, calendar, true);
  }
  return day + " " + L(partOfDayKeys[nativeChatPartOfDay(dayParts(time, calendar).hour)]);
}

bool nativeChatShowsAvatar(const JSONValue& item, const JSONValue* previous, const NativeChatCalendar& calendar) {
  if (!isCharacterMessage(item)) return false;
  if (!previous || !isCharacterMessage(*previous)) return true;
  const double time = nativeChatItemMilliseconds(item);
  const double before = nativeChatItemMilliseconds(*previous);
  if (!sameDay(time, before, calendar)) return true;
  if ((time - before) / 1000 > runSeconds) return true;
  return nativeChatPeriodKey(item, calendar) != nativeChatPeriodKey(*previous, calendar);
}

double nativeChatMessageSpacing(const JSONValue& item, const JSONValue* previous, const NativeChatCalendar& calendar) {
  if (!previous) return BrannockSpace::xl();
  const std::string role = isMessageKind(item) ? messageRole(item) : "";
  const std::string before = isMessageKind(*previous) ? messageRole(*previous) : "";
  if ((role == "user" || role == "assistant") && role == before) {
    const double time = nativeChatItemMilliseconds(item);
    const double earlier = nativeChatItemMilliseconds(*previous);
    if (sameDay(time, earlier, calendar) && (time - earlier) / 1000 <= runSeconds) return 4;
  }
  return BrannockSpace::xl();
}

std::string nativeBrannockMoodLabel(std::string_view mood) {
  for (const auto& [id, key] : moodKeys) {
    if (mood == id) return L(key);
  }
  return std::string(mood);
}

NativeChatTrailingButton nativeChatTrailingButton(std::string_view draft, bool replying) {
  if (replying) return NativeChatTrailingButton::stop;
  if (!text::trimWhitespacesAndNewlines(draft).empty()) return NativeChatTrailingButton::send;
  return NativeChatTrailingButton::microphone;
}

NativeChatLinkedText nativeChatLinkedText(std::string_view text) {
  NativeChatLinkedText result;
  const std::u16string subject = text::toUTF16(text);
  std::size_t done = 0;  // UTF-16 offset of what the runs hold so far
  auto plain = [&](std::size_t end) {
    if (end > done) result.runs.push_back({text::toUTF8(std::u16string_view(subject).substr(done, end - done)), {}});
    done = end;
  };
  if (const auto& pattern = linkPattern()) {
    for (const text::RegexMatch& match : pattern->allMatches(subject)) {
      std::size_t end = match.span.end;
      while (end > match.span.begin && isTrailingPunctuation(subject[end - 1])) --end;
      const std::u16string_view address = std::u16string_view(subject).substr(match.span.begin, end - match.span.begin);
      if (!hasBody(address)) continue;
      plain(match.span.begin);
      std::string link = text::toUTF8(address);
      result.runs.push_back({link, link});
      done = end;
    }
  }
  plain(subject.size());
  return result;
}

std::string nativeChatEscapedHTML(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string NativeChatLinkedText::html() const {
  std::string out;
  for (const NativeChatTextRun& run : runs) {
    std::string body = nativeChatEscapedHTML(run.text);
    // Rich text folds white space; line breaks stay breaks.
    std::string shown;
    for (char c : body) {
      if (c == '\n') shown += "<br/>";
      else shown += c;
    }
    if (run.url) {
      out += "<a href=\"" + nativeChatEscapedHTML(*run.url) + "\">" + shown + "</a>";
    } else {
      out += shown;
    }
  }
  return out;
}

std::string NativeChatLinkedText::plain() const {
  std::string out;
  for (const NativeChatTextRun& run : runs) out += run.text;
  return out;
}

}  // namespace kw
