#include "app/review/NativeReviewPresentation.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include "support/base/Numeric.h"
#include "support/calendar/Calendar.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

using Presentation = NativeReviewPresentation;
using Tag = NativeReviewPresentation::Tag;

const JSONValue& nullValue() {
  static const JSONValue value;
  return value;
}

const JSONValue& member(const JSONValue& value, std::string_view key) {
  const JSONValue* found = value.find(key);
  return found ? *found : nullValue();
}

// The whole part of a count, a duration or a minute taken from a document:
// too large saturates, and a value that is no finite number reads 0.
std::int64_t whole(double value) {
  if (!std::isfinite(value)) return 0;
  return clampedInt64(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

// Halves away from zero, as the rounding of minutes and averages asks.
std::int64_t rounded(double value) { return whole(std::round(value)); }

std::string language() { return NativeLocalization::language(); }

// --- ICU ---

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// ICU keeps dates as doubles and refuses instants far outside the years it
// can count; past this bound an instant has no calendar reading.
bool isCalendarInstant(double ms) { return std::isfinite(ms) && std::fabs(ms) <= 8.64e15; }

const icu::TimeZone& timeZone(const std::string& identifier) {
  thread_local std::unordered_map<std::string, std::unique_ptr<icu::TimeZone>> zones;
  auto found = zones.find(identifier);
  if (found == zones.end()) {
    found = zones.emplace(identifier, std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(unicode(identifier))))
                .first;
  }
  return *found->second;
}

// One Gregorian calendar per zone and thread, reset before each use.
icu::Calendar* calendar(const std::string& zone) {
  thread_local std::unordered_map<std::string, std::unique_ptr<icu::Calendar>> calendars;
  auto found = calendars.find(zone);
  if (found == calendars.end()) {
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::GregorianCalendar>(timeZone(zone), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    found = calendars.emplace(zone, std::move(made)).first;
  }
  return found->second.get();
}

// A date formatter for a pattern, a locale and a zone, kept per thread: the
// page formats the same few patterns over and over.
const icu::SimpleDateFormat* formatter(std::string_view pattern, std::string_view locale, const std::string& zone) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> cache;
  std::string key;
  key.append(pattern).append("\x1f").append(locale).append("\x1f").append(zone);
  if (auto found = cache.find(key); found != cache.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale =
      locale == "en_US_POSIX" ? icu::Locale("en_US_POSIX") : icu::Locale::forLanguageTag(std::string(locale), status);
  if (U_FAILURE(status)) return nullptr;
  auto made = std::make_unique<icu::SimpleDateFormat>(unicode(pattern), icuLocale, status);
  if (U_FAILURE(status)) return nullptr;
  UErrorCode calendarStatus = U_ZERO_ERROR;
  made->adoptCalendar(new icu::GregorianCalendar(timeZone(zone), icuLocale, calendarStatus));
  made->setLenient(false);
  return cache.emplace(std::move(key), std::move(made)).first->second.get();
}

const std::string utc = "UTC";

std::optional<UDate> parseDay(const std::string& day) {
  const icu::SimpleDateFormat* parser = formatter("yyyy-MM-dd", "en_US_POSIX", utc);
  if (!parser) return std::nullopt;
  const icu::UnicodeString source = unicode(day);
  icu::ParsePosition position(0);
  const UDate date = parser->parse(source, position);
  if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
  return date;
}

std::string format(UDate date, std::string_view pattern, std::string_view locale, const std::string& zone) {
  const icu::SimpleDateFormat* writer = formatter(pattern, locale, zone);
  if (!writer) return {};
  icu::UnicodeString out;
  writer->format(date, out);
  return utf8(out);
}

// The weekday of a parsed day key, 1 (Sunday) to 7 (Saturday).
std::optional<int> weekdayNumber(UDate date) {
  icu::Calendar* gregorian = calendar(utc);
  if (!gregorian) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  gregorian->setTime(date, status);
  const int weekday = gregorian->get(UCAL_DAY_OF_WEEK, status);
  if (U_FAILURE(status)) return std::nullopt;
  return weekday;
}

// A double as the shortest decimal that reads back to it, a whole value
// with ".0", as the ids of upcoming items write their start.
std::string shortestDecimal(double value) {
  char buffer[64];
  const bool plain = value == 0 || (std::fabs(value) < 9007199254740992.0 && std::fabs(value) >= 1e-4);
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    plain ? std::chars_format::fixed : std::chars_format::scientific);
  std::string text(buffer, result.ptr);
  if (plain && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// --- The catalog ---

// The document's matters by id, built once where a member names many
// matters, so that grouping never searches the catalog once per row.
class Catalog {
 public:
  explicit Catalog(const JSONValue& response) : matters_(response.list("matters")) {
    byText_.reserve(matters_.size());
    for (const JSONValue& matter : matters_) {
      if (const JSONValue* id = matter.find("id"); id && id->string()) byText_.emplace(*id->string(), &matter);
    }
  }

  const JSONValue* find(const JSONValue& id) const {
    if (const std::string* text = id.string()) {
      if (auto found = byText_.find(*text); found != byText_.end()) return found->second;
    }
    // Ids of another kind, and texts written in another normal form, match
    // as JSON values do.
    for (const JSONValue& matter : matters_) {
      if (member(matter, "id") == id) return &matter;
    }
    return nullptr;
  }

  Tag tag(const JSONValue& id) const {
    if (id.isNull()) return Tag::unassigned();
    return tagOf(find(id));
  }

  static Tag tagOf(const JSONValue* matter) {
    if (matter) {
      if (const JSONValue* tag = matter->find("tag"); tag && tag->string() && !tag->string()->empty()) {
        return Tag::named(*tag->string());
      }
    }
    return Tag::ungrouped();
  }

  std::string name(const JSONValue& id) const {
    if (id.isNull()) return L("没归到事的记录");
    if (const JSONValue* matter = find(id)) {
      if (const JSONValue* name = matter->find("name"); name && name->string()) return *name->string();
    }
    return L("未分类");
  }

 private:
  const JSONValue::Array& matters_;
  std::unordered_map<std::string_view, const JSONValue*> byText_;
};

Presentation::Row makeRow(const JSONValue& entry, const Catalog& catalog) {
  Presentation::Row row;
  const JSONValue& matterID = member(entry, "matterId");
  row.id = "matter:" + (matterID.string() ? *matterID.string() : std::string("unassigned"));
  row.matter = entry;
  row.name = catalog.name(matterID);
  row.yourMs = entry.number("yourMs", 0);
  if (const JSONValue* segments = entry.find("segments"); segments && segments->array()) {
    row.segments = *segments->array();
  }
  if (const JSONValue* daily = entry.find("dailyMs"); daily && daily->array()) {
    row.dailyMs.reserve(daily->array()->size());
    for (const JSONValue& value : *daily->array()) row.dailyMs.push_back(value.number().value_or(0));
  }
  return row;
}

// The ledger's entries of a matter, largest time first, equal times in the
// document's order. Each entry's time is read once, not once per comparison.
std::vector<const JSONValue*> sortedEntries(const JSONValue& response) {
  std::vector<std::pair<double, const JSONValue*>> timed;
  for (const JSONValue& entry : member(response, "ledger").list("matters")) {
    if (!member(entry, "matterId").isNull()) timed.emplace_back(entry.number("yourMs", 0), &entry);
  }
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const JSONValue*> entries;
  entries.reserve(timed.size());
  for (const auto& [time, entry] : timed) entries.push_back(entry);
  return entries;
}

std::vector<Presentation::Row> buildRows(const JSONValue& response, const Catalog& catalog) {
  const std::vector<const JSONValue*> entries = sortedEntries(response);
  std::vector<Presentation::Row> rows;
  rows.reserve(entries.size() + 1);
  for (const JSONValue* entry : entries) rows.push_back(makeRow(*entry, catalog));
  for (const JSONValue& entry : member(response, "ledger").list("matters")) {
    if (member(entry, "matterId").isNull()) {
      rows.push_back(makeRow(entry, catalog));
      break;
    }
  }
  return rows;
}

double rowsTotal(const std::vector<Presentation::Row>& rows) {
  double total = 0;
  for (const auto& row : rows) total += row.yourMs;
  return total;
}

std::vector<Presentation::TagGroup> buildTagGroups(const JSONValue& response, const Catalog& catalog) {
  std::vector<Presentation::TagGroup> groups;
  std::unordered_map<std::string, std::size_t> byID;
  for (Presentation::Row& row : buildRows(response, catalog)) {
    Tag tag = catalog.tag(member(row.matter, "matterId"));
    std::string id = tag.id();
    auto [at, inserted] = byID.emplace(std::move(id), groups.size());
    if (inserted) groups.push_back({std::move(tag), {}, 0});
    groups[at->second].rows.push_back(std::move(row));
  }
  for (auto& group : groups) {
    std::stable_sort(group.rows.begin(), group.rows.end(), [](const auto& a, const auto& b) {
      if (a.yourMs != b.yourMs) return a.yourMs > b.yourMs;
      return a.id < b.id;
    });
  }
  for (const JSONValue& entry : member(response, "previous").list("matters")) {
    const Tag tag = catalog.tag(member(entry, "matterId"));
    if (auto found = byID.find(tag.id()); found != byID.end()) {
      groups[found->second].previousMs += entry.number("yourMs", 0);
    }
  }
  std::vector<std::pair<double, std::string>> keys;
  keys.reserve(groups.size());
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    order[i] = i;
    keys.emplace_back(rowsTotal(groups[i].rows), groups[i].tag.id());
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const bool aLast = groups[a].tag.kind == Tag::Kind::unassigned;
    const bool bLast = groups[b].tag.kind == Tag::Kind::unassigned;
    if (aLast != bLast) return bLast;
    if (keys[a].first != keys[b].first) return keys[a].first > keys[b].first;
    return keys[a].second < keys[b].second;
  });
  std::vector<Presentation::TagGroup> sorted;
  sorted.reserve(groups.size());
  for (std::size_t index : order) sorted.push_back(std::move(groups[index]));
  return sorted;
}

}  // namespace

