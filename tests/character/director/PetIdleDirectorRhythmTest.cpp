// The character's own rhythms: breaths, greetings, nodding off, the speaking
// mouth and the answers to taps vary the way the rules say, and replay from
// the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tests/character/director/DirectorFixture.h"

namespace kw {
namespace {

using directortest::director;
using directortest::shippedRules;

double mean(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

struct Breaths {
  std::vector<double> series;   // the breath parameter, frame by frame
  std::vector<double> periods;  // from one rise through the middle to the next
  std::vector<double> depths;   // each breath's height above the middle
  double expected = 0;          // the tempo's period for the persona
};

Breaths breathe(const std::string& seed, double seconds) {
  auto d = director(shippedRules(), seed);
  d->setQuiet(true);
  const double dt = 1 / 60.0;
  Breaths b;
  std::vector<double> rises;
  double middle = 0;
  double previous = 0;
  for (int i = 0; i * dt < seconds; ++i) {
    const double t = i * dt;
    const double value = d->frame(t, dt, {}).pre.at("Breath");
    b.series.push_back(value);
    middle = d->motion().body[PetIdleDirector::BodyTarget::depth] * shippedRules()->engine.breathUnitOffset;
    if (i > 0 && previous < middle && value >= middle) {
      rises.push_back(t - dt + dt * (middle - previous) / (value - previous));
      b.depths.push_back(0);
    }
    if (!b.depths.empty()) b.depths.back() = std::max(b.depths.back(), value - middle);
    previous = value;
  }
  for (std::size_t i = 1; i < rises.size(); ++i) b.periods.push_back(rises[i] - rises[i - 1]);
  if (!b.depths.empty()) b.depths.pop_back();  // the last breath may be cut off
  if (!b.depths.empty()) b.depths.erase(b.depths.begin());
  b.expected = d->currentTempo().breath / d->currentPersona().tempo;
  return b;
}

TEST(PetIdleDirectorRhythm, EachBreathHasItsOwnLengthAndDepthWithinTheRules) {
  const auto& rhythm = shippedRules()->rhythm;
  ASSERT_GT(rhythm.breathPeriodJitter, 0);
  const Breaths b = breathe("native-idle", 120);
  ASSERT_GE(b.periods.size(), 20u);
  const double slack = 2 / 60.0;
  for (double period : b.periods) {
    EXPECT_GE(period, b.expected * (1 - rhythm.breathPeriodJitter) - slack);
    EXPECT_LE(period, b.expected * (1 + rhythm.breathPeriodJitter) + slack);
  }
  const auto [shortest, longest] = std::minmax_element(b.periods.begin(), b.periods.end());
  EXPECT_GT(*longest - *shortest, b.expected * rhythm.breathPeriodJitter) << "a metronome";
  const auto [shallowest, deepest] = std::minmax_element(b.depths.begin(), b.depths.end());
  EXPECT_GT(*deepest / *shallowest, 1 + rhythm.breathDepthJitter / 2) << "every breath as deep as the last";

  EXPECT_EQ(breathe("native-idle", 30).series, breathe("native-idle", 30).series);
  EXPECT_NE(breathe("native-idle", 30).series, breathe("another-seed", 30).series);
}

// Where the gaze returns to the user in an idle run, and whether that
// return was greeted with the brow flash.
struct Return {
  double t = 0;
  double away = 0;  // seconds the gaze was off the user before it
  bool greeted = false;
};

std::vector<Return> returns(PetIdleDirector& d, double from, double to,
                            const std::optional<double>& absenceAt = std::nullopt) {
  std::vector<Return> found;
  double leftAt = 0;
  std::string_view before = d.gaze();
  const double dt = 1 / 30.0;
  for (int i = static_cast<int>(std::lround(from / dt)); i * dt < to; ++i) {
    const double t = i * dt;
    PetSurroundingsInput around;
    around.hour = 14;
    around.face = {200, 200};
    if (absenceAt && std::fabs(t - *absenceAt) < dt / 2) around.returnedAfterSeconds = 900;
    d.setSurroundings(around);
    d.frame(t, dt, {});
    bool greeted = false;
    for (const auto& e : d.takeBodyEvents()) {
      greeted = greeted || (e.event == "pet.action" && e.kind == "browFlash" && e.reason == "greet");
    }
    const std::string_view now = d.gaze();
    if (before == "you" && now != "you") leftAt = t;
    if (before != "you" && now == "you") found.push_back({t, t - leftAt, greeted});
    EXPECT_TRUE(!greeted || (before != "you" && now == "you")) << "a greeting without a return at " << t;
    before = now;
  }
  return found;
}

TEST(PetIdleDirectorRhythm, AGlanceBackIsNoGreetingButAReturnAfterAnAbsenceIs) {
  const double unseen = shippedRules()->rhythm.greetUnseen;
  ASSERT_GT(unseen, 0);
  {
    auto d = director(shippedRules(), "native-idle", "boyish");
    int ordinary = 0;
    for (const Return& r : returns(*d, 0, 180)) {
      if (r.away < unseen) {
        ++ordinary;
        EXPECT_FALSE(r.greeted) << "greeted a glance back at " << r.t << " after " << r.away << " s";
      }
    }
    EXPECT_GE(ordinary, 5);
  }
  {
    auto d = director(shippedRules(), "native-idle", "boyish");
    returns(*d, 0, 10);
    const auto after = returns(*d, 10, 70, 10.0);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(after.front().greeted) << "the first return after the absence, at " << after.front().t;
  }
}

// The lengths of the nod-off cycles of a tired, quiet run.
std::vector<double> nodCycles(const std::string& persona, const std::string& seed) {
  auto d = director(shippedRules(), seed, persona, "tired");
  d->setQuiet(true);
  std::vector<double> cycles;
  double start = -1;
  for (int i = 0; i < 90 * 30; ++i) {
    d->frame(i / 30.0, 1 / 30.0, {});
    if (d->motion().nodCycleStart != start) {
      start = d->motion().nodCycleStart;
      cycles.push_back(d->motion().nodCyclePeriod);
    }
  }
  return cycles;
}

TEST(PetIdleDirectorRhythm, NodOffCyclesVaryByPersonaAndSeed) {
  const auto& rules = *shippedRules();
  const double period = rules.nodOff.period;
  const double jitter = rules.rhythm.nodOffJitter;
  std::map<std::string, std::vector<double>> cycles;
  for (const auto& persona : rules.personas()) {
    SCOPED_TRACE(persona.name);
    const std::vector<double> own = nodCycles(persona.name, "native-idle");
    ASSERT_GE(own.size(), 8u);
    const double m = rules.rhythm.nodOffMultiplier(persona.name);
    for (double cycle : own) {
      EXPECT_GE(cycle, period * m * (1 - jitter) - 1e-9);
      EXPECT_LE(cycle, period * m * (1 + jitter) + 1e-9);
    }
    EXPECT_NE(*std::min_element(own.begin(), own.end()), *std::max_element(own.begin(), own.end()));
    EXPECT_NE(own, nodCycles(persona.name, "another-seed"));
    cycles[persona.name] = own;
  }
  EXPECT_GT(mean(cycles["cool-tsun"]), mean(cycles["boyish"]) * 1.2);
}

// One reply spoken by a persona: the mouth's opening while the audio plays,
// and the beats nodded or tilted on it.
struct Spoken {
  std::vector<double> mouth;
  int beats = 0;
};

Spoken speak(const std::string& persona) {
  auto d = director(shippedRules(), "native-idle", persona);
  PetSpeechRequest request;
  request.text = "Well, that went better than I thought. Shall we try the next one?";
  request.startAt = 1;
  std::vector<double> envelope;
  for (int i = 0; i < 6 * 60; ++i) {
    const double t = i / 60.0;
    const double syllable = std::fmod(t, 0.23) / 0.23;
    const double stress = 0.5 + 0.5 * std::fabs(std::sin(t * 1.7));
    envelope.push_back(std::fmod(t, 1.9) > 1.55 ? 0 : stress * std::sin(M_PI * syllable));
  }
  request.envelope = envelope;
  d->planSpeech(request);
  Spoken spoken;
  for (int i = 0; i < 9 * 60; ++i) {
    const double t = i / 60.0;
    const PetIdleOutput& out = d->frame(t, 1 / 60.0, {});
    if (t >= 1 && t < 7) spoken.mouth.push_back(out.pre.at("ParamMouthOpenY"));
    for (const auto& e : d->takeBodyEvents()) {
      if (e.event == "pet.action" && (e.kind == "speechNod" || e.kind == "speechTilt")) ++spoken.beats;
    }
  }
  return spoken;
}

TEST(PetIdleDirectorRhythm, PersonasSpeakWithTheirOwnMouthAndBeat) {
  const auto& rhythm = shippedRules()->rhythm;
  ASSERT_LT(rhythm.speechOf("cool-tsun").mouth, rhythm.speechOf("boyish").mouth);
  const Spoken cool = speak("cool-tsun");
  const Spoken boyish = speak("boyish");
  EXPECT_NE(cool.mouth, boyish.mouth);
  EXPECT_GT(mean(boyish.mouth), mean(cool.mouth) * 1.2);
  EXPECT_GT(*std::max_element(boyish.mouth.begin(), boyish.mouth.end()),
            *std::max_element(cool.mouth.begin(), cool.mouth.end()));
  EXPECT_GT(boyish.beats, cool.beats);
  EXPECT_EQ(speak("cool-tsun").mouth, cool.mouth) << "the same seed speaks the same";
}

// How far the head turns or tilts in answer to each tap, from where it was
// just before it, until the next tap or `settle` seconds after.
std::vector<double> tapSwings(const std::vector<double>& taps, double settle) {
  auto d = director(shippedRules(), "native-idle", "cool-tsun");
  d->setQuiet(true);
  d->frame(0, 1 / 60.0, {});
  // The eyes hold still, so that only the answers move the head.
  PetIdleDirectorProbe::eyes(*d).gazeUntil = 1e9;
  PetIdleDirectorProbe::eyes(*d).nextMicro = 1e9;
  std::vector<double> swings(taps.size(), 0);
  std::array<double, 3> base{};
  const double dt = 1 / 60.0;
  for (int i = 1; i * dt < taps.back() + settle; ++i) {
    const double t = i * dt;
    PetInteractionInput input;
    std::size_t current = taps.size();
    for (std::size_t k = 0; k < taps.size(); ++k) {
      if (std::fabs(t - taps[k]) < dt / 2) input.tapped = true;
      if (t >= taps[k] - dt / 2) current = k;
    }
    const PetIdleOutput& out = d->frame(t, dt, input);
    const std::array<double, 3> head{out.pre.at("ParamAngleX"), out.pre.at("ParamAngleY"), out.pre.at("ParamAngleZ")};
    if (current == taps.size()) {
      base = head;
      continue;
    }
    if (input.tapped && current > 0 && taps[current] - taps[current - 1] > settle) base = head;
    if (t > taps[current] + settle) continue;
    for (int c = 0; c < 3; ++c) swings[current] = std::max(swings[current], std::fabs(head[c] - base[c]));
  }
  return swings;
}

TEST(PetIdleDirectorRhythm, CoolTsunAnswersTheFirstTapVisiblyAndLaterTapsMore) {
  struct Case {
    const char* name;
    std::vector<double> taps;
    double settle;
  };
  const double window = shippedRules()->expressionRules.touch.tapWindow;
  for (const Case& c : {Case{"a burst of quick taps", {3.0, 3.3, 3.6, 3.9}, 0.9},
                        Case{"clicks a little apart", {3.0, 3.0 + window + 0.3, 3.0 + 2 * (window + 0.3)}, 1.4}}) {
    SCOPED_TRACE(c.name);
    const std::vector<double> swings = tapSwings(c.taps, c.settle);
    EXPECT_GE(swings[0], 2.0) << "a first tap that barely shows";
    for (std::size_t k = 1; k < swings.size(); ++k) EXPECT_GT(swings[k], swings[k - 1] + 0.2) << "tap " << k + 1;
  }
}

}  // namespace
}  // namespace kw
