#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "DirectorFixture.h"

namespace kw {

using directortest::director;
using directortest::editableRules;
using directortest::shippedRules;

namespace {

int count(const std::vector<NativePetBodyEvent>& events, const std::string& name) {
  int n = 0;
  for (const auto& e : events) n += e.event == name ? 1 : 0;
  return n;
}

}  // namespace

TEST(PetIdleDirectorFrame, RestingPoseClosesEyesAndBowsHead) {
  auto d = std::make_unique<PetIdleDirector>(shippedRules(), "cool-tsun", "neutral", "medium", "s",
                                             std::vector<PetIdleDirector::Event>{}, 100.0);
  d->setQuiet(true);
  PetIdleOutput out;
  for (int i = 0; i < 10; ++i) out = d->frame(i / 30.0, 1 / 30.0, {});
  EXPECT_EQ(out.pre.at("ParamEyeLOpen"), 0);
  EXPECT_EQ(out.pre.at("ParamEyeROpen"), 0);
  EXPECT_EQ(out.pre.at("ParamMouthOpenY"), 0);
  EXPECT_EQ(out.pre.at("ParamAngleX"), 0);
  EXPECT_DOUBLE_EQ(out.pre.at("ParamAngleY"), -shippedRules()->engine.restAngle);
  EXPECT_EQ(out.pre.at("Param101"), 1);
}

// The sticker given at construction shows from stickerAt for its duration,
// also one the rules never name; the star "Param81" also grows "Param89"
// with the square of the time since stickerAt, up to starMax.
TEST(PetIdleDirectorFrame, ConstructionStickerShowsAndTheStarGrows) {
  const auto& engine = shippedRules()->engine;
  for (const char* sticker : {"Param81", "ParamNamedNowhere"}) {
    SCOPED_TRACE(sticker);
    auto d = std::make_unique<PetIdleDirector>(shippedRules(), "cool-tsun", "neutral", "medium", "s",
                                               std::vector<PetIdleDirector::Event>{}, -1, std::string(sticker));
    d->setQuiet(true);
    EXPECT_FALSE(d->frame(engine.stickerAt / 2, 1 / 30.0, {}).pre.count(sticker));
    const double shown = engine.stickerAt + std::min(engine.stickerDuration, engine.starTime) / 2;
    const PetIdleOutput& out = d->frame(shown, 1 / 30.0, {});
    EXPECT_EQ(out.pre.at(sticker), 1);
    const double x = (shown - engine.stickerAt) / engine.starTime;
    if (std::string(sticker) == "Param81") {
      EXPECT_DOUBLE_EQ(out.pre.at("Param89"), std::min(engine.starMax, engine.starMax * x * x));
    } else {
      EXPECT_FALSE(out.pre.count("Param89"));
    }
    EXPECT_FALSE(d->frame(engine.stickerAt + engine.stickerDuration, 1 / 30.0, {}).pre.count(sticker));
  }
}

// Lids fall quickly and rise slowly: the eyes are shut at the rules'
// closing share of the blink, and take longer to open again than they took
// to close.
TEST(PetIdleDirectorFrame, BlinkShutsFasterThanItOpens) {
  auto d = director();
  d->setQuiet(true);
  d->frame(0, 1 / 60.0, {});
  PetIdleDirectorProbe::eyes(*d).gazeUntil = 1e9;
  PetIdleDirectorProbe::eyes(*d).nextMicro = 1e9;
  PetIdleDirectorProbe::eyes(*d).nextBlink = 1.0;
  const double before = d->frame(1.0 - 1e-3, 1e-3, {}).pre.at("ParamEyeLOpen");
  const double b = shippedRules()->engine.blinkDuration;
  const double share = shippedRules()->rhythm.blinkClose;
  ASSERT_LT(share, 0.5);
  double shutAt = -1, openAt = -1;
  for (int i = 0; i <= 1000 && openAt < 0; ++i) {
    const double e = i * b / 500;
    const double eyes = d->frame(1.0 + e, b / 500, {}).pre.at("ParamEyeLOpen");
    if (shutAt < 0 && eyes < 1e-9) shutAt = e;
    if (shutAt >= 0 && eyes > 0.9 * before) openAt = e;
  }
  EXPECT_NEAR(shutAt, share * b, b / 500 + 1e-12);
  ASSERT_GT(openAt, 0);
  EXPECT_GT(openAt - shutAt, 1.5 * shutAt);
}

// The next regular blink comes a blink-range draw of the director's own
// generator later, slowed by the persona's tempo and the face's blink rate;
// only a "quick" mood then draws for a double blink, which follows after the
// blink duration (the "broken" one for a broken tempo) plus the interval.
TEST(PetIdleDirectorFrame, BlinkIntervalAndDoubleBlinks) {
  struct Case {
    const char* tempo;
    double doubleChance;
    bool doubles;
  };
  for (const Case& c :
       {Case{"quick", 1, true}, Case{"quick", 0, false}, Case{"calm", 1, false}, Case{"broken", 1, false}}) {
    SCOPED_TRACE(c.tempo + std::string(" ") + std::to_string(c.doubleChance));
    auto rules = editableRules();
    auto& neutral = const_cast<PetBodyRules::Mood&>(*rules->findMood("neutral"));
    neutral.tempo = c.tempo;
    rules->faces.at("neutral").blink = 0.8;
    rules->engine.doubleChance = c.doubleChance;
    auto d = director(rules);
    d->setQuiet(true);
    d->frame(0, 1 / 60.0, {});
    PetIdleDirectorProbe::eyes(*d).gazeUntil = 1e9;
    PetIdleDirectorProbe::eyes(*d).nextMicro = 1e9;
    PetIdleDirectorProbe::eyes(*d).nextBlink = 1.0;
    std::uint32_t state = d->streams().own;
    d->frame(1.0, 1 / 60.0, {});
    EXPECT_EQ(d->eyes().blinkAt, 1.0);
    const auto& range = rules->tempo.at(c.tempo).blink;
    const double draw = PetBodyRandom::step(state);
    const double tempo = rules->findPersona("cool-tsun")->tempo;
    EXPECT_DOUBLE_EQ(d->eyes().nextBlink, 1.0 + (range[0] + (range[1] - range[0]) * draw) / tempo / 0.8);
    if (std::string(c.tempo) == "quick") PetBodyRandom::step(state);
    EXPECT_EQ(d->streams().own, state) << "the double-blink draw belongs to quick moods only";

    const double duration = std::string(c.tempo) == "broken" ? rules->engine.blinkBroken : rules->engine.blinkDuration;
    const double shut = duration * rules->rhythm.blinkClose;
    EXPECT_NEAR(d->frame(1.0 + shut, shut, {}).pre.at("ParamEyeLOpen"), 0, 1e-9);
    const double second = 1.0 + duration + rules->engine.doubleInterval;
    if (!c.doubles) {
      EXPECT_EQ(d->eyes().doubleAt, std::numeric_limits<double>::infinity());
      EXPECT_GT(d->frame(second + duration / 2, 0, {}).pre.at("ParamEyeLOpen"), 0.3);
      continue;
    }
    EXPECT_DOUBLE_EQ(d->eyes().doubleAt, second);
    d->frame(second, 0, {});
    EXPECT_EQ(d->eyes().blinkAt, second);
    EXPECT_EQ(d->eyes().doubleAt, std::numeric_limits<double>::infinity());
    EXPECT_NEAR(d->frame(second + shut, 0, {}).pre.at("ParamEyeLOpen"), 0, 1e-9);
  }
}

TEST(PetIdleDirectorFrame, StillHoldsGazeAndLogsNoGaze) {
  auto d = director();
  d->setStill(true);
  d->takeBodyEvents();
  for (int i = 0; i < 600; ++i) d->frame(i / 30.0, 1 / 30.0, {});
  EXPECT_EQ(d->gaze(), "you");
  EXPECT_EQ(count(d->bodyEvents(), "pet.gaze"), 0);
  EXPECT_EQ(count(d->bodyEvents(), "pet.action"), 0);
  EXPECT_TRUE(d->diagnostics().find("actions")->array()->empty());
}

TEST(PetIdleDirectorFrame, IdleLifeLooksAroundAndActs) {
  auto d = director();
  for (int i = 0; i < 30 * 120; ++i) d->frame(i / 30.0, 1 / 30.0, {});
  EXPECT_GE(count(d->bodyEvents(), "pet.gaze"), 5);
  EXPECT_GE(count(d->bodyEvents(), "pet.action"), 3);
  EXPECT_EQ(count(d->bodyEvents(), "pet.snapshot"), 1);
}

// The character's own idle life (glances, brow flashes, pool actions and
// chains, and the quick head moves they make) plays at the resting rate, so
// that it costs what resting costs and never restarts the view's timer.
TEST(PetIdleDirectorFrame, IdleLifeKeepsTheRestingRate) {
  auto d = director();
  const auto& rate = shippedRules()->frameRate;
  int changes = 0;
  std::int64_t last = rate.rest;
  const int frames = 30 * 600;
  for (int i = 0; i < frames; ++i) {
    d->frame(i / 30.0, 1 / 30.0, {});
    if (d->renderFPS() != last) ++changes;
    last = d->renderFPS();
  }
  int idleActions = 0;
  for (const auto& e : d->bodyEvents()) {
    if (e.event == "pet.action" && e.reason != std::optional<std::string>("interaction")) ++idleActions;
  }
  ASSERT_GE(idleActions, 20) << "the idle life plays actions";
  EXPECT_EQ(changes, 0);
}

// What the user does and speech raise the rate in the frame they begin,
// keep it while they last and for the hold after, and then let it down
// once: a pause between taps or words does not flap it.
TEST(PetIdleDirectorFrame, TheUsersDoingRaisesTheRateAndHoldsItWithoutFlapping) {
  struct Case {
    const char* name;
    double until;                                             // the doing lasts this long (seconds)
    std::function<void(PetInteractionInput&, double)> input;  // at seconds since it began
  };
  const auto taps = [](PetInteractionInput& in, double s) {
    // Three taps with pauses between them.
    for (double at : {0.0, 1.2, 2.4}) {
      if (std::fabs(s - at) < 1e-6) in.tapped = true;
    }
  };
  const auto carry = [](PetInteractionInput& in, double s) {
    if (s < 3) in.carry = PetInteractionCarry{true, 0, std::nullopt};
  };
  const auto speech = [](PetInteractionInput& in, double s) {
    // Two words with a breath between.
    if (s < 1 || (s >= 1.5 && s < 3)) in.speech = PetInteractionSpeech{true, "neutral", 0.4};
  };
  const Case cases[] = {{"taps", 2.4, taps}, {"carry", 3, carry}, {"speech", 3, speech}};
  const auto& rate = shippedRules()->frameRate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = director();
    d->setQuiet(true);  // no idle actions of its own in the way
    int frame = 0;
    for (; frame < 30 * 5; ++frame) d->frame(frame / 30.0, 1 / 30.0, {});
    ASSERT_EQ(d->renderFPS(), rate.rest);
    const double began = frame / 30.0;
    std::vector<std::pair<double, std::int64_t>> changes;
    std::int64_t last = rate.rest;
    for (; frame < 30 * 20; ++frame) {
      const double t = frame / 30.0;
      PetInteractionInput in;
      c.input(in, std::round((t - began) * 30) / 30);
      d->frame(t, 1 / 30.0, in);
      if (d->renderFPS() != last) changes.emplace_back(t - began, d->renderFPS());
      last = d->renderFPS();
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[0].first, 0, 1e-6) << "raised in the frame it began";
    EXPECT_EQ(changes[0].second, rate.active);
    EXPECT_EQ(changes[1].second, rate.rest);
    EXPECT_GE(changes[1].first, c.until + PetIdleDirector::activeRateHold - 1e-6);
  }
}

