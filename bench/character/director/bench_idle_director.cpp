#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "character/behaviour/PetBodyRules.h"
#include "character/director/PetIdleDirector.h"
#include "tests/character/director/testing/AllocationCounter.h"

namespace kw {

namespace {

PetSurroundingsInput typingUser() {
  PetSurroundingsInput around;
  around.typing = true;
  around.idleSeconds = 2;
  around.hour = 15;
  around.face = {200, 200};
  around.workPoint = PetPoint{600, 400};
  return around;
}

}  // namespace

// One behaviour frame of the idle director on the shipped rules, with both
// behaviour layers stepped: the surroundings layer gets a typing user with a
// work point, the interaction layer an ordinary frame. Reports the heap
// allocations per frame.
static void BM_IdleDirectorFrame(benchmark::State& state) {
  auto rules = PetBodyRules::load(std::string(KW_RESOURCES_DIR) + "/pet-body/pet-body.json");
  PetIdleDirector director(rules, "cool-tsun", "neutral", "medium", "native-idle");
  director.setSurroundings(typingUser());
  PetInteractionInput input;
  double t = 0;
  const double dt = 1.0 / 60.0;
  long frames = 0;
  long allocations = 0;
  for (auto _ : state) {
    t += dt;
    allocations += kwtest::allocationsDuring([&] { benchmark::DoNotOptimize(director.frame(t, dt, input)); });
    ++frames;
    // The renderer drains the events after every frame.
    if (director.hasBodyEvents()) benchmark::DoNotOptimize(director.takeBodyEvents());
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_IdleDirectorFrame)->Repetitions(5)->ReportAggregatesOnly(true);

// Ten minutes of virtual time at 60 frames a second with the user typing
// and going away, a tap burst and a headpat every minute, a reply spoken
// every 90 s: the allocations per frame, the frames that allocate at all
// and the most in one frame.
static void BM_IdleDirectorAllocations(benchmark::State& state) {
  auto rules = PetBodyRules::load(std::string(KW_RESOURCES_DIR) + "/pet-body/pet-body.json");
  for (auto _ : state) {
    PetIdleDirector director(rules, "boyish", "neutral", "medium", "native-idle");
    const double dt = 1.0 / 60.0;
    long total = 0, allocating = 0, most = 0;
    const int frames = 60 * 600;
    for (int i = 0; i < frames; ++i) {
      const double t = i * dt;
      PetSurroundingsInput around = typingUser();
      around.typing = (i / 1800) % 2 == 0;
      around.idleSeconds = around.typing ? 0 : (i % 1800) * dt;
      director.setSurroundings(around);
      PetInteractionInput input;
      const int inMinute = i % 3600;
      input.tapped = inMinute == 600 || inMinute == 615 || inMinute == 630;
      input.headpat = inMinute >= 1200 && inMinute < 1320;
      if (i % 5400 == 2700) {
        PetSpeechRequest request;
        request.text = "Hmm... okay, that looks right. Nice work!";
        request.startAt = t;
        request.envelope = std::vector<double>(300, 0.0);
        for (std::size_t k = 0; k < request.envelope->size(); ++k) {
          (*request.envelope)[k] = 0.2 + 0.3 * static_cast<double>(k % 13) / 13;
        }
        director.planSpeech(request);
      }
      const long allocations = kwtest::allocationsDuring([&] { director.frame(t, dt, input); });
      total += allocations;
      allocating += allocations > 0 ? 1 : 0;
      most = std::max(most, allocations);
      director.takeBodyEvents();
    }
    state.counters["allocs_per_frame"] = static_cast<double>(total) / frames;
    state.counters["allocating_frames_pct"] = 100.0 * static_cast<double>(allocating) / frames;
    state.counters["most_in_a_frame"] = static_cast<double>(most);
  }
}
BENCHMARK(BM_IdleDirectorAllocations)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace kw
