#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "character/behaviour/PetBodyRules.h"
#include "character/director/PetIdleDirector.h"

namespace kw {

// One behaviour frame of the idle director on the shipped rules, with both
// behaviour layers stepped: the surroundings layer gets a typing user with a
// work point, the interaction layer an ordinary frame.
static void BM_IdleDirectorFrame(benchmark::State& state) {
  auto rules = PetBodyRules::load(std::string(KW_RESOURCES_DIR) + "/pet-body/pet-body.json");
  PetIdleDirector director(rules, "cool-tsun", "neutral", "medium", "native-idle");
  PetSurroundingsInput around;
  around.typing = true;
  around.idleSeconds = 2;
  around.hour = 15;
  around.face = {200, 200};
  around.workPoint = PetPoint{600, 400};
  director.setSurroundings(around);
  PetInteractionInput input;
  double t = 0;
  const double dt = 1.0 / 60.0;
  for (auto _ : state) {
    t += dt;
    benchmark::DoNotOptimize(director.frame(t, dt, input));
    // The renderer drains the events after every frame.
    if (!director.bodyEvents().empty()) benchmark::DoNotOptimize(director.takeBodyEvents());
  }
}
BENCHMARK(BM_IdleDirectorFrame)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace kw