// --- Tag ---

std::string Tag::id() const {
  switch (kind) {
    case Kind::named:
      return "tag:" + text;
    case Kind::ungrouped:
      return "ungrouped";
    case Kind::unassigned:
      return "unassigned";
    case Kind::other:
      return "other";
  }
  return {};
}

std::string Tag::name() const {
  switch (kind) {
    case Kind::named:
      return text;
    case Kind::ungrouped:
      return L("未分组");
    case Kind::unassigned:
      return L("没归到事的记录");
    case Kind::other:
      return L("其他");
  }
  return {};
}

// --- Without a document ---

std::string Presentation::reviewZone(const JSONValue& identifier) {
  if (const std::string* text = identifier.string(); text && isKnownTimeZone(*text)) return *text;
  return systemTimeZoneIdentifier();
}

std::string Presentation::dayKey(double ms, const std::string& zone) {
  if (!isCalendarInstant(ms)) return {};
  return format(ms, "yyyy-MM-dd", "en_US_POSIX", zone);
}

std::string Presentation::logicalDay(double nowMs, const std::string& zone) {
  icu::Calendar* local = calendar(zone);
  if (!local || !isCalendarInstant(nowMs)) return {};
  UErrorCode status = U_ZERO_ERROR;
  local->setTime(nowMs, status);
  if (local->get(UCAL_HOUR_OF_DAY, status) <= 3) local->add(UCAL_DATE, -1, status);
  const UDate date = local->getTime(status);
  if (U_FAILURE(status)) return {};
  return dayKey(date, zone);
}

