#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/json/JSON.h"
#include "tools/petmotion/PetMotionPlot.h"
#include "tools/petmotion/PetMotionStats.h"
#include "tools/petmotion/PetMotionTimeline.h"

namespace kw {

namespace {

std::shared_ptr<PetBodyRules> rules() {
  return PetBodyRules::load(std::string(KW_RESOURCES_DIR) + "/pet-body/pet-body.json");
}

}  // namespace

TEST(PetMotion, TimelineRunsReproduciblyIntoTraceAndPlot) {
  const auto timeline = PetMotionTimeline::decode(kw::parseJSON(R"({
    "seconds": 6, "fps": 20, "seed": "trace",
    "steps": [{"kind": "tap", "at": 1}, {"kind": "typing", "from": 2, "to": 4},
              {"kind": "say", "at": 4.5, "text": "Really?", "seconds": 1}]})"));
  const auto frames = petRunMotion(rules(), timeline);
  ASSERT_EQ(frames.size(), 120u);
  const std::string trace = petMotionTrace(frames);
  EXPECT_EQ(trace, petMotionTrace(petRunMotion(rules(), timeline)));
  std::size_t lines = 0;
  for (char c : trace) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 120u);
  EXPECT_NE(trace.find("pet.speech"), std::string::npos);
  const std::string svg = petMotionSVG(frames, timeline);
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(PetMotion, TimelineErrors) {
  EXPECT_THROW(PetMotionTimeline::decode(kw::parseJSON(R"({"steps": [{"at": 1}]})")), PetDecodingError);
  EXPECT_THROW(PetMotionTimeline::decode(kw::parseJSON(R"({"steps": {}})")), PetDecodingError);
}

TEST(PetMotion, AMomentFallsOnExactlyOneFrame) {
  // 20.3 s is no whole number of thirtieths: a tap there used to land on
  // two frames and count as two taps.
  PetMotionTimeline timeline;
  timeline.seconds = 22;
  timeline.persona = "boyish";
  timeline.steps = {{"tap", 6, 6, "", 0}, {"tap", 20.3, 20.3, "", 0}};
  int taps = 0;
  for (const auto& frame : petRunMotion(rules(), timeline)) {
    for (const auto& event : frame.events) taps += event.event == "pet.reaction" && event.kind == "tap" ? 1 : 0;
  }
  EXPECT_EQ(taps, 2);
}

namespace {

NativePetBodyEvent action(const std::string& name, const std::string& reason) {
  NativePetBodyEvent event("pet.action", "debug", name);
  event.reason = reason;
  return event;
}

}  // namespace

// A hand-made run at 10 frames per second whose figures are known: a reply
// whose mouth reaches its cap on two of four open frames and which nods
// three times; a burst of two taps, the head moving on the second; a lean
// that swings with a period of two seconds while the user is away, and a
// greeting then; typing with the gaze on the work point half the time; a
// head jump outside a touch and larger ones where touches cut in.
TEST(PetMotion, StatsReadTheFiguresOfARun) {
  const auto shipped = rules();
  PetMotionTimeline timeline;
  timeline.seconds = 20;
  timeline.fps = 10;
  timeline.persona = "boyish";
  timeline.steps = {{"say", 1, 1, "Hello", 0.6},
                    {"tap", 3, 3, "", 0},
                    {"tap", 3.2, 3.2, "", 0},
                    {"typing", 4, 6, "", 0},
                    {"away", 8, 20, "", 0}};
  const double cap = shipped->speechPlan.mouth.caps.at("medium");  // "neutral" speaks with medium energy
  std::vector<PetMotionFrame> frames(200);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    PetMotionFrame& f = frames[i];
    f.t = static_cast<double>(i) / 10;
    f.gaze = i < 100 ? "you" : "away";
    f.pre["ParamAngleX"] = i < 30 ? 0 : i < 32 ? 4 : 9;  // touches at 3 and 3.2 s cut in: not counted
    f.post["ParamBodyAngleZ1"] = 1.5 * std::sin(3.14159265358979 * f.t);
  }
  // The audio plays from 1.15 s for 0.6 s: frames 1.2 to 1.7.
  const double mouth[] = {0.2, cap, cap - 0.01, 0.4, 0, 0};
  for (int k = 0; k < 6; ++k) frames[12 + k].pre["ParamMouthOpenY"] = mouth[k];
  frames[11].events = {action("speechNod", "speech")};
  frames[14].events = {action("speechTilt", "speech")};
  frames[18].events = {action("speechNod", "speech")};
  NativePetBodyEvent tap("pet.reaction", "info", "tap");
  frames[30].events = {tap};
  frames[32].events = {action("sweat", "expression_touch")};
  frames[50].pre["ParamAngleX"] = 11;
  for (int k = 40; k < 50; ++k) frames[static_cast<std::size_t>(k)].gaze = k < 45 ? "work" : "side";
  frames[150].events = {action("browFlash", "greet")};

