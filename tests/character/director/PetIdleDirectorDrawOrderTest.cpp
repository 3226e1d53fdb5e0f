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
      "0.000 gaze awayLeft - 2260.063 head=1.3284 eyes=-0.4946\n"
      "2.267 gaze work - 450.000 head=-7.4283 eyes=-0.2531\n"
      "2.733 gaze work - 3025.712 head=-7.7056 eyes=-0.0947\n"
      "4.767 action tilt common_pool 1652.496 head=-3.9294 eyes=-0.2285\n"
      "5.767 gaze you - 2602.937 head=-5.2031 eyes=0.0743\n"
      "8.400 gaze away - 3026.814 head=-0.0171 eyes=0.4524\n"
      "11.233 action turnAway persona_pool 2071.461 head=7.2018 eyes=0.2650\n"
      "11.433 gaze away - 3398.631 head=2.5647 eyes=0.2176\n"
      "14.833 gaze you - 1650.172 head=5.8502 eyes=-0.0344\n"
      "16.500 gaze away - 452.752 head=-0.8566 eyes=0.5035\n"
      "16.500 action leakSmile leak 1674.517 head=-0.8566 eyes=0.5035\n"
      "16.967 gaze downLeft - 4188.055 head=-0.8689 eyes=0.0463\n"
      "17.367 action tilt mood_pool 1601.577 head=-2.3482 eyes=-0.1083\n"
      "21.167 gaze work stall 2369.111 head=-2.6609 eyes=-0.1925\n"
      "23.567 gaze away - 571.984 head=-2.3982 eyes=0.5378\n"
      "23.600 action lean common_pool 2165.922 head=-2.3774 eyes=0.7209\n"
      "24.167 gaze sideRight - 757.130 head=-2.0365 eyes=0.6775\n"
      "24.933 gaze work - 4150.031 head=-1.7034 eyes=-0.0032\n"
      "29.100 gaze you - 2450.261 head=-2.1657 eyes=-0.0256\n"
      "30.167 action shrug common_pool 1446.545 head=0.7649 eyes=-0.0113\n"
      "31.567 gaze you stall 1477.890 head=0.8270 eyes=-0.0568\n"
      "32.767 action hum common_pool 2141.799 head=1.2177 eyes=-0.0698\n"
      "33.067 gaze you - 1498.754 head=1.3743 eyes=-0.0750\n"
      "34.567 gaze away blink 3121.083 head=2.0085 eyes=0.3553\n"
      "37.100 action glance mood_pool 1586.738 head=9.8927 eyes=0.2009\n"
      "37.700 gaze work - 2010.190 head=-0.3051 eyes=-0.5245\n"
      "39.733 gaze awayLeft - 3004.613 head=-2.5204 eyes=-0.3262\n"
      "39.733 action lookAround common_pool 2738.166 head=-2.5204 eyes=-0.3262\n";
  EXPECT_EQ(idleTrace(), golden);
}

}  // namespace kw