std::string Presentation::shifted(const std::string& day, std::int64_t days) {
  const std::optional<UDate> date = parseDay(day);
  if (!date) return day;
  if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max()) return day;
  icu::Calendar* gregorian = calendar(utc);
  if (!gregorian) return day;
  UErrorCode status = U_ZERO_ERROR;
  gregorian->setTime(*date, status);
  gregorian->add(UCAL_DATE, static_cast<std::int32_t>(days), status);
  const UDate moved = gregorian->getTime(status);
  if (U_FAILURE(status)) return day;
  return dayKey(moved, utc);
}

std::string Presentation::weekStart(const std::string& day) {
  const std::optional<UDate> date = parseDay(day);
  if (!date) return day;
  const std::optional<int> weekday = weekdayNumber(*date);
  if (!weekday) return day;
  return shifted(day, -((*weekday + 5) % 7));
}

std::string Presentation::formattedDay(const std::string& day, std::string_view pattern) {
  const std::optional<UDate> date = parseDay(day);
  if (!date) return day;
  return format(*date, pattern, language(), utc);
}

std::string Presentation::weekday(const std::string& day) {
  if (language() == "ja-JP") return formattedDay(day, "EEEE");
  const std::optional<UDate> date = parseDay(day);
  if (!date) return day;
  static constexpr std::string_view names[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  const std::optional<int> weekday = weekdayNumber(*date);
  if (!weekday || *weekday < 1 || *weekday > 7) return day;
  return L(names[*weekday - 1]);
}

std::string Presentation::dayTitle(const std::string& day) {
  const std::string current = language();
  if (current == "en-US") return weekday(day) + ", " + formattedDay(day, "MMM d");
  if (current == "ja-JP") return formattedDay(day, "M月d日（EEE）");
  return formattedDay(day, "M月d日") + " " + weekday(day);
}

std::string Presentation::weekRange(const std::string& day) {
  const std::string start = weekStart(day);
  const std::string end = shifted(start, 6);
  const bool sameMonth = start.substr(0, 7) == end.substr(0, 7);
  const std::string separator = " \u2013 ";
  if (language() == "en-US") {
    return formattedDay(start, "MMM d") + separator + formattedDay(end, sameMonth ? "d" : "MMM d");
  }
  return formattedDay(start, "M月d日") + separator + formattedDay(end, sameMonth ? "d日" : "M月d日");
}

std::string Presentation::duration(double ms) {
  const double positive = std::isnan(ms) ? 0 : std::max(ms, 0.0);
  const std::int64_t minutes = whole(positive / 60000);
  if (minutes < 60) return L("%@ 分钟", {decimal(minutes)});
  return L("%@ 小时 %@ 分钟", {decimal(minutes / 60), decimal(minutes % 60)});
}

std::string Presentation::minuteClock(double minutes) {
  const std::int64_t m = rounded(minutes);
  const std::int64_t hours = m / 60 - (m / 1440) * 24;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(hours),
                static_cast<long long>(m % 60));
  return buffer;
}

