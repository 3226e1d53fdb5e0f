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
      "0.000 gaze away - 2260.063 head=1.9136 eyes=0.3748\n"
      "2.267 gaze work blink 450.000 head=7.9695 eyes=-0.4552\n"
      "2.733 gaze work stall 3099.067 head=7.5170 eyes=-0.6021\n"
      "4.767 action tilt common_pool 1652.496 head=-2.3028 eyes=-0.2831\n"
      "5.833 gaze work - 2397.825 head=-5.0178 eyes=-0.2081\n"
      "8.233 gaze away - 2403.937 head=-3.1267 eyes=0.5278\n"
      "10.667 gaze awayLeft - 9033.017 head=7.3405 eyes=-0.5168\n"
      "11.233 action turnAway persona_pool 2071.461 head=-6.1487 eyes=-0.4995\n"
      "17.367 action tilt mood_pool 1674.517 head=-8.5496 eyes=-0.3183\n"
      "19.700 gaze away - 7831.114 head=-7.6563 eyes=0.5314\n"
      "23.667 action lean common_pool 2110.187 head=8.4152 eyes=0.3181\n"
      "27.533 gaze you - 2112.020 head=8.7869 eyes=-0.1282\n"
      "27.533 action browFlash greet 838.408 head=8.7869 eyes=-0.1282\n"
      "29.667 gaze awayLeft blink 450.000 head=0.8719 eyes=-0.5163\n"
      "30.133 gaze away - 450.000 head=0.8249 eyes=0.2338\n"
      "30.167 action shrug common_pool 1495.567 head=0.8227 eyes=0.4705\n"
      "30.600 gaze work - 3608.807 head=0.6587 eyes=-0.1620\n"
      "32.800 action hum common_pool 1767.958 head=-2.6235 eyes=-0.3356\n"
      "34.233 gaze away stall 3613.121 head=-1.9359 eyes=0.4436\n"
      "36.767 action glance mood_pool 1646.991 head=9.8935 eyes=0.2179\n"
      "37.867 gaze you - 1490.195 head=5.3614 eyes=-0.1933\n"
      "37.867 action browFlash greet 918.457 head=5.3614 eyes=-0.1933\n"
      "39.367 gaze work blink 4636.834 head=0.9866 eyes=-0.1646\n"
      "39.367 action leakSmile leak 1710.578 head=0.9866 eyes=-0.1646\n"
      "39.467 action lookAround common_pool 3117.774 head=0.8341 eyes=-0.2040\n";
  EXPECT_EQ(idleTrace(), golden);
}

}  // namespace kw
