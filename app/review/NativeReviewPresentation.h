#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// The recap of one logical day or one Monday-based week, as the review page
// shows it, computed from the backend's review document on every access.
// The value keeps nothing besides the document; it reads the interface
// language and, for times of day, the review zone (the document's
// "timeZone" when ICU knows it, else ICU's default zone). It never reads the
// clock: the instant and today's key are arguments. No document makes a
// member fail: every read has a fallback.
//
// Day keys are "yyyy-MM-dd" texts of days that begin at 04:00 and compare
// as text in date order. Instants are milliseconds since 1970 (UTC); zones
// are ICU identifiers. Main thread (it reads the interface language).
struct NativeReviewPresentation {
  struct Tag {
    enum class Kind { named, ungrouped, unassigned, other };
    Kind kind = Kind::ungrouped;
    std::string text;  // named only

    static Tag named(std::string text) { return {Kind::named, std::move(text)}; }
    static Tag ungrouped() { return {Kind::ungrouped, {}}; }
    static Tag unassigned() { return {Kind::unassigned, {}}; }
    static Tag other() { return {Kind::other, {}}; }

    std::string id() const;
    // The tag's own text for a named tag; a localized label otherwise.
    std::string name() const;
    friend bool operator==(const Tag&, const Tag&) = default;
  };

  struct Row {
    std::string id;
    JSONValue matter;  // the ledger entry
    std::string name;
    double yourMs = 0;
    std::vector<JSONValue> segments;
    std::vector<double> dailyMs;
  };

  struct TagGroup {
    Tag tag;
    std::vector<Row> rows;
    double previousMs = 0;
    std::string id() const { return tag.id(); }
  };

  struct Metric {
    std::string id;
    std::string title;
    std::string value;
    std::string detail;
    std::string comparison;
    friend bool operator==(const Metric&, const Metric&) = default;
  };

  // A half-open range of whole hours of the logical day (4 to 28 span it).
  struct HourRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    friend bool operator==(const HourRange&, const HourRange&) = default;
  };

  struct UpcomingItem {
    std::string id;
    std::optional<std::string> time;
    std::string title;
    std::optional<std::string> source;
    friend bool operator==(const UpcomingItem&, const UpcomingItem&) = default;
  };

  struct UpcomingDay {
    std::string id;  // the day key
    std::vector<UpcomingItem> items;
    friend bool operator==(const UpcomingDay&, const UpcomingDay&) = default;
  };

  JSONValue response;

  // --- Without a document ---

  // The key of the logical day of the instant `nowMs` in `zone`.
  static std::string logicalDay(double nowMs, const std::string& zone);
  // The Monday on or before `day`; a text that is no day key unchanged.
  static std::string weekStart(const std::string& day);
  // `day` moved by `days`; a text that is no day key unchanged.
  static std::string shifted(const std::string& day, std::int64_t days);
  // The calendar date of the instant `ms` in `zone`, as a day key (the day
  // formatter: en_US_POSIX, Gregorian, "yyyy-MM-dd").
  static std::string dayKey(double ms, const std::string& zone);
  // The date of a day key written with the date pattern `format` in the
  // interface language; a text that is no day key unchanged.
  static std::string formattedDay(const std::string& day, std::string_view format);
  static std::string weekday(const std::string& day);
  static std::string dayTitle(const std::string& day);
  static std::string weekRange(const std::string& day);
  static std::string duration(double ms);
  static std::string minuteClock(double minutes);
  // The zone to use for `identifier`: itself when ICU knows it, else ICU's
  // default zone.
  static std::string reviewZone(const JSONValue& identifier);
  // The change from `previous` to `value` as a text; milliseconds when
  // `isDuration`.
  static std::string delta(double value, double previous, bool isDuration);
  // 64-bit FNV-1a over the UTF-8 bytes.
  static std::uint64_t stableHash(std::string_view text);
  static std::string upcomingDisplayTitle(const std::string& title, std::string_view kind);

  // --- Read from the document ---

  bool isWeek() const;
  // The review zone of this document.
  std::string zone() const;
  // Week: the ledger's days; day: the ledger itself as the only day.
  std::vector<JSONValue> days() const;
  std::string dayInWeek(const std::string& key, const std::string& today) const;
  std::string clock(double ms) const;
  JSONValue display(const JSONValue& matterID) const;
  std::string name(const JSONValue& matterID) const;
  Tag tag(const JSONValue& matterID) const;
  std::string checkpoint(const JSONValue& matterID) const;
  std::optional<std::string> status(const JSONValue& entry) const;
  std::vector<JSONValue> sortedMatters() const;
  std::vector<Row> rows() const;
  std::int64_t touchedCount() const;
  double maxDailyMs() const;
  std::vector<TagGroup> tagGroups() const;
  std::vector<TagGroup> timelineGroups() const;
  std::optional<Tag> dominantTag(const std::vector<JSONValue>& entries) const;

  bool hasComparison() const;
  std::vector<Metric> metrics() const;
  HourRange hours() const;
  double hourFraction(double ms, const std::string& day) const;
  std::vector<std::string> rhythmHighlights() const;
  std::optional<std::string> lateActivity() const;
  std::string chatLine() const;
  std::vector<std::string> interests() const;
  // A palette index 0 to 7 for a named tag, −1 for any other.
  int colorIndex(const Tag& tag) const;
  std::vector<UpcomingDay> upcomingDays() const;
  std::int64_t upcomingCount() const;
  std::optional<std::string> upcomingMore() const;
};

}  // namespace kw