std::string Presentation::delta(double value, double previous, bool isDuration) {
  const double d = value - previous;
  std::string amount;
  if (isDuration) {
    amount = duration(std::isnan(d) ? 0 : std::fabs(d));
  } else {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(d));
    amount = buffer;
  }
  if (d == 0) return L("与上期相同");
  if (d > 0) return L("多 %@", {amount});
  return L("少 %@", {amount});
}

std::uint64_t Presentation::stableHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string Presentation::upcomingDisplayTitle(const std::string& title, std::string_view kind) {
  if (kind != "reminder" && kind != "told") return title;
  static constexpr std::string_view prefixes[] = {"提醒：", "提醒:", "Reminder:", "Reminder：", "リマインド：", "リマインド:"};
  for (const std::string_view prefix : prefixes) {
    if (std::string_view(title).starts_with(prefix)) {
      std::size_t at = prefix.size();
      while (at < title.size()) {
        std::size_t next = at;
        if (!text::isUnicodeWhiteSpace(text::nextScalar(title, next))) break;
        at = next;
      }
      return title.substr(at);
    }
  }
  return title;
}

// --- Read from the document ---

bool Presentation::isWeek() const {
  const JSONValue& period = member(response, "period");
  return period.string() && *period.string() == "week";
}

std::string Presentation::zone() const { return reviewZone(member(response, "timeZone")); }

std::vector<JSONValue> Presentation::days() const {
  if (isWeek()) return member(response, "ledger").list("days");
  return {member(response, "ledger")};
}

std::string Presentation::dayInWeek(const std::string& key, const std::string& today) const {
  const std::string start = weekStart(key);
  const std::string end = std::min(shifted(start, 6), today);
  const std::string* latest = nullptr;
  const std::vector<JSONValue> all = days();
  for (const JSONValue& day : all) {
    if (!(day.number("yourMs", 0) > 0)) continue;
    const std::string* logical = member(day, "logicalDay").string();
    const std::string& text = logical ? *logical : std::string();
    if (!logical || text < start || text > end) continue;
    if (!latest || *latest < text) latest = logical;
  }
  return latest ? *latest : end;
}

namespace {

std::string clockIn(double ms, const std::string& zone) {
  if (!isCalendarInstant(ms)) return "—";
  return format(ms, "HH:mm", language(), zone);
}

}  // namespace

std::string Presentation::clock(double ms) const { return clockIn(ms, zone()); }

JSONValue Presentation::display(const JSONValue& matterID) const {
  for (const JSONValue& matter : response.list("matters")) {
    if (member(matter, "id") == matterID) return matter;
  }
  return JSONValue();
}

std::string Presentation::name(const JSONValue& matterID) const { return Catalog(response).name(matterID); }

