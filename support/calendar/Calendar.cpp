#include "support/calendar/Calendar.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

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

}  // namespace

bool isCalendarDay(std::string_view text) {
  if (!hasDayShape(text)) return false;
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

}  // namespace kw
