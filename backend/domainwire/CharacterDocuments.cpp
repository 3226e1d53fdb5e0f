#include "backend/domainwire/CharacterDocuments.h"

namespace kw::NativeDomainWire {

namespace {

Rule numbers(std::initializer_list<double> values) {
  std::vector<JSONValue> list;
  for (double v : values) list.emplace_back(v);
  return Rule::choices(std::move(list));
}

const Rule& pressureLevel() {
  static const Rule rule = choices({"none", "present", "high", "critical"});
  return rule;
}

const Rule& thread() {
  static const Rule rule = Rule::object({{"id", Rule::text()},
                                         {"topic", Rule::text()},
                                         {"phase", phase()},
                                         {"phaseSince", Rule::text()},
                                         {"temperature", Rule::number()},
                                         {"startedAt", Rule::text()},
                                         {"askedByUser", Rule::boolean()}});
  return rule;
}

const Rule& eventStep() {
  static const Rule rule = Rule::object({{"events", Rule::array(Rule::object({{"threadId", Rule::text()},
                                                                              {"eventId", Rule::text()},
                                                                              {"direction", numbers({-1, 1})},
                                                                              {"text", Rule::text()}}))},
                                         {"negativeRelief", numbers({1, 0.5})},
                                         {"baselineMood", mood()},
                                         {"baselineCause", weatherCause()}});
  return rule;
}

const Rule& weatherDay() {
  static const Rule rule =
      Rule::object({{"dayKey", Rule::text()},
                    {"dominantThreadId", Rule::text()},
                    {"line", Rule::text()},
                    {"phase", phase()},
                    {"event", Rule::nullable(Rule::text())},
                    {"B", Rule::number()},
                    {"D", Rule::number()},
                    {"I", Rule::number()},
                    {"R", Rule::number()},
                    {"S", Rule::number()},
                    {"W", Rule::number()},
                    {"moodBox", choices({"warmth", "active", "quiet", "guarded", "vulnerable", "agitated"})},
                    {"mood", mood()},
                    {"intensity", intensity()},
                    {"cause", weatherCause()},
                    {"dialogue", Rule::nullable(Rule::text())},
                    {"aside", Rule::nullable(Rule::text())},
                    {"eventStep", eventStep()}});
  return rule;
}

const Rule& impulse() {
  static const Rule rule =
      Rule::object({{"id", Rule::text()}, {"amount", Rule::number()}, {"at", Rule::text()}, {"cause", weatherCause()}},
                   {{"forceMood", mood()}});
  return rule;
}

const Rule& needComponent() {
  static const Rule rule = Rule::object({{"source", needSource()},
                                         {"target", needTarget()},
                                         {"magnitude", Rule::number()},
                                         {"startedAt", Rule::text()},
                                         {"halfLifeMs", Rule::number()}},
                                        {{"cause", cause()}});
  return rule;
}

// An own-life episode and how far it was soothed: 0 to 2 steps while it
// runs, 1 or 2 in the history of finished ones.
const Rule& episodeSoothing() {
  static const Rule rule = Rule::object({{"episodeId", Rule::text()}, {"steps", numbers({0, 1, 2})}});
  return rule;
}

const Rule& soothedEpisode() {
  static const Rule rule = Rule::object({{"episodeId", Rule::text()}, {"steps", numbers({1, 2})}});
  return rule;
}

const Rule& needsEconomy() {
  static const Rule rule = Rule::object(
      {{"values", values()},
       {"target", values()},
       {"components", Rule::array(Rule::object({{"source", needSource()},
                                                {"target", needTarget()},
                                                {"magnitude", Rule::number()},
                                                {"remainingHalfLives", Rule::nullable(Rule::number())}}))}});
  return rule;
}

const Rule& turnPlan() {
  static const Rule rule = Rule::object({{"state", state()},
                                         {"moodSource", choices({"override", "current", "topic"})},
                                         {"selectedMood", mood()},
                                         {"distribution", distribution()},
                                         {"brief", Rule::text()}},
                                        {{"asideMood", mood()}});
  return rule;
}

}  // namespace

const Rule& mood() {
  static const Rule rule =
      choices({"neutral", "warm",    "content",    "playful",   "excited",    "affectionate", "clingy",
               "proud",   "tired",   "guarded",    "anxious",   "melancholy", "sulking",      "hurt",
               "angry",   "curious", "thoughtful", "observing", "menacing",   "whining"});
  return rule;
}

const Rule& intensity() {
  static const Rule rule = choices({"soft", "medium", "strong", "vivid"});
  return rule;
}

const Rule& pressure() {
  static const Rule rule = Rule::object({{"friction", pressureLevel()}, {"presence", pressureLevel()}});
  return rule;
}

const Rule& needSource() {
  static const Rule rule =
      choices({"own_life_pressure", "own_life_relief", "unconnected", "co_presence", "relationship_harm"});
  return rule;
}

const Rule& needTarget() {
  static const Rule rule = choices({"discontent", "loneliness"});
  return rule;
}

const Rule& cause() {
  static const Rule rule =
      Rule::object({{"kind", choices({"turn", "event_affect", "own_life", "debug"})}, {"trigger", Rule::text()}},
                   {{"ruleName", Rule::text()}, {"turnId", Rule::nullable(Rule::text())}});
  return rule;
}

const Rule& weatherCause() {
  static const Rule rule = Rule::object(
      {{"kind", choices({"thread_event", "phase_transition", "rhythm", "user_interaction", "relationship"})},
       {"text", Rule::text()}},
      {{"threadId", Rule::text()}, {"eventId", Rule::text()}});
  return rule;
}

const Rule& phase() {
  static const Rule rule = choices({"开始", "推进", "卡住", "等结果", "突破", "收尾"});
  return rule;
}

const Rule& weather() {
  static const Rule rule =
      Rule::object({{"version", numbers({1})},
                    {"threads", Rule::array(thread())},
                    {"relationship", Rule::object({{"value", Rule::number()}, {"updatedAt", Rule::text()}})},
                    {"previousD", Rule::number()},
                    {"today", Rule::nullable(weatherDay())},
                    {"impulses", Rule::array(impulse())},
                    {"lastSettledAt", Rule::text()}});
  return rule;
}

const Rule& state() {
  static const Rule rule = Rule::object(
      {{"version", numbers({7})},
       {"absenceClockVersion", numbers({1, 2, 3})},
       {"absencePresence", choices({"active", "away", "not_running"})},
       {"unconnectedActiveMs", Rule::number()},
       {"unconnectedAwayMs", Rule::number()},
       {"coPresenceMs", Rule::number()},
       {"turnCount", Rule::integer()},
       {"discontent", Rule::number()},
       {"loneliness", Rule::number()},
       {"needsComponents", Rule::array(needComponent())},
       {"bond", Rule::number()},
       {"bondPeak", Rule::number()},
       {"relationshipStyleX", Rule::number()},
       {"relationshipStyleY", Rule::number()},
       {"recentMoods", Rule::array(mood())},
       {"currentMood", mood()},
       {"repairCooldowns",
        Rule::object({}, {{"apology", Rule::object({{"lastAt", Rule::text()}, {"streak", Rule::integer()}})}})},
       {"lastConnectionAt", Rule::nullable(Rule::text())},
       {"lastSettledAt", Rule::text()},
       {"ownLifeSoothedUntil", Rule::nullable(Rule::text())},
       {"ownLifeEpisodeSoothing", Rule::nullable(episodeSoothing())},
       {"ownLifeActiveSince", Rule::nullable(Rule::text())},
       {"ownLifeActiveWindows", Rule::array(Rule::object({{"startedAt", Rule::text()}, {"endedAt", Rule::text()}}))},
       {"ownLifeSoothingHistory", Rule::array(soothedEpisode())},
       {"lastObservedNeedPressure", Rule::nullable(pressure())},
       {"innerRhythmOffsetDay", Rule::number()},
       {"weather", weather()},
       {"updatedAt", Rule::text()}},
      {{"pendingMoodOverride", Rule::nullable(mood())},
       {"relationshipStyle", choices({"cool-tsun", "amaenbo", "inu-genki", "boyish"})}});
  return rule;
}

const Rule& distribution() {
  static const Rule rule = Rule::array(Rule::object(
      {{"mood", mood()}, {"weight", Rule::number()}, {"probability", Rule::number()}}, {{"locked", Rule::boolean()}}));
  return rule;
}

const Rule& values() {
  static const Rule rule = Rule::object({{"discontent", Rule::number()}, {"loneliness", Rule::number()}});
  return rule;
}

const Rule& characterView() {
  static const Rule rule = Rule::object(
      {{"generation", Rule::text()},
       {"revision", Rule::integer()},
       {"state", state()},
       {"baseline", Rule::object({{"mood", mood()}}, {{"intensity", intensity()}, {"weatherScore", Rule::number()}})},
       {"bondStage", choices({"panic", "distant", "familiar", "dependent", "tsundere"})},
       {"deliveryPressure", pressure()},
       {"brief", Rule::text()},
       {"distribution", distribution()},
       {"needsEconomy", needsEconomy()},
       {"turnPlan", turnPlan()}});
  return rule;
}

const Rule& history() {
  static const Rule rule = Rule::object(
      {{"id", Rule::nonEmpty()},
       {"schemaVersion", numbers({1})},
       {"kind", choices({"note", "event", "estimate"})},
       {"title", Rule::text()},
       {"body", Rule::text()},
       {"occurredAt", Rule::nullable(Rule::number())},
       {"logicalDay", Rule::nullable(Rule::day())},
       {"sourceTimeZone", Rule::nullable(Rule::text())},
       {"timePrecision", choices({"instant", "day", "unknown"})},
       {"facts",
        Rule::array(Rule::object({{"predicate", Rule::nonEmpty()},
                                  {"value", Rule::scalar()},
                                  {"basis", choices({"source-record", "user-stated", "observed", "inferred"})}},
                                 {{"unit", choices({"minutes", "legacy-coins", "tomatoes"})}}))},
       {"references",
        Rule::array(Rule::object({{"kind", choices({"history", "card", "batch", "message", "artifact"})},
                                  {"id", Rule::nonEmpty()},
                                  {"availability", choices({"available", "missing", "restricted", "deleted"})}}))},
       {"worklineId", Rule::nullable(Rule::text())},
       {"source", choices({"user", "observation", "import"})},
       {"visibility", choices({"visible", "hidden", "deleted"})},
       {"derived", Rule::nullable(Rule::object({{"summary", Rule::text()},
                                                {"sourceRevision", Rule::positiveInteger()},
                                                {"confidence", Rule::unitInterval()}}))},
       {"revision", Rule::positiveInteger()},
       {"importedAt", Rule::nullable(Rule::number())},
       {"createdAt", Rule::number()}});
  return rule;
}

}  // namespace kw::NativeDomainWire