Tag Presentation::tag(const JSONValue& matterID) const {
  if (matterID.isNull()) return Tag::unassigned();
  const JSONValue matter = display(matterID);
  return Catalog::tagOf(matter.isNull() ? nullptr : &matter);
}

std::string Presentation::checkpoint(const JSONValue& matterID) const {
  if (matterID.isNull()) return {};
  const JSONValue matter = display(matterID);
  if (isWeek()) return matter.text("checkpoint", "");
  const JSONValue& logicalDay = member(member(response, "ledger"), "logicalDay");
  for (const JSONValue& checkpoint : matter.list("checkpoints")) {
    if (member(checkpoint, "logicalDay") == logicalDay) return checkpoint.text("checkpoint", "");
  }
  return {};
}

std::optional<std::string> Presentation::status(const JSONValue& entry) const {
  const JSONValue& matterID = member(entry, "matterId");
  const double yourMs = entry.number("yourMs", 0);
  if (matterID.isNull() || !(yourMs > 0)) return std::nullopt;
  if (!isWeek()) {
    if (!(member(entry, "contexts").number("leisure", 0) < yourMs)) return std::nullopt;
    for (const JSONValue& completed : member(response, "ledger").list("completedMatterIds")) {
      if (completed == matterID) return L("收尾");
    }
    return L("停在这");
  }
  const JSONValue matter = display(matterID);
  const JSONValue& completedAt = member(matter, "completedAt");
  if (matter.text("status", "") == "done" && completedAt.isNumber()) {
    return L("收尾 · %@", {dayKey(*completedAt.number(), zone())});
  }
  if (const std::optional<double> shelved = member(matter, "shelvedDays").number(); shelved && *shelved >= 3) {
    return L("搁置 %@ 天", {decimal(whole(*shelved))});
  }
  if (std::string text = checkpoint(matterID); !text.empty()) return text;
  return L("停在这");
}

std::vector<JSONValue> Presentation::sortedMatters() const {
  std::vector<JSONValue> result;
  for (const JSONValue* entry : sortedEntries(response)) result.push_back(*entry);
  return result;
}

std::vector<Presentation::Row> Presentation::rows() const { return buildRows(response, Catalog(response)); }

std::int64_t Presentation::touchedCount() const {
  std::vector<std::string_view> seen;
  for (const JSONValue& entry : member(response, "ledger").list("matters")) {
    const std::string* id = member(entry, "matterId").string();
    if (id && entry.number("yourMs", 0) > 0) seen.push_back(*id);
  }
  std::sort(seen.begin(), seen.end());
  return static_cast<std::int64_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
}

double Presentation::maxDailyMs() const {
  double largest = 0;
  bool any = false;
  for (const Row& row : rows()) {
    for (const double value : row.dailyMs) {
      if (!any || value > largest) largest = value;
      any = true;
    }
  }
  return largest;
}

std::vector<Presentation::TagGroup> Presentation::tagGroups() const {
  return buildTagGroups(response, Catalog(response));
}

std::vector<Presentation::TagGroup> Presentation::timelineGroups() const {
  std::vector<TagGroup> groups = tagGroups();
  std::optional<TagGroup> unassigned;
  if (!groups.empty() && groups.back().tag.kind == Tag::Kind::unassigned) {
    unassigned = std::move(groups.back());
    groups.pop_back();
  }
  if (groups.size() >= 7) {
    TagGroup other{Tag::other(), {}, 0};
    for (std::size_t i = 6; i < groups.size(); ++i) {
      for (Row& row : groups[i].rows) other.rows.push_back(std::move(row));
    }
    groups.resize(6);
    groups.push_back(std::move(other));
  }
  if (unassigned) groups.push_back(std::move(*unassigned));
  return groups;
}

std::optional<Tag> Presentation::dominantTag(const std::vector<JSONValue>& entries) const {
  const Catalog catalog(response);
  std::vector<std::pair<Tag, double>> totals;
  for (const JSONValue& entry : entries) {
    for (const JSONValue& matter : entry.list("matters")) {
      const double yourMs = matter.number("yourMs", 0);
      if (!(yourMs > 0)) continue;
      Tag tag = catalog.tag(member(matter, "matterId"));
      auto found = std::find_if(totals.begin(), totals.end(), [&](const auto& total) { return total.first == tag; });
      if (found == totals.end()) {
        totals.emplace_back(std::move(tag), yourMs);
      } else {
        found->second += yourMs;
      }
    }
  }
  const std::pair<Tag, double>* best = nullptr;
  for (const auto& total : totals) {
    if (!best || total.second > best->second || (total.second == best->second && total.first.id() < best->first.id())) {
      best = &total;
    }
  }
  if (!best) return std::nullopt;
  return best->first;
}