TEST(PetIdleDirectorFrame, SnapshotWindows) {
  auto d = director();
  d->setQuiet(true);
  d->takeBodyEvents();
  d->frame(0, 150, {});
  EXPECT_EQ(count(d->bodyEvents(), "pet.snapshot"), 1);
  EXPECT_DOUBLE_EQ(d->snapshotSeconds(), 30);
  d->frame(1, -5, {});
  EXPECT_DOUBLE_EQ(d->snapshotSeconds(), 30) << "a negative interval adds nothing";
}

TEST(PetIdleDirectorFrame, ReactionLogsOnceAndFallsBackToCoolTsun) {
  auto rules = editableRules();
  auto& reaction = rules->reactions.begin()->second;
  const std::string name = rules->reactions.begin()->first;
  for (auto it = reaction.by.begin(); it != reaction.by.end();) {
    it = it->first == "cool-tsun" ? std::next(it) : reaction.by.erase(it);
  }
  auto d = director(rules, "s", "boyish");
  d->react(name, 0.5, 1);
  d->takeBodyEvents();
  d->frame(0.6, 0.1, {});
  d->frame(0.7, 0.1, {});
  int logged = 0;
  for (const auto& e : d->bodyEvents()) {
    if (e.event != "pet.reaction") continue;
    ++logged;
    EXPECT_EQ(e.kind, std::optional<std::string>(name));
    EXPECT_EQ(e.reason, std::optional<std::string>("fallback_cool-tsun"));
  }
  EXPECT_EQ(logged, 1);
  EXPECT_TRUE(d->controlsGaze());
}