  const PetMotionStats stats = petMotionStats(*shipped, timeline, frames);
  EXPECT_EQ(stats.openFrames, 4);
  EXPECT_EQ(stats.nearCapFrames, 2);
  EXPECT_EQ(stats.nods, 2);
  EXPECT_EQ(stats.tilts, 1);
  EXPECT_NEAR(stats.minBeatSpacing, 0.3, 1e-9);
  EXPECT_NEAR(stats.meanBeatSpacing, 0.35, 1e-9);
  ASSERT_EQ(stats.tapBursts.size(), 1u);
  EXPECT_EQ(stats.tapBursts[0].taps, 2);
  EXPECT_EQ(stats.tapBursts[0].responses, (std::vector<std::string>{"reaction:tap", "sweat"}));
  // From the head at the first tap: still 4 until the second, then 9 (the 11 at 5 s is past the settle time).
  EXPECT_EQ(stats.tapBursts[0].headSwing, (std::vector<double>{0, 5}));
  ASSERT_EQ(stats.reactions.size(), 1u);
  EXPECT_EQ(stats.reactions[0].fellBack, false);
  EXPECT_NEAR(stats.dozeLeanAmplitude, 1.5, 0.01);
  EXPECT_NEAR(stats.dozeLeanPeriod, 2, 1e-9);
  EXPECT_GT(stats.dozeLeanRegularity, 0.95);
  EXPECT_NEAR(stats.typingSeconds, 2, 1e-9);
  EXPECT_NEAR(stats.typingOnWork, 0.25, 1e-9);
  EXPECT_EQ(stats.awayGreetings, std::vector<double>{7});
  EXPECT_NEAR(stats.gazeSeconds.at("away"), 10, 1e-9);
  EXPECT_NEAR(stats.gazeLeftSeconds, 0.5, 1e-9);  // "side" is left of the user
  EXPECT_NEAR(stats.headStep, 2, 1e-9);
  EXPECT_NEAR(stats.headStepAt, 5, 1e-9);
  EXPECT_EQ(stats.headStepChannel, "ParamAngleX");
  EXPECT_NE(petMotionStatsText(stats).find("boyish"), std::string::npos);
}

}  // namespace kw

namespace kw {

namespace {

// The silent runs inside an envelope (not at its ends), in seconds each.
std::vector<double> innerSilences(const std::vector<double>& envelope, double frameStep) {
  std::vector<double> silences;
  std::size_t i = 0;
  while (i < envelope.size() && envelope[i] == 0) ++i;
  while (i < envelope.size()) {
    if (envelope[i] > 0) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < envelope.size() && envelope[i] == 0) ++i;
    if (i < envelope.size()) silences.push_back(static_cast<double>(i - start) * frameStep);
  }
  return silences;
}

}  // namespace

