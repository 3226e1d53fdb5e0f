#include <functional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "character/behaviour/PetBodyRules.h"
#include "tests/character/behaviour/PetBodyRulesFixture.h"

namespace kw {

namespace {

using behaviourtest::at;
using behaviourtest::erase;
using kw::JSONValue;

// What loading the document gives: "loaded", a rules message, or the kind
// of decoding error.
std::string outcome(const JSONValue& document) {
  try {
    PetBodyRules::loadData(kw::writeJSON(document));
    return "loaded";
  } catch (const PetBodyExpression::Failure& failure) {
    return failure.message();
  } catch (const PetDecodingError& error) {
    return error.kind() == PetDecodingError::Kind::dataCorrupted ? "decoding: " + error.message()
                                                                 : "decoding at " + error.path();
  }
}

struct Mutation {
  const char* name;
  std::function<void(JSONValue&)> apply;
  const char* message;
};

JSONValue numbers(std::initializer_list<double> values) {
  JSONValue::Array array;
  for (double v : values) array.emplace_back(v);
  return JSONValue(std::move(array));
}

TEST(PetBodyRulesLoading, TheSmallDocumentLoadsWithItsEvent) {
  const std::string bytes = behaviourtest::readText(behaviourtest::dataPath("small-body.json"));
  auto rules = PetBodyRules::loadData(bytes);
  EXPECT_EQ(rules->bodyRulesEvent, NativePetBodyEvent::rules(bytes, "loaded", 4, std::nullopt));
  EXPECT_EQ(rules->bodyRulesEvent.event, "pet.rules");
  EXPECT_EQ(rules->bodyRulesEvent.level, "info");
  EXPECT_EQ(rules->bodyRulesEvent.kind, "schema:4");
  EXPECT_EQ(rules->bodyRulesEvent.status, "loaded");
  ASSERT_TRUE(rules->bodyRulesEvent.reason);
  EXPECT_EQ(rules->bodyRulesEvent.reason->size(), 19u);

  // Decoded records keep file order and leave optional fields absent.
  ASSERT_EQ(rules->moods().size(), 1u);
  const auto gaze = rules->moods()[0].value.gaze();
  ASSERT_EQ(gaze.size(), 2u);
  EXPECT_EQ(gaze[0], std::make_pair(std::string("you"), 0.7));
  EXPECT_EQ(gaze[1], std::make_pair(std::string("away"), 0.3));
  const auto& mood = rules->moods()[0].value;
  EXPECT_FALSE(mood.gazeLocked || mood.poolWeights || mood.gazeDwell || mood.gazeStiff);
  EXPECT_FALSE(rules->personas()[0].value.warmGain);
  EXPECT_FALSE(rules->actions.at("nod").envelope);
  EXPECT_EQ(rules->engine.shimmerPhase4, 1.5);
  EXPECT_EQ(rules->frameRate.active, 60);
  ASSERT_EQ(rules->chains[0].steps.size(), 2u);
  EXPECT_EQ(rules->chains[0].steps[0].kind, PetChainStep::Kind::fixed);
  EXPECT_EQ(rules->chains[0].steps[1].kind, PetChainStep::Kind::choices);
}

TEST(PetBodyRulesLoading, CompilesEveryFormulaOnceAndEvaluatesByText) {
  auto rules = PetBodyRules::loadData(behaviourtest::readText(behaviourtest::dataPath("small-body.json")));
  // Shared texts ("bump(t, d)" in several curves) have one entry; speech
  // curves are compiled with their placeholders read as 1.
  EXPECT_EQ(rules->compiledExpressions.count("bump(t, d)"), 1u);
  EXPECT_NE(rules->compiled("-3 * bump(t, d) * 1 * 1"), nullptr);
  EXPECT_EQ(rules->compiled("-3 * bump(t, d) * $amplitude * $mult"), nullptr);
  EXPECT_NE(rules->compiled("0.5"), nullptr);  // the carry face weight
  EXPECT_NE(rules->compiled("bump(t, d)"), nullptr);

  const auto values = rules->evaluate({{"y", "-4 * bell(t, d)"}, {"look", "bump(t, d)"}}, 0.4, 0.8, 1, 0);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_DOUBLE_EQ(values.at("y"), -4);
  EXPECT_DOUBLE_EQ(values.at("look"), 1);
  EXPECT_TRUE(rules->evaluate({}, 0, 1, 1, 0).empty());

  // Compiled against a slot table, in key order; a name the table lacks is
  // left out and a text never compiled reads 0.
  const PetSlotNames& channels = *rules->slots.channels;
  const auto compiled = rules->compileChannels(
      {{"y", "-4 * bell(t, d)"}, {"look", "bump(t, d)"}, {"x", "t * 99"}, {"nonesuch", "t"}}, channels);
  ASSERT_EQ(compiled.size(), 3u);
  EXPECT_EQ(compiled[0].slot, PetLayerChannel::look);
  EXPECT_DOUBLE_EQ(compiled[0].expression.evaluate(0.4, 0.8, 1, 0), 1);
  EXPECT_EQ(compiled[1].slot, PetLayerChannel::x);
  EXPECT_EQ(compiled[1].expression.evaluate(0.4, 0.8, 1, 0), 0);
  EXPECT_EQ(compiled[2].slot, PetLayerChannel::y);
  EXPECT_DOUBLE_EQ(compiled[2].expression.evaluate(0.4, 0.8, 1, 0), -4);
  EXPECT_TRUE(rules->compileChannels({}, channels).empty());

  const std::size_t before = rules->compiledExpressions.size();
  rules->cache({{"a", "t * 2"}, {"b", "t * 2"}});
  EXPECT_EQ(rules->compiledExpressions.size(), before + 1);
}

TEST(PetBodyRulesLoading, EachSingleFaultGivesItsExactFirstMessage) {
  const Mutation mutations[] = {
      // Schema, before anything else.
      {"schema 3", [](JSONValue& d) { at(d, "schemaVersion") = 3; }, "Unsupported pet-body schemaVersion"},
      {"schema 5 with a broken face",
       [](JSONValue& d) {
         at(d, "schemaVersion") = 5;
         at(d, "faces/neutral/wink") = 0.2;
       },
       "Unsupported pet-body schemaVersion"},
      // Resting faces.
      {"face wink", [](JSONValue& d) { at(d, "faces/neutral/wink") = 0.2; },
       "resting faces must keep both eyes even; use an action or reaction for winks and uneven eyes"},
      {"face asym", [](JSONValue& d) { at(d, "faces/neutral/asym") = -0.1; },
       "resting faces must keep both eyes even; use an action or reaction for winks and uneven eyes"},
      {"persona face wink", [](JSONValue& d) { at(d, "personaFace/cool-tsun/wink") = 0.3; },
       "resting faces must keep both eyes even; use an action or reaction for winks and uneven eyes"},
      {"persona face wink null and asym 0",
       [](JSONValue& d) {
         at(d, "personaFace/cool-tsun/wink") = nullptr;
         at(d, "personaFace/cool-tsun/asym") = 0.0;
       },
       "loaded"},
      // Physics sway.
      {"sway duplicate id", [](JSONValue& d) { at(d, "physicsSway/2/id") = "ParamAngleY"; }, "Invalid physics sway"},
      {"sway fourth entry",
       [](JSONValue& d) {
         JSONValue extra = at(d, "physicsSway/0");
         d.mutableObject()->at("physicsSway").mutableArray()->push_back(extra);
       },
       "Invalid physics sway"},
      {"sway other order", [](JSONValue& d) { std::swap(at(d, "physicsSway/0"), at(d, "physicsSway/2")); }, "loaded"},
      {"sway duration from 0",
       [](JSONValue& d) {
         at(d, "physicsSway/0/duration") = numbers({0, 1});
       },
       "Invalid physics sway"},
      {"sway reach reversed",
       [](JSONValue& d) {
         at(d, "physicsSway/1/reach") = numbers({2, 1});
       },
       "Invalid physics sway"},
      {"sway reach single", [](JSONValue& d) { at(d, "physicsSway/1/reach") = numbers({1}); }, "Invalid physics sway"},
      {"sway reach equal",
       [](JSONValue& d) {
         at(d, "physicsSway/1/reach") = numbers({0.5, 0.5});
       },
       "loaded"},
      {"sway cross chance", [](JSONValue& d) { at(d, "physicsSway/0/crossChance") = 1.5; }, "Invalid physics sway"},
      {"sway amplitude negative", [](JSONValue& d) { at(d, "physicsSway/0/amplitude") = -0.1; },
       "Invalid physics sway"},
      // Actions compile before any persona or mood is checked.
      {"action unknown function",
       [](JSONValue& d) {
         at(d, "actions/nod/channels/y") = "foo(t)";
         at(d, "personas/0/1/pool") = JSONValue::array({"missing"});
       },
       "Unknown token foo"},
      {"action arity", [](JSONValue& d) { at(d, "actions/nod/envelope") = "bell(t)"; }, "Wrong arity for bell"},
      {"action freeze", [](JSONValue& d) { at(d, "actions/nod/freeze") = "t ="; }, "Invalid expression: t ="},
      // Reactions.
      {"reaction fallback",
       [](JSONValue& d) {
         JSONValue curve = at(d, "reactions/startle/by/cool-tsun");
         erase(d, "reactions/startle/by/cool-tsun");
         at(d, "reactions/startle/by/boyish") = curve;
       },
       "Missing reaction fallback"},
      {"reaction sticker", [](JSONValue& d) { at(d, "reactions/startle/by/cool-tsun/stickers/Param95") = "(t"; },
       "Expected ), got "},
      {"reaction face is not checked",
       [](JSONValue& d) {
         at(d, "reactions/startle/by/cool-tsun/face") = JSONValue::object({{"mood", "nowhere"}, {"weight", "?"}});
       },
       "loaded"},
      // Carry, coax and speech look.
      {"carry held face mood", [](JSONValue& d) { at(d, "carry/by/cool-tsun/held/face/mood") = "gloomy"; },
       "Invalid carry face mood: gloomy"},
      {"carry blank face mood",
       [](JSONValue& d) {
         at(d, "carry/blank/face") = JSONValue::object({{"mood", "sulky"}, {"weight", "1"}});
       },
       "Invalid carry face mood: sulky"},
      {"carry empty style", [](JSONValue& d) { at(d, "carry/by/cool-tsun") = JSONValue::object({}); }, "loaded"},
      {"coax peek channel", [](JSONValue& d) { at(d, "coax/peek/channels/x") = "1 2"; },
       "Trailing expression tokens: 1 2"},
      {"speech look face mood",
       [](JSONValue& d) {
         at(d, "speech/look/face") = JSONValue::object({{"mood", "shy"}, {"weight", "1"}});
       },
       "Invalid carry face mood: shy"},
      {"speech look sticker", [](JSONValue& d) { at(d, "speech/look/stickers/Param95") = "pi"; }, "Unknown token pi"},
      // Defaults.
      {"eyeDegrees 0", [](JSONValue& d) { at(d, "eyeDegrees") = 0; }, "Incomplete pet-body defaults"},
      {"no away gaze", [](JSONValue& d) { erase(d, "gaze/away"); }, "Incomplete pet-body defaults"},
      {"no medium",
       [](JSONValue& d) {
         erase(d, "intensity/medium");
         at(d, "intensity/high") = 1;
       },
       "Incomplete pet-body defaults"},
      // Personas.
      {"persona pool unknown", [](JSONValue& d) { at(d, "personas/0/1/pool") = JSONValue::array({"missing"}); },
       "Invalid persona cool-tsun"},
      {"persona pool empty", [](JSONValue& d) { at(d, "personas/0/1/pool") = JSONValue::array({}); },
       "Invalid persona cool-tsun"},
      {"persona bob reversed",
       [](JSONValue& d) {
         at(d, "personas/0/1/idle/bob") = numbers({2, 0});
       },
       "Invalid persona cool-tsun"},
      {"persona bob three",
       [](JSONValue& d) {
         at(d, "personas/0/1/idle/bob") = numbers({1, 2, 3});
       },
       "Invalid persona cool-tsun"},
      {"persona bob from 0",
       [](JSONValue& d) {
         at(d, "personas/0/1/idle/bob") = numbers({0, 2});
       },
       "loaded"},
      {"persona without face", [](JSONValue& d) { erase(d, "personaFace/cool-tsun"); }, "Invalid persona cool-tsun"},
      // Moods.
      {"mood gaze empty", [](JSONValue& d) { at(d, "moods/0/1/gaze") = JSONValue::array({}); }, "Invalid mood neutral"},
      {"mood gaze unknown",
       [](JSONValue& d) {
         at(d, "moods/0/1/gaze") = JSONValue::array({JSONValue::array({"ceiling", 1})});
       },
       "Invalid mood neutral"},
      {"mood gazeDwell single", [](JSONValue& d) { at(d, "moods/0/1/gazeDwell") = numbers({1}); },
       "Invalid mood neutral"},
      {"mood unknown tempo", [](JSONValue& d) { at(d, "moods/0/1/tempo") = "slow"; }, "Invalid mood neutral"},
      // Timing pairs.
      {"tempo blink three",
       [](JSONValue& d) {
         at(d, "tempo/calm/blink") = numbers({1, 2, 3});
       },
       "Invalid timing pair"},
      {"energy quiet from 0",
       [](JSONValue& d) {
         at(d, "energy/low/quiet") = numbers({0, 2});
       },
       "Invalid timing pair"},
      {"energy quiet equal",
       [](JSONValue& d) {
         at(d, "energy/low/quiet") = numbers({2, 2});
       },
       "loaded"},
      // Liveliness.
      {"common pool empty", [](JSONValue& d) { at(d, "commonPool") = JSONValue::array({}); },
       "Invalid liveliness commonPool"},
      {"common weights mood", [](JSONValue& d) { at(d, "commonWeights/grumpy") = JSONValue::object({}); },
       "Invalid liveliness commonWeights"},
      {"common weights total", [](JSONValue& d) { at(d, "commonWeights/neutral/nod") = 0; },
       "Invalid liveliness commonWeights total"},
      {"burst count fraction",
       [](JSONValue& d) {
         at(d, "bursts/counts") = JSONValue::array({numbers({1.5, 1})});
       },
       "Invalid liveliness burst counts"},
      {"burst counts without weight",
       [](JSONValue& d) {
         at(d, "bursts/counts") = JSONValue::array({numbers({2, 0})});
       },
       "Invalid liveliness burst counts"},
      {"burst counts one positive",
       [](JSONValue& d) {
         at(d, "bursts/counts") = JSONValue::array({numbers({1, 0}), numbers({3, 2})});
       },
       "loaded"},
      {"burst source unknown", [](JSONValue& d) { at(d, "bursts/sources/0/0") = "own_pool"; },
       "Invalid liveliness burst sources"},
      {"burst gap from 0",
       [](JSONValue& d) {
         at(d, "bursts/gap") = numbers({0, 1});
       },
       "Invalid liveliness bursts"},
      {"chain chance 1", [](JSONValue& d) { at(d, "bursts/chainChance") = 1; }, "loaded"},
      {"recent count 0", [](JSONValue& d) { at(d, "bursts/recentCount") = 0; }, "Invalid liveliness bursts"},
      {"chain empty step", [](JSONValue& d) { at(d, "chains/0/steps/1") = JSONValue::array({}); },
       "Invalid liveliness chain steps"},
      {"chain gap reversed",
       [](JSONValue& d) {
         at(d, "chains/0/gaps/0") = numbers({0.5, 0.4});
       },
       "Invalid liveliness chain gaps"},
      {"chain personas empty", [](JSONValue& d) { at(d, "chains/0/personas") = JSONValue::array({}); }, "loaded"},
      {"chain mood unknown", [](JSONValue& d) { at(d, "chains/0/notMoods") = JSONValue::array({"x"}); },
       "Invalid liveliness chain moods"},
      {"variation peak samples", [](JSONValue& d) { at(d, "actionVariation/peakSamples") = 0; },
       "Invalid liveliness actionVariation"},
      {"gaze chances above 1",
       [](JSONValue& d) {
         at(d, "gazeVariation/glanceChance") = 0.6;
         at(d, "gazeVariation/longChance") = 0.5;
       },
       "Invalid liveliness gazeVariation"},
      {"envelope range from 0",
       [](JSONValue& d) {
         at(d, "idleDrift/envelopeRange") = numbers({0, 1});
       },
       "Invalid liveliness idleDrift"},
      {"tilt every fraction",
       [](JSONValue& d) {
         at(d, "speechPlan/tiltEvery") = numbers({2.5, 4});
       },
       "Invalid liveliness speech ranges"},
      {"no cancel release", [](JSONValue& d) { erase(d, "speechPlan/duration/cancelRelease"); },
       "Invalid liveliness speech duration"},
      {"gap 0", [](JSONValue& d) { at(d, "speechPlan/duration/gap") = 0; }, "loaded"},
      {"prominence 0", [](JSONValue& d) { at(d, "speechPlan/prominence/peakRatio") = 0; },
       "Invalid liveliness speech prominence"},
      {"aside away chance", [](JSONValue& d) { at(d, "speechPlan/aside/awayChance") = 1.2; },
       "Invalid liveliness speech aside"},
      {"mouth attack 0", [](JSONValue& d) { at(d, "speechPlan/mouth/attack") = 0; },
       "Invalid liveliness speech dynamics"},
      {"mouth threshold 0", [](JSONValue& d) { at(d, "speechPlan/mouth/threshold") = 0; }, "loaded"},
      {"persona multiplier missing", [](JSONValue& d) { erase(d, "speechPlan/personaMultiplier/cool-tsun"); },
       "Invalid liveliness speech multipliers"},
      {"no ellipsis curve", [](JSONValue& d) { erase(d, "speechPlan/curves/speechEllipsis"); },
       "Invalid liveliness speech references"},
      {"prickly mood unknown", [](JSONValue& d) { at(d, "speechPlan/pricklyMoods") = JSONValue::array({"x"}); },
       "Invalid liveliness speech moods"},
      {"curve d 0", [](JSONValue& d) { at(d, "speechPlan/curves/speechNod/d") = 0; },
       "Invalid liveliness speech curve timing"},
      {"curve channel", [](JSONValue& d) { at(d, "speechPlan/curves/speechNod/channels/y") = "nope($mult)"; },
       "Unknown token nope"},
      // The reference check, after every other check.
      {"read steps 0", [](JSONValue& d) { at(d, "engine/readSteps") = 0.5; }, "Invalid engine readSteps"},
      {"nod-off period 0", [](JSONValue& d) { at(d, "nodOff/period") = 0; }, "Invalid nodOff timing"},
      {"nod-off settle 0", [](JSONValue& d) { at(d, "nodOff/settleDuration") = 0; }, "Invalid nodOff timing"},
      {"no work gaze", [](JSONValue& d) { erase(d, "gaze/work"); }, "Invalid gaze reference work"},
      {"thinking gaze unknown", [](JSONValue& d) { at(d, "thinking/gaze/cool-tsun") = "ceiling"; },
       "Invalid gaze reference ceiling"},
      {"wink every 0", [](JSONValue& d) { at(d, "expressionRules/touch/winkEvery") = 0; },
       "Invalid expression trigger winkEvery"},
      {"touch trigger missing", [](JSONValue& d) { erase(d, "expressionRules/touch/actions/otherHeld"); },
       "Invalid expression trigger otherHeld"},
      {"surroundings trigger not an action",
       [](JSONValue& d) { at(d, "expressionRules/surroundings/actions/star") = "twinkle"; },
       "Invalid expression trigger star"},
      {"punctuation missing", [](JSONValue& d) { erase(d, "expressionRules/speech/punctuation/startled"); },
       "Invalid speech punctuation startled"},
      {"word action unknown", [](JSONValue& d) { at(d, "expressionRules/speech/words/0/action") = "grin"; },
       "Invalid speech word grin"},
      {"no leak smile", [](JSONValue& d) { erase(d, "actions/leakSmile"); }, "Invalid gesture action leakSmile"},
      {"stress action unknown", [](JSONValue& d) { at(d, "speech/stress/action") = "stomp"; },
       "Invalid gesture action stomp"},
      {"no carry style",
       [](JSONValue& d) {
         erase(d, "carry/by/cool-tsun");
         at(d, "carry/by/boyish") = JSONValue::object({});
       },
       "Invalid carry style cool-tsun"},
      {"no cursor duration", [](JSONValue& d) { erase(d, "cursor/duration/cool-tsun"); },
       "Invalid cursor duration cool-tsun"},
      {"sting interval single", [](JSONValue& d) { at(d, "sting/interval") = numbers({60}); },
       "Invalid surroundings range"},
  };
  for (const auto& mutation : mutations) {
    SCOPED_TRACE(mutation.name);
    JSONValue document = behaviourtest::smallDocument();
    mutation.apply(document);
    EXPECT_EQ(outcome(document), mutation.message);
  }
}

TEST(PetBodyRulesLoading, DecodingIsStrictAndNamesTheFailingValue) {
  const Mutation mutations[] = {
      {"no schema", [](JSONValue& d) { erase(d, "schemaVersion"); }, "decoding at schemaVersion"},
      {"mood without rate", [](JSONValue& d) { erase(d, "moods/0/1/rate"); }, "decoding at moods[0][1].rate"},
      {"mood gaze under another key",
       [](JSONValue& d) {
         at(d, "moods/0/1/gazeEntries") = at(d, "moods/0/1/gaze");
         erase(d, "moods/0/1/gaze");
       },
       "decoding at moods[0][1].gaze"},
      {"three-element gaze entry",
       [](JSONValue& d) {
         at(d, "moods/0/1/gaze/0") = JSONValue::array({"you", 0.7, 1});
       },
       "decoding: Expected [name, value]"},
      {"one-element persona entry", [](JSONValue& d) { at(d, "personas/0") = JSONValue::array({"cool-tsun"}); },
       "decoding at personas[0]"},
      {"action without channels", [](JSONValue& d) { erase(d, "actions/nod/channels"); },
       "decoding at actions.nod.channels"},
      {"engine key missing", [](JSONValue& d) { erase(d, "engine/saccade"); }, "decoding at engine.saccade"},
      {"engine extra key", [](JSONValue& d) { at(d, "engine/spare") = 1; }, "loaded"},
      {"frame rate fraction", [](JSONValue& d) { at(d, "frameRate/rest") = 30.5; },
       "decoding: Expected a whole number that fits a 64-bit integer at frameRate.rest"},
      {"frame rate whole fraction", [](JSONValue& d) { at(d, "frameRate/rest") = 30.0; }, "loaded"},
      {"stalls as number", [](JSONValue& d) { at(d, "tempo/calm/stalls") = 1; }, "decoding at tempo.calm.stalls"},
      {"face without you", [](JSONValue& d) { erase(d, "faces/neutral/you"); }, "decoding at faces.neutral.you"},
      {"curve face without weight",
       [](JSONValue& d) {
         at(d, "reactions/startle/by/cool-tsun/face") = JSONValue::object({{"mood", "neutral"}});
       },
       "decoding at reactions.startle.by.cool-tsun.face.weight"},
      {"sway as object", [](JSONValue& d) { at(d, "physicsSway") = JSONValue::object({}); }, "decoding at physicsSway"},
      {"persona warm gain null", [](JSONValue& d) { at(d, "personas/0/1/warmGain") = nullptr; }, "loaded"},
      {"typing without sample interval", [](JSONValue& d) { erase(d, "typing/sampleInterval"); },
       "decoding at typing.sampleInterval"},
      {"cursor without eye blend", [](JSONValue& d) { erase(d, "cursor/eyeBlend"); }, "loaded"},
      {"reshapes without moods", [](JSONValue& d) { erase(d, "reshapes/moods"); }, "decoding at reshapes.moods"},
      {"droop as string", [](JSONValue& d) { at(d, "reshapes/droop") = "0.1"; }, "decoding at reshapes.droop"},
      {"chain step as number", [](JSONValue& d) { at(d, "chains/0/steps/0") = 3; }, "decoding at chains[0].steps[0]"},
  };
  for (const auto& mutation : mutations) {
    SCOPED_TRACE(mutation.name);
    JSONValue document = behaviourtest::smallDocument();
    mutation.apply(document);
    EXPECT_EQ(outcome(document), mutation.message);
  }
}

// The rhythm section is optional, and so is each of its members; a value
// that would stop a rhythm (a breath that may last nothing, a blink that
// never closes, an answer of no size) is refused with its path.
TEST(PetBodyRulesLoading, RhythmSectionIsOptionalAndRefusesRhythmsThatStop) {
  {
    const auto rules = PetBodyRules::loadData(kw::writeJSON(behaviourtest::smallDocument()));
    EXPECT_EQ(rules->rhythm.blinkClose, 0.5);
    EXPECT_EQ(rules->rhythm.breathPeriodJitter, 0);
    EXPECT_EQ(rules->rhythm.tapScaleOf("cool-tsun", 3), 1);
    EXPECT_EQ(rules->rhythm.speechOf("boyish").mouth, 1);
  }
  const Mutation mutations[] = {
      {"empty", [](JSONValue& d) { at(d, "rhythm") = JSONValue::object({}); }, "loaded"},
      {"period jitter of one",
       [](JSONValue& d) {
         at(d, "rhythm") = JSONValue::object({{"breathPeriodJitter", 1}});
       },
       "decoding: rhythm.breathPeriodJitter must be at least 0 and below 1"},
      {"negative nod-off jitter",
       [](JSONValue& d) {
         at(d, "rhythm") = JSONValue::object({{"nodOffJitter", -0.1}});
       },
       "decoding: rhythm.nodOffJitter must be at least 0 and below 1"},
      {"blink that never closes",
       [](JSONValue& d) {
         at(d, "rhythm") = JSONValue::object({{"blinkClose", 0}});
       },
       "decoding: rhythm.blinkClose must be above 0 and below 1"},
      {"persona nod-off of no length",
       [](JSONValue& d) {
         at(d, "rhythm") = JSONValue::object({{"nodOffPersona", JSONValue::object({{"boyish", 0}})}});
       },
       "decoding: rhythm.nodOffPersona.boyish must be above 0"},
      {"no tap scales",
       [](JSONValue& d) {
         at(d, "rhythm") = JSONValue::object({{"tapScale", JSONValue::object({{"cool-tsun", numbers({})}})}});
       },
       "decoding: rhythm.tapScale.cool-tsun must not be empty"},
      {"a mouth that never opens",
       [](JSONValue& d) {
         at(d, "rhythm") =
             JSONValue::object({{"speech", JSONValue::object({{"amaenbo", JSONValue::object({{"mouth", 0}})}})}});
       },
       "decoding: rhythm.speech.amaenbo.mouth must be above 0"},
      {"jitter as text",
       [](JSONValue& d) {
         at(d, "rhythm") = JSONValue::object({{"breathDepthJitter", "0.1"}});
       },
       "decoding at rhythm.breathDepthJitter"},
  };
  for (const auto& mutation : mutations) {
    SCOPED_TRACE(mutation.name);
    JSONValue document = behaviourtest::smallDocument();
    mutation.apply(document);
    EXPECT_EQ(outcome(document), mutation.message);
  }
  // Past the table's end the last scale holds.
  JSONValue document = behaviourtest::smallDocument();
  at(document, "rhythm") = JSONValue::object({{"tapScale", JSONValue::object({{"cool-tsun", numbers({1.5, 2})}})}});
  const auto rules = PetBodyRules::loadData(kw::writeJSON(document));
  EXPECT_EQ(rules->rhythm.tapScaleOf("cool-tsun", 1), 1.5);
  EXPECT_EQ(rules->rhythm.tapScaleOf("cool-tsun", 5), 2);
  EXPECT_EQ(rules->rhythm.tapScaleOf("boyish", 5), 1);
}

TEST(PetBodyRulesLoading, ReadAndSyntaxErrorsPassThrough) {
  EXPECT_THROW(PetBodyRules::load(behaviourtest::dataPath("no-such-file.json")), std::system_error);
  EXPECT_THROW(PetBodyRules::loadData("{\"schemaVersion\": 4,"), kw::JSONError);
  // Duplicate keys are refused rather than silently resolved.
  EXPECT_THROW(PetBodyRules::loadData("{\"schemaVersion\": 4, \"schemaVersion\": 4}"), kw::JSONError);
}

}  // namespace

}  // namespace kw