TEST(PetIdleDirectorFrame, StallKeepsTheBodySpringStill) {
  auto d = director();
  d->setQuiet(true);
  for (int i = 0; i < 5; ++i) d->frame(i / 30.0, 1 / 30.0, {});
  PetIdleDirectorProbe::eyes(*d).stallUntil = 1e9;
  PetIdleDirectorProbe::eyes(*d).gazeUntil = 1e9;
  const auto before = d->motion().cur;
  for (int i = 5; i < 60; ++i) d->frame(i / 30.0, 1 / 30.0, {});
  EXPECT_EQ(d->motion().cur, before);
}

TEST(PetIdleDirectorFrame, WeatherOffsetMovesTheBody) {
  auto rules = editableRules();
  rules->weatherContour = {{"medium", 1.5}};
  rules->engine.moodBlend = 0.01;
  struct Case {
    double score;
    double offset;
  };
  for (const Case& c : {Case{-0.2, -1.5}, Case{0, 1.5}}) {
    auto d = director(rules);
    d->setQuiet(true);
    const double plain = d->bodyTarget().at("y");
    d->setWeatherScore(c.score);
    d->frame(0, 1 / 60.0, {});
    d->frame(1, 1 / 60.0, {});
    EXPECT_DOUBLE_EQ(d->motion().body.at("y"), plain + c.offset) << c.score;
  }
}