// --- Metrics ---

bool Presentation::hasComparison() const {
  if (isWeek()) return member(response, "previous").number("recordedDays", 0) > 0;
  return member(response, "comparison").number("days", 0) >= 3;
}

std::vector<Presentation::Metric> Presentation::metrics() const {
  const bool week = isWeek();
  const bool compared = hasComparison();
  const JSONValue& ledger = member(response, "ledger");
  const JSONValue& previous = member(response, "previous");
  const Catalog catalog(response);
  std::vector<Metric> cards;

  Metric your{"your", L("你的时间"), duration(ledger.number("yourMs", 0)),
              L("其中工作 %@", {duration(member(ledger, "contexts").number("work", 0))}), ""};
  if (compared && week) {
    your.comparison = delta(ledger.number("yourMs", 0), previous.number("yourMs", 0), true);
  } else if (compared) {
    const double yourMs = ledger.number("yourMs", 0);
    const double average = member(response, "comparison").number("averageYourMs", 0);
    your.comparison = yourMs == average ? L("与近 28 天日均相同") : L("比近 28 天日均%@", {delta(yourMs, average, true)});
  }
  cards.push_back(std::move(your));

  if (week) {
    const double recorded = ledger.number("recordedDays", 0);
    std::string detail;
    if (recorded != 7) {
      for (const JSONValue& day : ledger.list("days")) {
        if (!(day.number("yourMs", 0) > 0)) continue;
        if (!detail.empty()) detail += " · ";
        detail += weekday(day.text("logicalDay", ""));
      }
    }
    cards.push_back({"days", L("有记录"), L("%@ 天", {decimal(whole(recorded))}), std::move(detail),
                     compared ? delta(recorded, previous.number("recordedDays", 0), false) : std::string()});
  }

  // The named groups of the rows with their times: the first of them in
  // group order is the one with the most time, equal times by tag id.
  std::unordered_map<std::string, double> named;
  for (const JSONValue& entry : ledger.list("matters")) {
    const JSONValue& matterID = member(entry, "matterId");
    if (matterID.isNull()) continue;
    if (Tag tag = catalog.tag(matterID); tag.kind == Tag::Kind::named) named[tag.text] += entry.number("yourMs", 0);
  }
  const std::pair<const std::string, double>* largest = nullptr;
  for (const auto& group : named) {
    if (!largest || group.second > largest->second ||
        (group.second == largest->second && group.first < largest->first)) {
      largest = &group;
    }
  }
  Metric groupCard{"groups", week ? std::string() : L("%@ 件事", {decimal(touchedCount())}),
                   L("%@ 组", {decimal(static_cast<std::int64_t>(named.size()))}), "", ""};
  if (!week && largest) groupCard.detail = L("最多：%@ %@", {largest->first, duration(largest->second)});
  cards.push_back(std::move(groupCard));

  const JSONValue& longest = member(ledger, "longest");
  Metric longestCard{"longest", L("最长一段"), longest.isNull() ? std::string("—") : duration(longest.number("yourMs", 0)),
                     "", ""};
  if (!week && !longest.isNull()) longestCard.detail = catalog.name(member(longest, "matterId"));
  if (week && compared) {
    longestCard.comparison =
        delta(longest.number("yourMs", 0), member(previous, "longest").number("yourMs", 0), true);
  }
  cards.push_back(std::move(longestCard));

  if (!week) {
    const auto side = [&](std::string_view key) {
      const std::optional<double> at = member(ledger, key).number();
      return at ? clock(*at) : std::string("—");
    };
    cards.push_back({"span", L("开工到收工"), side("startAt") + "\u2013" + side("endAt"), "", ""});
  } else {
    const std::optional<double> start = member(ledger, "averageStartMinute").number();
    Metric startCard{"start", L("平均开工"), start ? minuteClock(*start) : std::string("—"), "", ""};
    const std::optional<double> previousStart = member(previous, "averageStartMinute").number();
    if (compared && start && previousStart) {
      const double diff = *start - *previousStart;
      const std::string amount = duration(static_cast<double>(rounded(std::fabs(diff))) * 60000);
      startCard.comparison = diff < 0 ? L("早 %@", {amount}) : L("晚 %@", {amount});
    }
    cards.push_back(std::move(startCard));
  }

  const double agentMs = ledger.number("agentMs", 0);
  if (agentMs > 0) {
    cards.push_back({"agent", L("Agent 替你跑"), duration(agentMs), "",
                     week && compared ? delta(agentMs, previous.number("agentMs", 0), true) : std::string()});
  }
  return cards;
}

