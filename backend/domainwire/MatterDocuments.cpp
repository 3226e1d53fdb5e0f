#include "backend/domainwire/MatterDocuments.h"

#include <set>
#include <string_view>

#include "backend/domainwire/ActivityDocuments.h"
#include "support/text/Regex.h"
#include "support/text/Text.h"

namespace kw::NativeDomainWire {

namespace {

void require(bool accepted, const char* code) {
  if (!accepted) throw failure(code);
}

// Null, or a non-empty string of cursor characters.
bool isNullOrCursor(const JSONValue* value) {
  return value && (value->isNull() || (value->string() && isCursor(*value->string())));
}

bool isStage(const JSONValue& value, bool panicAllowed) {
  const std::string* word = value.string();
  if (!word) return false;
  if (panicAllowed && *word == "panic") return true;
  return text::isOneOf(*word, {"distant", "familiar", "dependent", "tsundere"});
}

const Rule& matterDaysRule() {
  static const Rule thing = Rule::object(
      {{"key", Rule::recordIdentifier()},
       {"matterIds", Rule::array(Rule::recordIdentifier())},
       {"cardIds", Rule::array(Rule::recordIdentifier())},
       {"name", Rule::text()},
       {"mainTag", Rule::nullable(Rule::text())},
       {"checkpoint", Rule::text()},
       {"status", choices({"open", "done"})},
       {"workTags", Rule::array(choices({"dev", "design", "writing", "research", "communication", "ops", "finance",
                                         "household", "travel", "health", "leisure"}))},
       {"blockerTag",
        Rule::nullable(choices({"waiting_result", "waiting_others", "needs_decision", "stuck", "wrapping_up"}))},
       {"timeTag", Rule::nullable(Rule::matterDayTime())}});
  static const Rule record = Rule::object({{"cardId", Rule::recordIdentifier()},
                                           {"title", Rule::text()},
                                           {"startAt", Rule::nonNegative()},
                                           {"endAt", Rule::nonNegative()}});
  static const Rule matter = Rule::object({{"id", Rule::recordIdentifier()},
                                           {"name", Rule::text()},
                                           {"checkpoint", Rule::text()},
                                           {"completedAt", Rule::nullable(Rule::nonNegative())},
                                           {"records", Rule::array(record)}});
  static const Rule justSeen = Rule::object({{"matterId", Rule::nullable(Rule::recordIdentifier())},
                                             {"cardId", Rule::recordIdentifier()},
                                             {"name", Rule::text()},
                                             {"checkpoint", Rule::text()}});
  static const Rule day = Rule::object(
      {{"logicalDay", Rule::day()}, {"matters", Rule::array(matter)}},
      {{"presentation", Rule::object({{"things", Rule::array(thing)}})}, {"justSeen", Rule::array(justSeen)}});
  static const Rule rule = Rule::object({{"generation", Rule::identifier()},
                                         {"revision", Rule::integer()},
                                         {"timeZone", Rule::nonEmpty()},
                                         {"days", Rule::array(day)},
                                         {"nextCursor", Rule::nullable(Rule::text())}});
  return rule;
}

const Rule& mattersRule() {
  static const Rule health = Rule::object({{"status", choices({"ok", "failing"})},
                                           {"reason", Rule::nullable(Rule::text())},
                                           {"failingSince", Rule::nullable(Rule::number())},
                                           {"failedBatches", Rule::integer()}});
  static const Rule rule = Rule::object(
      {{"generation", Rule::identifier()},
       {"revision", Rule::integer()},
       {"enabled", Rule::boolean()},
       {"state", choices({"disabled", "idle", "running", "failed", "unavailable", "paused", "limited", "unknown"})},
       {"distribution", activityDistribution()}},
      {{"analysisHealth", health}});
  return rule;
}

const Rule& characterHistoryRule() {
  static const Rule cause = Rule::object(
      {{"kind", choices({"turn", "event_affect", "own_life", "debug"})},
       {"trigger", choices({"headpat", "time", "todo.completed", "focus.completed", "user.away", "user.returned",
                            "activity.off_track", "activity.repeated_off_track", "proactive.unanswered", "unknown"})}});
  static const Rule item = Rule::object(
      {{"id", Rule::identifier()},
       {"occurredAt", Rule::integer()},
       {"source", choices({"user_chat", "proactive_greeting", "proactive_activity_comment", "event_reaction",
                           "event_affect", "own_life", "debug", "unknown"})},
       {"labels", Rule::array(choices({"bondUp", "intensityUp", "intensityDown", "moodShifted", "threadRemembered"}))}},
      {{"cause", cause}});
  static const Rule rule = Rule::object(
      {{"generation", Rule::identifier()}, {"items", Rule::array(item)}, {"nextCursor", Rule::nullable(Rule::text())}});
  return rule;
}

// "^\d{4}-\d{2}-\d{2}$" as ICU reads it: any Unicode decimal digit, and a
// "$" that also matches before one final line break. The curve's days are
// only shaped like days; the calendar is not asked.
bool isCurveDay(const JSONValue& value) {
  static const text::Regex pattern("^\\d{4}-\\d{2}-\\d{2}$");
  return value.string() && pattern.find(std::string_view(*value.string()));
}

void bondEndpoint(const JSONValue& endpoint) {
  constexpr const char* code = "invalid_relationship";
  exact(endpoint, {"bond", "x", "y"});
  require(isNumberWithin(*endpoint.find("bond"), 0, 100), code);
  require(isNumberWithin(*endpoint.find("x"), -50, 50), code);
  require(isNumberWithin(*endpoint.find("y"), -50, 50), code);
}

}  // namespace

void matterDays(const JSONValue& value) {
  constexpr const char* code = "invalid_activity_response";
  require(matterDaysRule().accepts(value), code);
  require(value.list("days").size() <= 7, code);
  require(text::utf16Length(value.find("timeZone")->text()) <= 100, code);
  require(isNullOrCursor(value.find("nextCursor")), code);
}

void matters(const JSONValue& value) { require(mattersRule().accepts(value), "invalid_activity_response"); }

void relationship(const JSONValue& value) {
  constexpr const char* code = "invalid_relationship";
  exact(value, {"generation", "items", "nextCursor", "curve"});
  const JSONValue* generation = value.find("generation");
  require(generation->string() && isIdentifier(*generation->string()), code);
  const JSONValue* items = value.find("items");
  require(items->isArray() && items->array()->size() <= 100, code);
  const JSONValue* curve = value.find("curve");
  require(curve->isArray() && curve->array()->size() <= 366, code);
  require(isNullOrCursor(value.find("nextCursor")), code);
  for (const JSONValue& item : *items->array()) {
    exact(item, {"id", "occurredAt", "mood", "previous", "next"});
    const JSONValue* id = item.find("id");
    require(id->string() && isIdentifier(*id->string()), code);
    require(isCount(*item.find("occurredAt")), code);
    const std::string* mood = item.find("mood")->string();
    require(mood && !mood->empty() && text::utf16Length(*mood) <= 80, code);
    bondEndpoint(*item.find("previous"));
    bondEndpoint(*item.find("next"));
  }
  for (const JSONValue& point : *curve->array()) {
    exact(point, {"day", "bond", "crossedStages"});
    require(isCurveDay(*point.find("day")), code);
    require(isNumberWithin(*point.find("bond"), 0, 100), code);
    const JSONValue* stages = point.find("crossedStages");
    require(stages->isArray() && stages->array()->size() <= 5, code);
    for (const JSONValue& stage : *stages->array()) require(isStage(stage, true), code);
  }
}

void characterHistory(const JSONValue& value) {
  constexpr const char* code = "invalid_character_history";
  require(characterHistoryRule().accepts(value), code);
  const JSONValue::Array& items = value.list("items");
  require(items.size() <= 100, code);
  std::set<std::string_view> ids;
  for (const JSONValue& item : items) require(ids.insert(item.find("id")->text()).second, code);
  require(isNullOrCursor(value.find("nextCursor")), code);
  for (const JSONValue& item : items) {
    const JSONValue::Array& labels = item.list("labels");
    require(labels.size() <= 5, code);
    std::set<std::string_view> seen;
    for (const JSONValue& label : labels) require(seen.insert(label.text()).second, code);
  }
}

void bondStagePlayback(const JSONValue& value) {
  constexpr const char* code = "invalid_bond_stage";
  exact(value, {"previousBond", "nextBond", "enteredStage"});
  require(isNumberWithin(*value.find("previousBond"), 0, 100), code);
  require(isNumberWithin(*value.find("nextBond"), 0, 100), code);
  require(isStage(*value.find("enteredStage"), false), code);
}

}  // namespace kw::NativeDomainWire
