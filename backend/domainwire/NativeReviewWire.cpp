#include "backend/domainwire/NativeReviewWire.h"

#include <cmath>
#include <initializer_list>

#include "backend/domainwire/NativeDomainWire.h"
#include "support/calendar/Calendar.h"
#include "support/text/Text.h"

namespace kw::NativeReviewWire {

namespace {

using NativeDomainWire::exact;
using NativeDomainWire::isCount;

void require(bool accepted) {
  if (!accepted) throw NativeDomainWire::failure("invalid_review_response");
}

const JSONValue& member(const JSONValue& object, std::string_view name) {
  // Only called after the object's member list passed, so the member is there.
  return *object.find(name);
}

bool isAmount(const JSONValue& value) {
  const std::optional<double> n = value.number();
  return n && std::isfinite(*n) && *n >= 0;
}

bool isNullOrAmount(const JSONValue& value) { return value.isNull() || isAmount(value); }

bool isText(const JSONValue& value) { return value.isString(); }

bool isId(const JSONValue& value) {
  const std::string* text = value.string();
  if (!text || text->empty()) return false;
  return text::utf16Length(*text) <= 160;
}

bool isOptionalId(const JSONValue& value) { return value.isNull() || isId(value); }

bool isReviewDay(const JSONValue& value) { return value.string() && day(*value.string()); }

bool isWholeWithin(const JSONValue& value, double low, double high) {
  const std::optional<double> n = value.number();
  return n && std::isfinite(*n) && *n >= low && *n <= high && std::round(*n) == *n;
}

const JSONValue::Array& requireArray(const JSONValue& value) {
  require(value.isArray());
  return *value.array();
}

void interval(const JSONValue& object) {
  const JSONValue& start = member(object, "startAt");
  const JSONValue& end = member(object, "endAt");
  require(isAmount(start));
  require(isAmount(end));
  require(*end.number() >= *start.number());
}

void contexts(const JSONValue& value) {
  exact(value, {"work", "personal", "leisure", "unclassified"});
  for (std::string_view name : {"work", "personal", "leisure", "unclassified"}) require(isAmount(member(value, name)));
}

// A matter's share of an hour and of a late day have the same two members.
void matterShare(const JSONValue& share) {
  exact(share, {"matterId", "yourMs"});
  require(isOptionalId(member(share, "matterId")));
  require(isAmount(member(share, "yourMs")));
}

void ledger(const JSONValue& value, bool week);

void dayLedger(const JSONValue& value) {
  require(isReviewDay(member(value, "logicalDay")));
  require(isNullOrAmount(member(value, "startAt")));
  require(isNullOrAmount(member(value, "endAt")));
  require(isNullOrAmount(member(value, "startMinute")));
  for (const JSONValue& hour : requireArray(member(value, "hours"))) {
    exact(hour, {"startAt", "endAt", "hour", "yourMs", "dominantMatterId", "matters"});
    interval(hour);
    require(isWholeWithin(member(hour, "hour"), 4, 27));
    require(isAmount(member(hour, "yourMs")));
    require(isOptionalId(member(hour, "dominantMatterId")));
    for (const JSONValue& share : requireArray(member(hour, "matters"))) matterShare(share);
  }
}

void weekLedger(const JSONValue& value) {
  require(isReviewDay(member(value, "fromDay")));
  require(isReviewDay(member(value, "toDay")));
  require(isCount(member(value, "recordedDays")));
  require(isNullOrAmount(member(value, "averageStartMinute")));
  const JSONValue::Array& days = requireArray(member(value, "days"));
  require(days.size() == 7);
  for (const JSONValue& dayLedgerValue : days) ledger(dayLedgerValue, false);
  const JSONValue& rhythm = member(value, "rhythm");
  exact(rhythm, {"peakThreeHours", "lateDayCount", "lateMatters", "latestEnd", "averageSwitches"});
  require(isCount(member(rhythm, "lateDayCount")));
  require(isNullOrAmount(member(rhythm, "averageSwitches")));
  const JSONValue& peak = member(rhythm, "peakThreeHours");
  if (!peak.isNull()) {
    exact(peak, {"startHour", "yourMs"});
    require(isAmount(member(peak, "startHour")));
    require(isAmount(member(peak, "yourMs")));
  }
  const JSONValue& latest = member(rhythm, "latestEnd");
  if (!latest.isNull()) {
    exact(latest, {"logicalDay", "at", "minute"});
    require(isReviewDay(member(latest, "logicalDay")));
    require(isAmount(member(latest, "at")));
    require(isAmount(member(latest, "minute")));
  }
  for (const JSONValue& share : requireArray(member(rhythm, "lateMatters"))) matterShare(share);
}

void ledger(const JSONValue& value, bool week) {
  if (week) {
    exact(value, {"yourMs", "agentMs", "awayMs", "segmentCount", "switches", "touchedCount", "chatCount",
                  "proactiveCount", "contexts", "matters", "longest", "completedMatterIds", "interests", "fromDay",
                  "toDay", "days", "recordedDays", "averageStartMinute", "rhythm"});
  } else {
    exact(value, {"yourMs", "agentMs", "awayMs", "segmentCount", "switches", "touchedCount", "chatCount",
                  "proactiveCount", "contexts", "matters", "longest", "completedMatterIds", "interests", "logicalDay",
                  "hours", "startAt", "endAt", "startMinute"});
  }
  for (std::string_view name : {"yourMs", "agentMs", "awayMs"}) require(isAmount(member(value, name)));
  for (std::string_view name : {"segmentCount", "switches", "touchedCount", "chatCount", "proactiveCount"})
    require(isCount(member(value, name)));
  contexts(member(value, "contexts"));
  for (const JSONValue& id : requireArray(member(value, "completedMatterIds"))) require(isId(id));
  for (const JSONValue& interest : requireArray(member(value, "interests"))) {
    exact(interest, {"id", "subject", "medium", "engagement", "startAt", "endAt"});
    interval(interest);
    require(isOptionalId(member(interest, "id")));
    for (std::string_view name : {"subject", "medium", "engagement"}) require(isText(member(interest, name)));
  }
  const JSONValue& longest = member(value, "longest");
  if (!longest.isNull()) {
    exact(longest, {"matterId", "startAt", "endAt", "yourMs"});
    interval(longest);
    require(isOptionalId(member(longest, "matterId")));
    require(isAmount(member(longest, "yourMs")));
  }
  for (const JSONValue& entry : requireArray(member(value, "matters"))) {
    exact(entry, {"matterId", "yourMs", "contexts", "segmentCount", week ? "dailyMs" : "segments"});
    require(isOptionalId(member(entry, "matterId")));
    require(isAmount(member(entry, "yourMs")));
    require(isCount(member(entry, "segmentCount")));
    contexts(member(entry, "contexts"));
    if (week) {
      const JSONValue::Array& daily = requireArray(member(entry, "dailyMs"));
      require(daily.size() == 7);
      for (const JSONValue& ms : daily) require(isAmount(ms));
    } else {
      for (const JSONValue& segment : requireArray(member(entry, "segments"))) {
        exact(segment, {"startAt", "endAt"});
        interval(segment);
      }
    }
  }
  if (week) {
    weekLedger(value);
  } else {
    dayLedger(value);
  }
}

void matterEntry(const JSONValue& entry) {
  exact(
      entry,
      {"id", "name", "project", "completedAt", "status", "checkpoint", "checkpoints", "lastYourTimeAt", "shelvedDays"},
      {"tag", "tagColor"});
  require(isId(member(entry, "id")));
  require(isText(member(entry, "name")));
  require(isText(member(entry, "checkpoint")));
  const std::string* status = member(entry, "status").string();
  require(status && text::isOneOf(*status, {"open", "done"}));
  if (const JSONValue* tag = entry.find("tag")) require(tag->isNull() || tag->isString());
  if (const JSONValue* color = entry.find("tagColor")) require(color->isNull() || isWholeWithin(*color, 0, 7));
  for (std::string_view name : {"completedAt", "lastYourTimeAt", "shelvedDays"})
    require(isNullOrAmount(member(entry, name)));
  const JSONValue& project = member(entry, "project");
  if (!project.isNull()) {
    exact(project, {"id", "name"});
    require(isOptionalId(member(project, "id")));
    require(isText(member(project, "name")));
  }
  for (const JSONValue& checkpoint : requireArray(member(entry, "checkpoints"))) {
    exact(checkpoint, {"logicalDay", "checkpoint"});
    require(isReviewDay(member(checkpoint, "logicalDay")));
    require(isText(member(checkpoint, "checkpoint")));
  }
}

void upcomingDay(const JSONValue& upcoming) {
  exact(upcoming, {"logicalDay", "items"});
  require(isReviewDay(member(upcoming, "logicalDay")));
  for (const JSONValue& item : requireArray(member(upcoming, "items"))) {
    exact(item, {"kind", "title", "startsAt", "allDay", "matterId"});
    require(isText(member(item, "title")));
    require(member(item, "allDay").isBool());
    const std::string* kind = member(item, "kind").string();
    if (kind && *kind == "stop") {
      // The point where a matter was paused: no time of its own.
      require(member(item, "startsAt").isNull());
      require(!*member(item, "allDay").boolean());
      require(isId(member(item, "matterId")));
    } else {
      require(kind && text::isOneOf(*kind, {"calendar", "told", "reminder"}));
      require(isAmount(member(item, "startsAt")));
      require(member(item, "matterId").isNull());
    }
  }
}

}  // namespace

bool day(std::string_view text) { return isCalendarDay(text); }

void validate(const JSONValue& value) {
  const JSONValue* period = value.find("period");
  const bool week = period && period->string() && *period->string() == "week";
  if (week) {
    exact(value,
          {"period", "generation", "revision", "timeZone", "matters", "debrief", "upcoming", "ledger", "previous"});
  } else {
    exact(value,
          {"period", "generation", "revision", "timeZone", "matters", "debrief", "upcoming", "ledger", "comparison"});
  }
  require(week || (period->string() && *period->string() == "day"));
  const JSONValue& generation = member(value, "generation");
  require(generation.string() && NativeDomainWire::isIdentifier(*generation.string()));
  require(isCount(member(value, "revision")));
  const JSONValue& zone = member(value, "timeZone");
  require(isKnownTimeZone(zone.string() ? std::string_view(*zone.string()) : std::string_view()));
  const JSONValue& debrief = member(value, "debrief");
  require(debrief.isNull() || debrief.isString());
  for (const JSONValue& entry : requireArray(member(value, "matters"))) matterEntry(entry);
  const JSONValue& upcoming = member(value, "upcoming");
  if (!upcoming.isNull()) {
    for (const JSONValue& entry : requireArray(upcoming)) upcomingDay(entry);
  }
  ledger(member(value, "ledger"), week);
  if (week) {
    ledger(member(value, "previous"), true);
  } else {
    const JSONValue& comparison = member(value, "comparison");
    exact(comparison, {"fromDay", "toDay", "days", "averageYourMs"});
    require(isReviewDay(member(comparison, "fromDay")));
    require(isReviewDay(member(comparison, "toDay")));
    require(isCount(member(comparison, "days")));
    require(isAmount(member(comparison, "averageYourMs")));
  }
}

}  // namespace kw::NativeReviewWire
