#include "support/calendar/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <memory>

#include "support/text/Text.h"

namespace kw {

namespace {

bool hasDayShape(std::string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : !(text[i] >= '0' && text[i] <= '9')) return false;
  }
  return true;
}

// Making a formatter loads locale data and costs far more than a parse, and
// an ICU formatter must not be used by two threads at once: each thread
// keeps its own.
icu::SimpleDateFormat* dayFormatter() {
  thread_local std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto made =
        std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::unique_ptr<icu::SimpleDateFormat>();
    made->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    made->setLenient(false);
    return made;
  }();
  return formatter.get();
}

bool readsBack(std::string_view text) {
  icu::SimpleDateFormat* format = dayFormatter();
  if (!format) return false;
  // The shape test leaves only ASCII, so each byte is one UTF-16 unit.
  char16_t units[10];
  for (std::size_t i = 0; i < 10; ++i) units[i] = static_cast<char16_t>(text[i]);
  const icu::UnicodeString input(units, 10);
  icu::ParsePosition position(0);
  const UDate date = format->parse(input, position);
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return false;
  icu::UnicodeString written;
  format->format(date, written);
  return written == input;
}

// A document names the same few days again and again (a week review has
// thousands of day members and some twenty days), and one ICU round trip
// costs microseconds, so each thread remembers the answers for the days it
// tested last. The answer is always ICU's.
class DayAnswers {
 public:
  // The day as the number yyyymmdd; the shape test made every digit one.
  static std::uint32_t key(std::string_view day) {
    std::uint32_t n = 0;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) n = n * 10 + static_cast<std::uint32_t>(day[i] - '0');
    return n;
  }

  bool isDay(std::string_view day) {
    const std::uint32_t k = key(day);
    Slot& slot = slots_[(k * 2654435761u) >> (32 - kBits)];
    if (slot.key != k + 1) slot = {k + 1, readsBack(day)};
    return slot.answer;
  }

 private:
  static constexpr unsigned kBits = 9;
  struct Slot {
    std::uint32_t key = 0;  // yyyymmdd + 1; 0 is an empty slot
    bool answer = false;
  };
  std::array<Slot, 1u << kBits> slots_{};
};

}  // namespace

bool isCalendarDay(std::string_view text) {
  if (!hasDayShape(text)) return false;
  thread_local DayAnswers answers;
  return answers.isDay(text);
}

std::optional<std::string> addCalendarDays(std::string_view day, std::int32_t days) {
  if (!isCalendarDay(day)) return std::nullopt;
  icu::SimpleDateFormat* format = dayFormatter();
  if (!format) return std::nullopt;
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(day.data(), 10));
  icu::ParsePosition position(0);
  const UDate date = format->parse(input, position);
  std::unique_ptr<icu::Calendar> calendar(format->getCalendar()->clone());
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(date, status);
  calendar->add(UCAL_DATE, days, status);
  if (U_FAILURE(status)) return std::nullopt;
  const std::int32_t era = calendar->get(UCAL_ERA, status);
  const std::int32_t year = calendar->get(UCAL_YEAR, status);
  const UDate shifted = calendar->getTime(status);
  if (U_FAILURE(status) || era != icu::GregorianCalendar::AD || year < 1 || year > 9999) return std::nullopt;
  icu::UnicodeString written;
  format->format(shifted, written);
  std::string text;
  written.toUTF8String(text);
  if (!hasDayShape(text)) return std::nullopt;
  return text;
}

bool isKnownTimeZone(std::string_view identifier) {
  if (identifier.empty() || !text::isValidUTF8(identifier)) return false;
  const icu::UnicodeString id =
      icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())));
  icu::UnicodeString canonical;
  UBool isSystemID = false;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(id, canonical, isSystemID, status);
  return U_SUCCESS(status) && isSystemID;
}

std::string systemTimeZoneIdentifier() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string identifier;
  id.toUTF8String(identifier);
  return identifier;
}

}  // namespace kw
