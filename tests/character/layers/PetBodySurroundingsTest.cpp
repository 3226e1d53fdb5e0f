#include <gtest/gtest.h>

#include "character/behaviour/PetBodyRandom.h"
#include "character/layers/PetBodySurroundings.h"
#include "tests/character/layers/LayerTestSupport.h"

namespace kw {

using layerstest::describe;
using Lines = std::vector<std::string>;

namespace {

const char* kNight = R"({"eveningStart": 18, "eveningEnd": 22, "amplitude": 0.8, "lateStart": 23, "lateEnd": 6,
                         "frequency": 1.5})";
const char* kSting = R"({"interval": [5, 5], "reaction": "sting"})";
const char* kReminder = R"({"persona": "cool-tsun", "interval": [10, 20], "work": 100, "break": 30,
                            "reaction": "remind"})";
const char* kRest = R"({"moods": {"playful": "Param81", "tired": "zzz"}, "interval": [10, 10], "duration": 3,
                        "star": "Param81", "rail": "Param89", "railMax": 1, "railTime": 2})";
const char* kIdle = R"({"after": 30, "youWeight": 0.7})";

class PetBodySurroundingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rules_ = layerstest::rulesWith(
        {{"night", kNight}, {"sting", kSting}, {"reminder", kReminder}, {"restStickers", kRest}, {"idle", kIdle}});
  }
  static void TearDownTestSuite() { rules_.reset(); }

  static PetSurroundingsInput input(double hour = 12) {
    PetSurroundingsInput in;
    in.hour = hour;
    return in;
  }
  PetSurroundingsOutput frame(double t, const PetSurroundingsInput& in, const std::string& persona = "boyish",
                              const std::string& mood = "neutral", bool busy = false) {
    return layer.frame(*rules_, t, persona, mood, "medium", in, busy);
  }
  Lines drain() { return describe(layer.drainBodyEvents()); }
  // The events of one kind only.
  Lines drain(const std::string& event) {
    Lines lines;
    for (auto& line : drain()) {
      if (line.rfind(event + " ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  static std::shared_ptr<PetBodyRules> rules_;
  PetBodySurroundings layer{"native-idle:surroundings"};
};

std::shared_ptr<PetBodyRules> PetBodySurroundingsTest::rules_;

}  // namespace

TEST_F(PetBodySurroundingsTest, SeedsItsGeneratorFromTheSeedText) {
  EXPECT_EQ(PetBodySurroundings("abc").randomState(), 96354u);
  EXPECT_EQ(layer.randomState(), 2255316159u);
  // The first frame draws the sting timer first.
  std::uint32_t state = 2255316159u;
  EXPECT_DOUBLE_EQ(PetBodyRandom::step(state), 0.7121492379810661);
  frame(0, input());
  EXPECT_EQ(layer.randomState(), state);
}

TEST_F(PetBodySurroundingsTest, ReportsTypingAndIdleChanges) {
  auto in = input();
  in.typing = true;
  frame(0, in);
  EXPECT_EQ(drain("pet.surroundings"), (Lines{"pet.surroundings typing", "pet.surroundings day"}));
  in.idleSeconds = 30;  // exactly "after": idle, so typing no longer counts
  frame(1, in);
  EXPECT_EQ(drain(), (Lines{"pet.surroundings typing_stopped", "pet.surroundings idle_30s"}));
  in.dozing = true;
  frame(2, in);
  EXPECT_EQ(drain(), (Lines{"pet.surroundings typing", "pet.surroundings idle_reset"}));
  in.workPoint = PetPoint{1, 2};
  frame(3, in);
  in.workPoint.reset();
  frame(4, in);
  EXPECT_EQ(drain(), (Lines{"pet.surroundings work_point", "pet.surroundings work_point_lost"}));
}

TEST_F(PetBodySurroundingsTest, ReportsDayPeriodsWithLateNightWinning) {
  const std::pair<double, const char*> cases[] = {{12, "day"},     {18, "evening"}, {22, "day"},      {23, "night"},
                                                  {5.99, nullptr}, {6, "day"},      {21.9, "evening"}};
  for (const auto& [hour, period] : cases) {
    frame(0, input(hour));
    Lines expected;
    if (period) expected.push_back(std::string("pet.surroundings ") + period);
    EXPECT_EQ(drain("pet.surroundings"), expected) << hour;
  }
  auto lateEvening = layerstest::rulesWith({{"night", R"({"eveningStart": 18, "eveningEnd": 24, "amplitude": 0.8,
      "lateStart": 23, "lateEnd": 6, "frequency": 1.5})"}});
  PetBodySurroundings other("x");
  other.frame(*lateEvening, 0, "boyish", "neutral", "medium", input(23.5), false);
  EXPECT_EQ(describe(other.drainBodyEvents()), (Lines{"pet.surroundings night"}));
}

TEST_F(PetBodySurroundingsTest, StingsOnceForSimultaneousEdgesAndOncePerHeldTap) {
  frame(0, input());  // the sting is due from t = 5
  drain();
  auto in = input();
  in.cursorNear = true;
  in.tapped = true;
  auto out = frame(5, in);
  EXPECT_EQ(out.events, (std::vector<std::string_view>{"sting"}));
  EXPECT_EQ(drain("pet.sting"), (Lines{"pet.sting shown reason=cursor", "pet.sting shown reason=tap"}));
  EXPECT_TRUE(frame(5.1, in).events.empty());  // held: no new edge
  in.tapped.reset();                           // absent counts as not tapped
  frame(5.2, in);
  in.tapped = true;
  out = frame(6, in);
  EXPECT_TRUE(out.events.empty());
  EXPECT_EQ(drain("pet.sting"), (Lines{"pet.sting cooldown reason=tap"}));
}

TEST_F(PetBodySurroundingsTest, WarmReminderComesWithinTheIntervalAtTheFirstFrameNotQuiet) {
  std::optional<double> first;
  for (int i = 0; i <= 60 && !first; ++i) {
    const double t = i * 0.5;
    // Busy from 12 to 25 s: a due reminder waits.
    auto out = frame(t, input(), "cool-tsun", "warm", t >= 12 && t < 25);
    if (!out.events.empty()) first = t;
  }
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(*first == 25 || (*first >= 10 && *first < 12)) << *first;
  EXPECT_EQ(drain("pet.reminder"), (Lines{"pet.reminder - reason=warm_random"}));
}

TEST_F(PetBodySurroundingsTest, LongInputReminderOncePerStretchOfWork) {
  Lines reasons;
  auto in = input();
  for (int t = 0; t <= 400; ++t) {
    in.idleSeconds = t == 150 ? 40 : 0;  // a break ends the stretch
    auto out = frame(t, in, "cool-tsun", "neutral");
    if (!out.events.empty()) reasons.push_back(std::to_string(t));
  }
  EXPECT_EQ(reasons, (Lines{"100", "251"}));
  EXPECT_EQ(drain("pet.reminder"), (Lines{"pet.reminder - reason=long_input", "pet.reminder - reason=long_input"}));
}

TEST_F(PetBodySurroundingsTest, RestStickerShowsWithItsRailThenGoes) {
  using Map = std::map<std::string, double>;
  layer.restStickers(*rules_, 0, "playful", "medium", false);
  auto rest = layer.restStickers(*rules_, 10, "playful", "medium", false);
  EXPECT_EQ(rest.stickers.toMap(), (Map{{"Param81", 1}, {"Param89", 0}}));
  EXPECT_EQ(rest.meshStickers.size(), 5u);
  EXPECT_EQ(drain(), (Lines{"pet.sticker - kind=Param81 ms=3000"}));
  EXPECT_EQ(layer.restStickers(*rules_, 11, "playful", "medium", false).stickers.toMap(),
            (Map{{"Param81", 1}, {"Param89", 0.25}}));
  EXPECT_TRUE(layer.restStickers(*rules_, 12, "playful", "medium", true).stickers.empty());  // busy hides
  EXPECT_EQ(layer.restStickers(*rules_, 12.5, "playful", "medium", false).stickers.toMap(),
            (Map{{"Param81", 1}, {"Param89", 1}}));
  EXPECT_TRUE(layer.restStickers(*rules_, 13, "playful", "medium", false).stickers.empty());

  // A mood change removes a shown sticker at once; a mesh sticker shows in
  // the mesh map.
  layer.restStickers(*rules_, 20, "playful", "medium", false);
  EXPECT_TRUE(layer.restStickers(*rules_, 21, "tired", "medium", false).stickers.empty());
  rest = layer.restStickers(*rules_, 31, "tired", "medium", false);
  EXPECT_TRUE(rest.stickers.empty());
  EXPECT_EQ(rest.meshStickers.at("zzz"), 1);
}

TEST_F(PetBodySurroundingsTest, SameSeedAndInputsReplayTheSameBehaviour) {
  auto run = [](const std::string& seed) {
    auto rules = layerstest::rulesWith({});
    PetBodySurroundings replayed(seed);
    Lines trace;
    for (int i = 0; i < 3000; ++i) {
      const double t = i * 0.5;
      PetSurroundingsInput in;
      in.hour = 10;
      in.followMouse = true;
      in.cursorNear = (i / 20) % 3 == 0;
      in.cursorInRange = (i / 10) % 2 == 0;
      in.tapped = i % 97 == 0;
      auto out = replayed.frame(*rules, t, i < 1500 ? "cool-tsun" : "amaenbo", "playful", "medium", in, false);
      for (auto& e : out.events) trace.push_back(std::to_string(t) + " " + std::string(e));
    }
    for (auto& line : describe(replayed.drainBodyEvents())) trace.push_back(line);
    return trace;
  };
  const Lines first = run("native-idle:surroundings");
  EXPECT_EQ(first, run("native-idle:surroundings"));
  EXPECT_NE(first, run("another:surroundings"));
}

}  // namespace kw
