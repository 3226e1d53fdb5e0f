#include <gtest/gtest.h>

#include <cmath>

#include "character/layers/PetBodyInteractions.h"
#include "tests/character/layers/LayerTestSupport.h"

namespace kw {

using layerstest::describe;
using Lines = std::vector<std::string>;

namespace {

// Carry styles with round numbers: cool-tsun holds after 0.5 s for 1.5 s,
// boyish blanks when fast and smiles when slow, amaenbo holds for the whole
// carry, "both" has a held and a slow phase at once.
const char* kCarry = R"({
  "fastSpeed": 1000, "fastCooldown": 2,
  "blank": {"d": 0.5, "channels": {"eyes": "0.5"}, "stickers": {"blankSticker": "1"}},
  "by": {
    "cool-tsun": {"after": 0.5, "held": {"d": 1.5, "channels": {"x": "t"}, "face": {"mood": "neutral", "weight": "2"}},
                  "release": {"d": 1, "channels": {"y": "1 - u"}}},
    "boyish": {"fast": true, "slow": {"channels": {"x": "1"}}, "release": {"d": 0.6, "channels": {"y": "1"}}},
    "amaenbo": {"after": 0.2, "held": {"channels": {"toYou": "d"}, "stickers": {"heart": "0.5", "none": "0"}},
                "release": {"d": 1, "channels": {"z": "1"}}},
    "both": {"held": {"channels": {"x": "1"}}, "slow": {"channels": {"x": "2"}}},
    "plain": {}
  }})";

const char* kCoax = R"({"taps": {}, "peek": {"persona": "cool-tsun", "every": 2, "d": 0.5, "channels": {"x": "1"}}})";

// "content" has low energy, "neutral" medium.
const char* kSpeech = R"({
  "look": {"d": 0.8, "channels": {"look": "1"}},
  "away": {"after": 1, "duration": 1, "moods": ["anxious"], "personas": ["amaenbo"], "gaze": "away"},
  "stress": {"low": 0.2, "high": 0.6, "interval": 0.8, "energy": "low", "action": "nod", "strength": 0.7},
  "pause": {"lip": 0.05, "duration": 0.3, "interval": 1}})";

const char* kThinking = R"({"gaze": {"cool-tsun": "side", "boyish": "up"}})";

class PetBodyInteractionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rules_ = layerstest::rulesWith({{"carry", kCarry}, {"coax", kCoax}, {"speech", kSpeech}, {"thinking", kThinking}});
  }
  static void TearDownTestSuite() { rules_.reset(); }

  PetInteractionOutput carried(double t, const std::string& persona, double speed = 0, bool fast = false) {
    PetInteractionInput input;
    input.carry = PetInteractionCarry{true, speed, fast ? std::optional<bool>(true) : std::nullopt};
    return layer.frame(*rules_, t, persona, input);
  }
  PetInteractionOutput idle(double t, const std::string& persona) { return layer.frame(*rules_, t, persona, {}); }
  PetInteractionOutput speaking(double t, const std::string& persona, double lip, const std::string& mood = "content") {
    PetInteractionInput input;
    input.speech = PetInteractionSpeech{true, mood, lip};
    return layer.frame(*rules_, t, persona, input);
  }
  Lines drain() { return describe(layer.drainBodyEvents()); }

  static std::shared_ptr<PetBodyRules> rules_;
  PetBodyInteractions layer;
};

std::shared_ptr<PetBodyRules> PetBodyInteractionsTest::rules_;

double channel(const PetInteractionOutput& out, const std::string& name) {
  return out.channels.value(name).value_or(NAN);
}

}  // namespace

TEST_F(PetBodyInteractionsTest, CarryShorterThanAfterPlaysNoRelease) {
  carried(0, "cool-tsun");
  auto out = idle(0.1, "cool-tsun");
  EXPECT_EQ(drain(), (Lines{"pet.carry start", "pet.carry end ms=1000"}));
  EXPECT_FALSE(out.busy);
  EXPECT_TRUE(std::isnan(channel(idle(0.2, "cool-tsun"), "y")));

  // Long enough: the release curve plays for its d and keeps the layer busy.
  carried(1, "cool-tsun");
  idle(1.6, "cool-tsun");
  out = idle(2.1, "cool-tsun");
  EXPECT_TRUE(out.busy);
  EXPECT_NEAR(channel(out, "y"), 0.5, 1e-9);
  EXPECT_FALSE(idle(2.6, "cool-tsun").busy);
}