Presentation::HourRange Presentation::hours() const {
  // Hours beyond any day are held to a range in which the window's
  // arithmetic cannot overflow.
  constexpr double bound = 1 << 20;
  bool any = false;
  std::int64_t first = 0;
  std::int64_t last = 0;
  const auto visit = [&](const JSONValue& entry) {
    if (!(entry.number("yourMs", 0) > 0)) return;
    const std::int64_t hour = whole(std::clamp(entry.number("hour", 0), -bound, bound));
    first = any ? std::min(first, hour) : hour;
    last = any ? std::max(last, hour) : hour;
    any = true;
  };
  if (isWeek()) {
    for (const JSONValue& day : member(response, "ledger").list("days")) {
      for (const JSONValue& entry : day.list("hours")) visit(entry);
    }
    return {any ? std::min<std::int64_t>(8, first) : 8, any ? std::max<std::int64_t>(24, last + 1) : 24};
  }
  for (const JSONValue& entry : member(response, "ledger").list("hours")) visit(entry);
  if (!any) return {8, 12};
  const std::int64_t end = last + 1;
  const std::int64_t pad = std::max<std::int64_t>(0, 4 - (end - first));
  HourRange range{first - (pad + 1) / 2, end + pad / 2};
  if (range.lower <= 3) {
    range.upper += 4 - range.lower;
    range.lower = 4;
  }
  if (range.upper > 28) {
    range.lower -= range.upper - 28;
    range.upper = 28;
  }
  return range;
}

double Presentation::hourFraction(double ms, const std::string& day) const {
  const std::string local = zone();
  icu::Calendar* clockCalendar = calendar(local);
  if (!clockCalendar || !isCalendarInstant(ms)) return 0;
  UErrorCode status = U_ZERO_ERROR;
  clockCalendar->setTime(ms, status);
  const int hour = clockCalendar->get(UCAL_HOUR_OF_DAY, status);
  const int minute = clockCalendar->get(UCAL_MINUTE, status);
  const int second = clockCalendar->get(UCAL_SECOND, status);
  if (U_FAILURE(status)) return 0;
  double position = hour + minute / 60.0 + second / 3600.0;
  if (day < dayKey(ms, local)) position += 24;
  return position;
}

std::vector<std::string> Presentation::rhythmHighlights() const {
  const JSONValue& ledger = member(response, "ledger");
  if (!isWeek()) {
    return {L("%@ 段", {decimal(whole(ledger.number("segmentCount", 0)))}),
            L("切换 %@ 次", {decimal(whole(ledger.number("switches", 0)))})};
  }
  std::vector<std::string> lines;
  const JSONValue& rhythm = member(ledger, "rhythm");
  const JSONValue& peak = member(rhythm, "peakThreeHours");
  if (const std::optional<double> start = member(peak, "startHour").number(); start && peak.number("yourMs", 0) > 0) {
    lines.push_back(L("%@–%@ 是最集中的三小时", {minuteClock(*start * 60), minuteClock((*start + 3) * 60)}));
  }
  const JSONValue& latest = member(rhythm, "latestEnd");
  const std::string* latestDay = member(latest, "logicalDay").string();
  if (const std::optional<double> minute = member(latest, "minute").number(); latestDay && minute) {
    lines.push_back(L("最晚收工：%@ %@", {weekday(*latestDay), minuteClock(*minute)}));
  }
  if (const std::optional<double> switches = member(rhythm, "averageSwitches").number()) {
    lines.push_back(L("平均每天切换 %@ 次", {decimal(rounded(*switches))}));
  }
  return lines;
}