TEST(PetMotion, TextEnvelopeFollowsTheWordsAndPunctuation) {
  const auto shipped = rules();
  EXPECT_NEAR(petSpokenSeconds(*shipped, "Hi"), shipped->speechPlan.duration.at("minimum"), 1e-12);
  EXPECT_NEAR(petSpokenSeconds(*shipped, "Twenty characters!!!"), 20 * shipped->speechPlan.duration.at("perCharacter"),
              1e-12);

  const double step = 1.0 / 60;
  const auto envelope = petTextEnvelope(*shipped, "Yes, well. Wonderful!", 3.0, step);
  ASSERT_EQ(envelope.size(), 180u);
  // A pause at the comma and a longer one at the full stop, both long enough
  // for the speech planner to take them as pauses; the dips between words
  // are shorter.
  std::vector<double> pauses;
  for (double silence : innerSilences(envelope, step)) {
    if (silence >= shipped->speechPlan.prominence.at("pauseDuration")) pauses.push_back(silence);
  }
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_GT(pauses[1], pauses[0]);
  // The exclaimed word is the loudest.
  const auto loudest = std::max_element(envelope.begin(), envelope.end());
  EXPECT_GT(loudest - envelope.begin(), 120);
  EXPECT_NE(envelope, petTextEnvelope(*shipped, "Yes. Well, wonderful!", 3.0, step));

  // A timeline's replies speak with it when asked.
  PetMotionTimeline timeline;
  timeline.seconds = 4;
  timeline.steps = {{"say", 0.5, 0.5, "Yes, well. Wonderful!", 3.0}};
  const std::string steady = petMotionTrace(petRunMotion(shipped, timeline));
  timeline.textEnvelope = true;
  EXPECT_NE(petMotionTrace(petRunMotion(shipped, timeline)), steady);
}

TEST(PetMotion, StatsReadBreathGreetingsBodyAndLimbs) {
  const auto shipped = rules();
  PetMotionTimeline timeline;
  timeline.seconds = 30;
  timeline.fps = 10;
  timeline.steps = {{"say", 1, 1, "Hello", 0.6}, {"mood", 25, 25, "tired", 0}};
  std::vector<PetMotionFrame> frames(300);
  // Breaths of 2 and 3 s in turn; from 25 s another mood breathes, uncounted.
  double phaseStart = 0;
  double period = 2;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    PetMotionFrame& f = frames[i];
    f.t = static_cast<double>(i) / 10;
    while (f.t >= phaseStart + period) {
      phaseStart += period;
      period = period == 2 ? 3 : 2;
    }
    f.pre["Breath"] = f.t < 25 ? 0.5 + 0.4 * std::sin(2 * 3.14159265358979 * (f.t - phaseStart) / period) : 0.1;
    f.post["ParamBodyAngleX"] = i % 2;  // a degree of travel every frame
  }
  // The audio plays from 1.15 s for 0.6 s: frames 1.2 to 1.7.
  const double mouth[] = {0.2, 0.6, 0.4, 0, 0, 0};
  for (int k = 0; k < 6; ++k) frames[12 + k].pre["ParamMouthOpenY"] = mouth[k];
  frames[50].events = {action("browFlash", "greet")};
  frames[60].events = {action("browFlash", "mood_pool")};
  frames[200].events = {action("browFlash", "greet")};
  frames[100].events = {NativePetBodyEvent("pet.limb", "info", "wave")};
  frames[120].events = {action("wave", "expression_surroundings")};

  const PetMotionStats stats = petMotionStats(*shipped, timeline, frames, PetMotionLimbNames{{"wave", "shrug"}});
  EXPECT_GE(stats.breaths, 6);
  EXPECT_NEAR(stats.breathPeriodMean, 2.5, 0.1);
  EXPECT_NEAR(stats.breathPeriodSD, 0.5, 0.05);
  EXPECT_EQ(stats.greetings, 2);
  EXPECT_NEAR(stats.greetingsPerFiveMinutes, 20, 1e-9);
  EXPECT_NEAR(stats.bodyTravelPerMinute, 299 * 2, 1e-9);
  EXPECT_NEAR(stats.limbActionsPerMinute, 4, 1e-9);
  EXPECT_NEAR(stats.mouthMean, 0.4, 1e-9);
  EXPECT_NEAR(stats.mouthPeak, 0.6, 1e-9);
  const std::string text = petMotionStatsText(stats);
  for (const char* line : {"  body  ", "  breath  ", "  greeting  ", "  speech  "}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace kw
