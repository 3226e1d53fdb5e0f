#include "tests/fakebackend/FakeTemplates.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kw::fake {

namespace {

constexpr std::int64_t kDay = 86400000;

// The proleptic Gregorian date of a count of days since 1970-01-01.
struct Civil {
  std::int64_t year;
  unsigned month, day;
};

Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

class Zone {
 public:
  explicit Zone(const std::string& id)
      : zone_(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id))), id_(id) {}

  const std::string& id() const { return id_; }

  // The zone's offset at an instant (`local` false) or at a wall-clock time
  // (`local` true), in milliseconds east of UTC.
  std::int64_t offset(std::int64_t millis, bool local) const {
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(static_cast<UDate>(millis), local, raw, dst, status);
    return U_FAILURE(status) ? 0 : static_cast<std::int64_t>(raw) + dst;
  }
  std::int64_t toWall(std::int64_t instant) const { return instant + offset(instant, false); }
  std::int64_t toInstant(std::int64_t wall) const { return wall - offset(wall, true); }

 private:
  std::unique_ptr<icu::TimeZone> zone_;  // ICU's "Etc/Unknown", which is UTC, for an id it does not know
  std::string id_;
};

std::string twoDigits(unsigned n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", n % 100);
  return text;
}

std::string dateText(std::int64_t days) {
  const Civil c = civilFromDays(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month, c.day);
  return text;
}

std::string isoText(std::int64_t instant) {
  const std::int64_t days = floorDiv(instant, kDay);
  const std::int64_t inDay = instant - days * kDay;
  const unsigned ms = static_cast<unsigned>(inDay % 1000);
  const unsigned seconds = static_cast<unsigned>(inDay / 1000);
  std::string text = dateText(days) + "T" + twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" +
                     twoDigits(seconds % 60);
  if (ms != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%03u", ms);
    text += fraction;
  }
  return text + "Z";
}

[[noreturn]] void malformed(std::string_view text, const char* why) {
  throw std::invalid_argument("template {{" + std::string(text) + "}}: " + why);
}

// Reads digits at `i`; none when there are none.
std::optional<std::int64_t> digits(std::string_view text, std::size_t& i, std::size_t most = 12) {
  const std::size_t start = i;
  std::int64_t n = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < most) {
    n = n * 10 + (text[i] - '0');
    ++i;
  }
  if (i == start) return std::nullopt;
  return n;
}

enum class Format { none, date, iso, ms };

struct Expanded {
  std::string text;
  std::optional<std::int64_t> number;  // an "ms" value
};