std::optional<std::string> Presentation::lateActivity() const {
  if (!isWeek()) return std::nullopt;
  const JSONValue& rhythm = member(member(response, "ledger"), "rhythm");
  const std::int64_t days = whole(rhythm.number("lateDayCount", 0));
  if (days <= 0) return std::nullopt;
  const Catalog catalog(response);
  std::string names;
  int named = 0;
  for (const JSONValue& late : rhythm.list("lateMatters")) {
    if (named == 3) break;
    const JSONValue& matterID = member(late, "matterId");
    if (matterID.isNull() || !(late.number("yourMs", 0) > 0)) continue;
    if (named > 0) names += "、";
    names += catalog.name(matterID);
    ++named;
  }
  if (named > 0) return L("%@ 天在 21 点后仍有活动，主要是 %@", {decimal(days), names});
  return L("%@ 天在 21 点后仍有活动", {decimal(days)});
}

std::string Presentation::chatLine() const {
  const JSONValue& ledger = member(response, "ledger");
  return L("和她聊了 %@ 次 · 她开口 %@ 次",
           {decimal(whole(ledger.number("chatCount", 0))), decimal(whole(ledger.number("proactiveCount", 0)))});
}

std::vector<std::string> Presentation::interests() const {
  const JSONValue::Array& all = member(response, "ledger").list("interests");
  const std::size_t count = isWeek() ? all.size() : std::min<std::size_t>(3, all.size());
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    const JSONValue& interest = all[i];
    const bool played = interest.text("engagement", "") == "played" || interest.text("medium", "") == "game";
    lines.push_back(L(played ? "玩了 %@" : "看了 %@", {interest.text("subject", "")}));
  }
  return lines;
}

int Presentation::colorIndex(const Tag& tag) const {
  if (tag.kind != Tag::Kind::named) return -1;
  for (const JSONValue& matter : response.list("matters")) {
    const std::string* text = member(matter, "tag").string();
    if (!text || !(*text == tag.text || text::canonicallyEqual(*text, tag.text))) continue;
    if (const std::optional<double> color = member(matter, "tagColor").number()) {
      return static_cast<int>(whole(*color) % 8);
    }
  }
  return static_cast<int>(stableHash(tag.text) & 7);
}

std::vector<Presentation::UpcomingDay> Presentation::upcomingDays() const {
  const bool week = isWeek();
  const Catalog catalog(response);
  const std::string local = zone();
  std::vector<UpcomingDay> result;
  for (const JSONValue& day : response.list("upcoming")) {
    UpcomingDay upcoming;
    upcoming.id = day.text("logicalDay", "");
    const JSONValue::Array& items = day.list("items");
    const std::size_t count = week ? items.size() : std::min<std::size_t>(5, items.size());
    std::unordered_map<std::string, int> seen;
    for (std::size_t i = 0; i < count; ++i) {
      const JSONValue& item = items[i];
      const std::string kind = item.text("kind", "");
      const std::string title = item.text("title", "");
      const std::optional<double> startsAt = member(item, "startsAt").number();
      const JSONValue& matterID = member(item, "matterId");
      std::string key = kind + ":" + (matterID.string() ? *matterID.string() : std::string()) + ":" +
                        shortestDecimal(startsAt.value_or(0)) + ":" + title;
      const int occurrence = ++seen[key];
      UpcomingItem entry;
      entry.id = key + ":" + std::to_string(occurrence);
      if (kind == "calendar") {
        entry.source = L("日历 · 有别人");
      } else if (kind == "told") {
        entry.source = L("你说过的");
      } else if (kind == "reminder") {
        entry.source = L("她会提醒你");
      }
      if (startsAt) entry.time = member(item, "allDay").boolean() == true ? L("全天") : clockIn(*startsAt, local);
      entry.title = kind == "stop" ? L("%@ · 停在：%@", {catalog.name(matterID), title}) : upcomingDisplayTitle(title, kind);
      upcoming.items.push_back(std::move(entry));
    }
    if (week && upcoming.items.empty()) continue;
    result.push_back(std::move(upcoming));
  }
  return result;
}

std::int64_t Presentation::upcomingCount() const {
  std::int64_t count = 0;
  for (const JSONValue& day : response.list("upcoming")) count += static_cast<std::int64_t>(day.list("items").size());
  return count;
}

std::optional<std::string> Presentation::upcomingMore() const {
  if (isWeek()) return std::nullopt;
  const std::int64_t count = upcomingCount();
  if (count <= 5) return std::nullopt;
  return L("还有 %@ 件", {decimal(count - 5)});
}

}  // namespace kw
