#include "app/design/BrannockText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "support/base/InternetDateTime.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// The calendar's range: 100 million days either side of 1970, as far as
// the formatter's arithmetic stays exact. Anything beyond is no time.
constexpr double maxMilliseconds = 8.64e15;

std::optional<double> millisecondsOf(const JSONValue& value) {
  if (const std::string* text = value.string()) {
    auto seconds = parseInternetDateTime(*text, false);
    if (!seconds) return std::nullopt;
    return *seconds * 1000;
  }
  if (auto number = value.number()) {
    if (!std::isfinite(*number)) return std::nullopt;
    // Strictly above 1e11 reads as milliseconds; 1e11 itself is seconds.
    const double milliseconds = *number > 1e11 ? *number : *number * 1000;
    if (!(std::fabs(milliseconds) <= maxMilliseconds)) return std::nullopt;
    return milliseconds;
  }
  return std::nullopt;
}

// One short-time formatter per language and time zone, per thread: ICU's
// formatters are costly to make and not safe to share between threads.
const icu::DateFormat* formatter(std::string_view language) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString zoneID;
  zone->getID(zoneID);
  std::string key(language);
  key += '\n';
  zoneID.toUTF8String(key);

  thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> cache;
  auto found = cache.find(key);
  if (found != cache.end()) return found->second.get();

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(std::string(language), status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::DateFormat> made(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  if (!made) return nullptr;
  made->adoptTimeZone(zone.release());
  return cache.emplace(std::move(key), std::move(made)).first->second.get();
}

}  // namespace

std::string brannockClock(const JSONValue& value) { return brannockClock(value, NativeLocalization::language()); }

std::string brannockClock(const JSONValue& value, std::string_view language) {
  const auto milliseconds = millisecondsOf(value);
  if (!milliseconds) return {};
  const icu::DateFormat* format = formatter(language);
  if (!format) return {};
  icu::UnicodeString text;
  format->format(static_cast<UDate>(*milliseconds), text);
  std::string result;
  text.toUTF8String(result);
  return result;
}

const JSONValue& brannockMessageSource(const JSONValue& item) {
  const JSONValue* message = item.find("message");
  if (message && message->isObject() && !message->dictionary().empty()) return *message;
  return item;
}

std::string brannockMessageText(const JSONValue& item) {
  const JSONValue& source = brannockMessageSource(item);
  if (const JSONValue* text = source.find("text"); text && text->isString()) return *text->string();
  if (const JSONValue* content = source.find("content"); content && content->isString()) return *content->string();
  return {};
}

}  // namespace kw