Expanded expandOne(std::string_view body, const std::int64_t now, const Zone& zone) {
  std::string_view expr = body;
  Format format = Format::none;
  if (const std::size_t bar = body.find('|'); bar != std::string_view::npos) {
    expr = body.substr(0, bar);
    const std::string_view name = body.substr(bar + 1);
    if (name == "date")
      format = Format::date;
    else if (name == "iso")
      format = Format::iso;
    else if (name == "ms")
      format = Format::ms;
    else
      malformed(body, "unknown format");
  }
  if (expr == "zone") {
    if (format != Format::none) malformed(body, "a zone takes no format");
    return {zone.id(), std::nullopt};
  }
  const bool day = expr.starts_with("day");
  if (!day && !expr.starts_with("now")) malformed(body, "neither \"now\" nor \"day\"");
  std::size_t i = 3;
  std::int64_t offset = 0;
  bool subDay = false;
  while (i < expr.size() && (expr[i] == '+' || expr[i] == '-')) {
    const std::int64_t sign = expr[i] == '-' ? -1 : 1;
    ++i;
    const std::optional<std::int64_t> n = digits(expr, i);
    if (!n) malformed(body, "an offset without digits");
    std::int64_t unit = 0;
    const std::string_view rest = expr.substr(i);
    if (rest.starts_with("ms")) {
      unit = 1, i += 2;
    } else if (rest.starts_with("d")) {
      unit = kDay, i += 1;
    } else if (rest.starts_with("h")) {
      unit = 3600000, i += 1;
    } else if (rest.starts_with("m")) {
      unit = 60000, i += 1;
    } else if (rest.starts_with("s")) {
      unit = 1000, i += 1;
    } else if (day) {
      unit = kDay;
    } else {
      malformed(body, "an offset without a unit");
    }
    subDay = subDay || unit != kDay;
    offset += sign * *n * unit;
  }
  std::optional<std::int64_t> timeOfDay;
  if (i < expr.size() && expr[i] == 'T') {
    if (!day) malformed(body, "a time of day after \"now\"");
    ++i;
    std::size_t start = i;
    const std::optional<std::int64_t> hours = digits(expr, i, 2);
    if (!hours || i - start != 2 || i >= expr.size() || expr[i] != ':') malformed(body, "a time is HH:MM");
    start = ++i;
    const std::optional<std::int64_t> minutes = digits(expr, i, 2);
    if (!minutes || i - start != 2) malformed(body, "a time is HH:MM");
    std::int64_t seconds = 0, millis = 0;
    if (i < expr.size() && expr[i] == ':') {
      start = ++i;
      const std::optional<std::int64_t> s = digits(expr, i, 2);
      if (!s || i - start != 2) malformed(body, "seconds are two digits");
      seconds = *s;
      if (i < expr.size() && expr[i] == '.') {
        start = ++i;
        const std::optional<std::int64_t> m = digits(expr, i, 3);
        if (!m || i - start != 3) malformed(body, "milliseconds are three digits");
        millis = *m;
      }
    }
    if (*hours > 23 || *minutes > 59 || seconds > 59) malformed(body, "no such time of day");
    timeOfDay = ((*hours * 60 + *minutes) * 60 + seconds) * 1000 + millis;
  }
  if (i != expr.size()) malformed(body, "unexpected text");

  std::int64_t instant = now + offset;
  if (day) {
    const std::int64_t today = floorDiv(zone.toWall(now), kDay);
    std::int64_t wall = today * kDay + offset;
    if (timeOfDay) wall = floorDiv(wall, kDay) * kDay + *timeOfDay;
    instant = zone.toInstant(wall);
    if (format == Format::none) format = timeOfDay || subDay ? Format::iso : Format::date;
  }
  if (format == Format::none) format = Format::iso;
  switch (format) {
    case Format::date:
      return {dateText(floorDiv(zone.toWall(instant), kDay)), std::nullopt};
    case Format::ms:
      return {std::to_string(instant), instant};
    default:
      return {isoText(instant), std::nullopt};
  }
}

// The string with its templates expanded; `number` is set when the whole
// string was one "ms" template.
Expanded expandText(const std::string& text, std::int64_t now, const Zone& zone) {
  Expanded out;
  std::size_t at = 0;
  bool whole = false;
  while (true) {
    const std::size_t open = text.find("{{", at);
    if (open == std::string::npos) break;
    const std::size_t close = text.find("}}", open + 2);
    if (close == std::string::npos) malformed(std::string_view(text).substr(open + 2), "no closing \"}}\"");
    out.text.append(text, at, open - at);
    Expanded one = expandOne(std::string_view(text).substr(open + 2, close - open - 2), now, zone);
    whole = open == 0 && close + 2 == text.size();
    if (whole) out.number = one.number;
    out.text += one.text;
    at = close + 2;
  }
  if (at == 0) return {text, std::nullopt};
  out.text.append(text, at, std::string::npos);
  return out;
}

JSONValue expand(const JSONValue& value, std::int64_t now, const Zone& zone) {
  if (const std::string* text = value.string()) {
    if (text->find("{{") == std::string::npos) return value;
    Expanded out = expandText(*text, now, zone);
    if (out.number) return JSONValue(*out.number);
    return JSONValue(std::move(out.text));
  }
  if (const JSONValue::Array* items = value.array()) {
    JSONValue::Array copy;
    copy.reserve(items->size());
    for (const JSONValue& item : *items) copy.push_back(expand(item, now, zone));
    return JSONValue(std::move(copy));
  }
  if (const JSONValue::Object* members = value.object()) {
    JSONValue::Object copy;
    for (const auto& [name, member] : *members) {
      std::string key = name.find("{{") == std::string::npos ? name : expandText(name, now, zone).text;
      copy.insert_or_assign(std::move(key), expand(member, now, zone));
    }
    return JSONValue(std::move(copy));
  }
  return value;
}

}  // namespace

JSONValue expandTemplates(const JSONValue& value, const TemplateClock& clock) {
  const Zone zone(clock.timeZone);
  return expand(value, clock.nowMillis, zone);
}

std::int64_t systemWallMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace kw::fake