TEST(PetIdleDirectorFrame, MinimalTakesTheGazeAndDropsTheBlend) {
  auto d = director();
  d->frame(0, 1 / 60.0, {});
  d->setMinimal(true);
  ASSERT_TRUE(d->pose().minimalFrom);
  const auto from = d->pose().minimalFrom;
  d->setMinimal(true);
  EXPECT_EQ(d->pose().minimalFrom, from) << "writing the same value keeps the first snapshot";
  d->frame(0.1, 1 / 60.0, {});
  EXPECT_TRUE(d->controlsGaze());
  EXPECT_FALSE(d->personaAndMood().moodBlend);
  EXPECT_EQ(d->motion().body, d->bodyTarget());
}

TEST(PetIdleDirectorFrame, TapStartsTouchExpression) {
  auto d = director();
  d->frame(0, 1 / 60.0, {});
  PetInteractionInput tap;
  tap.tapped = true;
  d->takeBodyEvents();
  d->frame(0.1, 0.1, tap);
  bool touched = false;
  for (const auto& e : d->bodyEvents()) {
    if (e.event == "pet.action" && e.reason == std::optional<std::string>("expression_touch")) touched = true;
  }
  EXPECT_TRUE(touched);
  EXPECT_GE(d->actions().nextAction, 0.1 + shippedRules()->engine.reactionPause);
}