TEST_F(PetBodyInteractionsTest, StyleWithoutHeldCurveAlwaysReleases) {
  carried(0, "boyish");
  auto out = idle(0.01, "boyish");
  EXPECT_EQ(drain(), (Lines{"pet.carry start", "pet.carry smile", "pet.carry end ms=600", "pet.carry shake ms=600"}));
  EXPECT_TRUE(out.busy);
  EXPECT_EQ(channel(out, "y"), 1);
}

TEST_F(PetBodyInteractionsTest, HeldCurvePlaysFromAfterForItsDuration) {
  struct Case {
    double t;
    double x;  // NaN: the held curve does not play
  };
  const Case cases[] = {{0, NAN}, {0.4, NAN}, {0.5, 0}, {1.0, 0.5}, {1.99, 1.49}, {2.0, NAN}, {3.0, NAN}};
  for (const auto& c : cases) {
    auto out = carried(c.t, "cool-tsun");
    SCOPED_TRACE(c.t);
    if (std::isnan(c.x)) {
      EXPECT_TRUE(std::isnan(channel(out, "x")));
      EXPECT_FALSE(out.face.has_value());
    } else {
      EXPECT_NEAR(channel(out, "x"), c.x, 1e-9);
      ASSERT_TRUE(out.face.has_value());
      EXPECT_EQ(out.face->mood, "neutral");
      EXPECT_EQ(out.face->weight, 1);  // weight 2 clamped
    }
    EXPECT_TRUE(out.busy);
  }
  EXPECT_EQ(drain(), (Lines{"pet.carry start", "pet.carry hash ms=1500"}));
}

TEST_F(PetBodyInteractionsTest, HeldCurveWithoutDurationLastsTheWholeCarry) {
  carried(0, "amaenbo");
  auto out = carried(30, "amaenbo");
  EXPECT_EQ(channel(out, "toYou"), 1);  // d counts as 1
  EXPECT_EQ(out.stickers.toMap(), (std::map<std::string, double>{{"heart", 0.5}}));
  idle(31, "amaenbo");
  EXPECT_EQ(drain(),
            (Lines{"pet.carry start", "pet.carry squeeze", "pet.carry end ms=1000", "pet.carry look_up ms=1000"}));
}

TEST_F(PetBodyInteractionsTest, FastCarryBlanksAtOnceThenRespectsTheCooldown) {
  auto out = carried(0, "boyish", 1500);
  EXPECT_EQ(channel(out, "eyes"), 0.5);
  EXPECT_EQ(out.stickers.at("blankSticker"), 1);
  EXPECT_EQ(drain(), (Lines{"pet.carry start", "pet.carry blank ms=500"}));

  // Slow, but the blank still plays: no slow phase yet.
  out = carried(0.2, "boyish", 10);
  EXPECT_TRUE(std::isnan(channel(out, "x")));
  out = carried(0.6, "boyish", 10);
  EXPECT_EQ(channel(out, "x"), 1);
  EXPECT_TRUE(std::isnan(channel(out, "eyes")));
  carried(1.0, "boyish", 0, /*fast=*/true);  // inside the cooldown
  carried(2.1, "boyish", 0, /*fast=*/true);  // the forced flag counts as fast
  carried(2.7, "boyish", 10);
  EXPECT_EQ(drain(), (Lines{"pet.carry smile", "pet.carry blank ms=500", "pet.carry smile"}));
}

