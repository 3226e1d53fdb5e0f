#include <gtest/gtest.h>

#include <cstdio>

#include "DirectorFixture.h"

namespace kw {

using directortest::director;

namespace {

// Forty seconds of an idle character, one line per chosen gaze and started
// action, with the head and eye angles of that frame. Every line depends on
// the order in which the gaze and action code draws from the seeded
// streams: the dwell and glance draws, the jitter (x before y), the stall,
// blink and leak draws, the burst's source, choice and side, and the
// duration and amplitude variation. A change to any of them changes this
// trace, which is only ever updated on purpose.
std::string idleTrace() {
  auto d = director();
  d->takeBodyEvents();
  std::string trace;
  for (int i = 0; i < 30 * 40; ++i) {
    const double t = i / 30.0;
    const PetIdleOutput out = d->frame(t, 1 / 30.0, {});
    for (const auto& e : d->takeBodyEvents()) {
      if (e.event != "pet.gaze" && e.event != "pet.action") continue;
      const std::string why = e.event == "pet.gaze" ? e.status.value_or("-") : e.reason.value_or("-");
      char line[160];
      std::snprintf(line, sizeof line, "%.3f %s %s %s %.3f head=%.4f eyes=%.4f\n", t, e.event.c_str() + 4,
                    e.kind->c_str(), why.c_str(), *e.durationMs, out.pre.at("ParamAngleX"),
                    out.pre.at("ParamEyeBallX"));
      trace += line;
    }
  }
  return trace;
}

}  // namespace

TEST(PetIdleDirectorDrawOrder, IdleGazesAndActionsFollowTheGoldenTrace) {
  const char* golden =
      "0.000 gaze away - 2260.063 head=1.9141 eyes=0.3765\n"
      "2.267 gaze away - 450.000 head=7.9844 eyes=0.2596\n"
      "2.733 gaze away - 3025.712 head=7.5390 eyes=0.3320\n"
      "4.767 action tilt common_pool 1652.496 head=7.0131 eyes=0.3311\n"
      "5.767 gaze you - 2602.937 head=5.3221 eyes=-0.0369\n"
      "5.767 action browFlash greet 887.956 head=5.3221 eyes=-0.0369\n"
      "8.400 gaze side - 3026.814 head=-0.4969 eyes=-0.3041\n"
      "11.233 action turnAway persona_pool 1944.652 head=-5.4331 eyes=-0.3777\n"
      "11.433 gaze down - 3887.158 head=-10.0725 eyes=0.0054\n"
      "15.333 gaze you - 1650.172 head=0.2067 eyes=0.0418\n"
      "15.333 action browFlash greet 796.992 head=0.2067 eyes=0.0418\n"
      "17.000 gaze you - 452.752 head=-0.7788 eyes=0.0607\n"
      "17.233 action tilt mood_pool 1621.145 head=-0.7356 eyes=0.0776\n"
      "17.467 gaze side - 2556.643 head=0.1384 eyes=-0.2751\n"
      "20.033 gaze away blink 450.000 head=-5.6547 eyes=0.5302\n"
      "20.500 gaze side - 450.000 head=-5.6778 eyes=-0.0028\n"
      "20.967 gaze you - 1306.101 head=-5.5003 eyes=0.0512\n"
      "20.967 action browFlash greet 922.784 head=-5.5003 eyes=0.0512\n"
      "22.300 gaze away - 757.130 head=-0.2326 eyes=0.5455\n"
      "23.067 gaze you - 2876.241 head=0.2174 eyes=0.2024\n"
      "23.467 action lean common_pool 2122.447 head=0.4767 eyes=0.0234\n"
      "25.967 gaze away - 2003.404 head=1.6853 eyes=0.3538\n"
      "25.967 action leakSmile leak 1863.156 head=1.6853 eyes=0.3538\n"
      "28.000 gaze away - 2593.543 head=8.6661 eyes=0.2784\n"
      "30.000 action shrug common_pool 1268.525 head=8.5777 eyes=0.2914\n"
      "30.600 gaze you stall 1477.890 head=8.5483 eyes=-0.1569\n"
      "30.600 action browFlash greet 795.213 head=8.5483 eyes=-0.1569\n"
      "32.100 gaze you - 777.384 head=8.6834 eyes=-0.3071\n"
      "32.400 action hum common_pool 1808.983 head=8.4980 eyes=-0.3010\n"
      "32.900 gaze away blink 3121.083 head=2.8126 eyes=0.3325\n"
      "36.033 gaze side - 2834.076 head=9.3017 eyes=-0.4434\n"
      "36.400 action glance mood_pool 1528.373 head=1.0294 eyes=-0.5277\n"
      "38.900 gaze away - 4045.872 head=-2.6524 eyes=0.3704\n"
      "38.967 action lookAround common_pool 3287.166 head=-1.1849 eyes=0.5547\n";
  EXPECT_EQ(idleTrace(), golden);
}

}  // namespace kw