TEST(PetIdleDirectorFrame, PlannedSpeechOwnsTheMouthAndLogsSpeechFace) {
  auto d = director();
  PetSpeechRequest request;
  request.text = "hello";
  request.startAt = 0;
  request.envelope = std::vector<double>(60, 0.5);
  d->planSpeech(request);
  d->takeBodyEvents();
  PetIdleOutput out;
  for (int i = 0; i < 30; ++i) out = d->frame(i / 60.0, 1 / 60.0, {});
  EXPECT_TRUE(d->plannedSpeechOwnsMouth());
  EXPECT_GT(out.pre.at("ParamMouthOpenY"), 0.3);
  EXPECT_EQ(count(d->bodyEvents(), "pet.speech"), 1);
  for (int i = 30; i < 400; ++i) d->frame(i / 60.0, 1 / 60.0, {});
  EXPECT_EQ(count(d->bodyEvents(), "pet.speech"), 2) << "start, then end once the plan is over";
  EXPECT_FALSE(d->plannedSpeechOwnsMouth());
}

TEST(PetIdleDirectorFrame, LateGesturesStartAtTheirTimeOrAreDropped) {
  struct Case {
    double frameAt;
    bool started;
  };
  for (const Case& c : {Case{5.2, true}, Case{5.6, false}}) {
    auto d = director();
    d->setQuiet(true);
    PetSpeechRequest request;
    request.text = "hello";
    request.startAt = 0;
    request.duration = 10;
    d->planSpeech(request);
    auto& queue = d->speech().plans[0]->queue;
    queue.clear();
    PetSpeechAction gesture;
    gesture.name = "speechNod";
    gesture.at = 5;
    gesture.d = 0.5;
    gesture.channels = {{"y", "0"}};
    queue.push_back(gesture);
    d->frame(c.frameAt, 1 / 60.0, {});
    EXPECT_TRUE(queue.empty());
    bool found = false;
    for (const auto& a : d->actions().active) {
      if (a.name == "speechNod") {
        found = true;
        EXPECT_EQ(a.start, 5);
        EXPECT_EQ(a.reason, PetActionReason::speech);
      }
    }
    EXPECT_EQ(found, c.started) << c.frameAt;
  }
}

TEST(PetIdleDirectorFrame, BackToBackSegmentsLogTwoStartsAndNoEnd) {
  auto d = director();
  d->setQuiet(true);
  PetSpeechRequest request;
  request.startAt = 0;
  request.gap = 0;
  PetSpeechSegment one{"first part", "neutral", std::nullopt, std::nullopt, 1.0};
  PetSpeechSegment two{"second part", "neutral", std::nullopt, std::nullopt, 1.0};
  request.segments = std::vector<PetSpeechSegment>{one, two};
  d->planSpeech(request);
  d->takeBodyEvents();
  std::vector<std::string> speech;
  for (int i = 0; i < 120; ++i) {
    d->frame(i / 60.0, 1 / 60.0, {});
    for (const auto& e : d->takeBodyEvents()) {
      if (e.event == "pet.speech") speech.push_back(*e.status);
    }
  }
  EXPECT_EQ(speech, (std::vector<std::string>{"start", "start"}));
}

}  // namespace kw