TEST_F(PetBodyInteractionsTest, PhasesAnnouncedOnceUnlessBothApply) {
  carried(0, "cool-tsun");
  for (double t = 0.5; t < 1.5; t += 0.1) carried(t, "cool-tsun");
  EXPECT_EQ(drain().size(), 2u);  // start and one "hash"

  PetBodyInteractions both;
  PetInteractionInput input;
  input.carry = PetInteractionCarry{true, 0, std::nullopt};
  for (double t : {0.0, 0.1, 0.2}) {
    auto out = both.frame(*rules_, t, "both", input);
    EXPECT_EQ(out.channels.at("x"), 3);  // held and slow add up
  }
  EXPECT_EQ(describe(both.drainBodyEvents()),
            (Lines{"pet.carry start", "pet.carry smile", "pet.carry smile", "pet.carry smile", "pet.carry smile",
                   "pet.carry smile", "pet.carry smile"}));
}

TEST_F(PetBodyInteractionsTest, NewCarryCancelsRunningReleaseAndEmptyStyleDoesNothing) {
  carried(0, "cool-tsun");
  idle(1, "cool-tsun");
  auto out = carried(1.2, "cool-tsun");
  EXPECT_TRUE(std::isnan(channel(out, "y")));

  PetBodyInteractions plain;
  PetInteractionInput input;
  input.carry = PetInteractionCarry{true, 5000, true};
  out = plain.frame(*rules_, 0, "plain", input);
  EXPECT_TRUE(out.channels.empty());
  EXPECT_TRUE(out.busy);
  out = plain.frame(*rules_, 1, "plain", {});
  EXPECT_FALSE(out.busy);
  EXPECT_EQ(describe(plain.drainBodyEvents()), (Lines{"pet.carry start", "pet.carry end"}));
}

TEST_F(PetBodyInteractionsTest, CoaxPeeksEveryPeriodForThePeekPersonaOnly) {
  struct Case {
    double t;
    double coax;
    bool peeks;
    std::size_t events;
  };
  const Case cases[] = {
      {0, 1, false, 0},   {1.0, 1, false, 0}, {2.0, 1, true, 1},   {2.25, 1, true, 0},
      {2.5, 1, false, 0}, {4.1, 1, true, 1},  {4.2, 0, false, 0},  // a level of 0 ends the turn
      {5.0, 1, false, 0}, {6.9, 1, false, 0}, {7.0, 0.5, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    PetInteractionInput input;
    input.coaxTurn = c.coax;
    auto out = layer.frame(*rules_, c.t, "cool-tsun", input);
    EXPECT_EQ(out.channels.count("x") == 1, c.peeks);
    auto events = drain();
    EXPECT_EQ(events.size(), c.events);
    if (c.events) {
      EXPECT_EQ(events[0], "pet.coax peek");
    }
  }

  PetBodyInteractions other;
  PetInteractionInput input;
  input.coaxTurn = 1;
  for (double t : {0.0, 2.0, 4.0}) EXPECT_TRUE(other.frame(*rules_, t, "boyish", input).channels.empty());
  EXPECT_TRUE(other.drainBodyEvents().empty());
}

TEST_F(PetBodyInteractionsTest, OneFrameSpeechLooksTwiceAndPlaysLookFromTheEnd) {
  auto out = speaking(1, "cool-tsun", 0.5);
  EXPECT_TRUE(out.speaking);
  out = idle(1.1, "cool-tsun");
  EXPECT_FALSE(out.speaking);
  EXPECT_EQ(channel(out, "look"), 1);
  EXPECT_EQ(drain(), (Lines{"pet.speech look kind=content ms=800", "pet.speech look kind=content ms=800"}));
  EXPECT_EQ(channel(idle(1.85, "cool-tsun"), "look"), 1);
  EXPECT_TRUE(idle(1.95, "cool-tsun").channels.empty());
}

TEST_F(PetBodyInteractionsTest, StressFiresOncePerDipAndOnlyForTheStressEnergy) {
  speaking(0, "cool-tsun", 0.1);
  auto out = speaking(0.1, "cool-tsun", 0.9);
  EXPECT_EQ(out.actions, (std::vector<std::pair<std::string_view, double>>{{"nod", 0.7}}));
  EXPECT_TRUE(speaking(1.0, "cool-tsun", 0.9).actions.empty());  // not re-armed
  speaking(1.1, "cool-tsun", 0.1);
  EXPECT_EQ(speaking(1.2, "cool-tsun", 0.9).actions.size(), 1u);
  speaking(1.3, "cool-tsun", 0.1);
  EXPECT_TRUE(speaking(1.4, "cool-tsun", 0.9).actions.empty());  // interval 0.8 not over; disarmed anyway
  speaking(1.5, "cool-tsun", 0.1);
  EXPECT_EQ(speaking(2.1, "cool-tsun", 0.9).actions.size(), 1u);

  // Medium energy and an unknown mood never flash.
  PetBodyInteractions other;
  for (const char* mood : {"neutral", "no-such-mood"}) {
    PetInteractionInput input;
    input.speech = PetInteractionSpeech{true, mood, 0.1};
    other.frame(*rules_, 0, "cool-tsun", input);
    input.speech->lip = 0.9;
    EXPECT_TRUE(other.frame(*rules_, 0.1, "cool-tsun", input).actions.empty());
  }
}

TEST_F(PetBodyInteractionsTest, PauseBlinksAndLooksAwayOverTheThinkingGaze) {
  PetInteractionInput input;
  input.thinking = true;
  input.speech = PetInteractionSpeech{true, "neutral", 0.5};
  layer.frame(*rules_, 0, "amaenbo", input);
  input.speech->lip = 0;
  layer.frame(*rules_, 1.0, "amaenbo", input);
  auto out = layer.frame(*rules_, 1.3, "amaenbo", input);
  EXPECT_TRUE(out.blink);
  EXPECT_EQ(out.gaze, "away");
  out = layer.frame(*rules_, 1.5, "amaenbo", input);
  EXPECT_FALSE(out.blink);  // one blink per low stretch
  EXPECT_EQ(drain(), (Lines{"pet.speech look kind=neutral ms=800", "pet.speech pause_blink kind=neutral",
                            "pet.speech look_away kind=neutral ms=1000"}));

  // Speech ends: the look-away stops; amaenbo has no thinking gaze.
  input.speech.reset();
  out = layer.frame(*rules_, 1.6, "amaenbo", input);
  EXPECT_FALSE(out.gaze.has_value());
  EXPECT_EQ(drain(), (Lines{"pet.speech look kind=neutral ms=800"}));

  // cool-tsun neither has the mood nor the persona for a look-away, but
  // thinks with its own gaze.
  PetBodyInteractions other;
  input.speech = PetInteractionSpeech{true, "neutral", 0};
  other.frame(*rules_, 0, "cool-tsun", input);
  out = other.frame(*rules_, 2, "cool-tsun", input);
  EXPECT_EQ(out.gaze, "side");
}

TEST_F(PetBodyInteractionsTest, ThinkingGazeChangeEndsTheOldOneFirst) {
  PetInteractionInput input;
  input.thinking = true;
  layer.frame(*rules_, 0, "cool-tsun", input);
  layer.frame(*rules_, 0.1, "cool-tsun", input);
  layer.frame(*rules_, 0.2, "boyish", input);
  layer.cancelBodyEvents();
  EXPECT_EQ(drain(), (Lines{"pet.thinking start kind=side", "pet.thinking end kind=side", "pet.thinking start kind=up",
                            "pet.thinking end kind=up"}));
  PetBodyInteractions fresh;
  fresh.cancelBodyEvents();
  EXPECT_TRUE(fresh.drainBodyEvents().empty());
}

TEST_F(PetBodyInteractionsTest, LipIsClampedWhetherOrNotSpeechIsActive) {
  const std::pair<double, double> cases[] = {{1.7, 1}, {-0.2, 0}, {0.4, 0.4}, {NAN, 0}};
  for (const auto& [lip, expected] : cases) {
    PetInteractionInput input;
    input.speech = PetInteractionSpeech{false, "neutral", lip};
    EXPECT_EQ(layer.frame(*rules_, 0, "cool-tsun", input).lip, expected) << lip;
  }
  EXPECT_EQ(layer.frame(*rules_, 0, "cool-tsun", {}).lip, 0);
}

TEST_F(PetBodyInteractionsTest, CancelClosesARunningCarry) {
  carried(0, "cool-tsun");
  drain();
  layer.cancelBodyEvents();
  EXPECT_EQ(drain(), (Lines{"pet.carry end"}));
}

}  // namespace kw
