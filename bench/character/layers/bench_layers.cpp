#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "character/behaviour/PetLimbActions.h"
#include "character/layers/PetBodyInteractions.h"
#include "character/layers/PetBodySurroundings.h"
#include "character/layers/PetDragLimbs.h"
#include "character/layers/PetSurroundingsFactors.h"

namespace kw {

// The per-frame work of the behaviour layers on the shipped rules: what the
// director adds to every rendered frame on their behalf.

namespace {

std::string resource(const char* name) {
  std::ifstream in(std::string(KW_RESOURCES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

constexpr double kStep = 1.0 / 60;

// A carry with speech and a coaxing turn: most curves of the interaction
// layer play at once.
void BM_InteractionFrameCarryingAndSpeaking(benchmark::State& state) {
  const auto rules = PetBodyRules::loadData(resource("pet-body/pet-body.json"));
  PetBodyInteractions layer;
  PetInteractionInput input;
  input.carry = PetInteractionCarry{true, 300, std::nullopt};
  input.coaxTurn = 1;
  input.speech = PetInteractionSpeech{true, "playful", 0.5};
  double t = 0;
  const std::string persona = "boyish";
  PetInteractionOutput out(rules->slots.channels, rules->slots.parameters);
  for (auto _ : state) {
    input.speech->lip = 0.5 + 0.5 * std::sin(t * 9);
    layer.frame(*rules, t, persona, input, out);
    benchmark::DoNotOptimize(out);
    layer.drainBodyEvents();
    t += kStep;
  }
}
BENCHMARK(BM_InteractionFrameCarryingAndSpeaking);

// Pointer following near the character with the factors and the work gaze,
// as the director asks for them every frame.
void BM_SurroundingsFrameFollowing(benchmark::State& state) {
  const auto rules = PetBodyRules::loadData(resource("pet-body/pet-body.json"));
  PetBodySurroundings layer("native-idle:surroundings");
  PetSurroundingsInput input;
  input.hour = 20;
  input.followMouse = true;
  input.cursorInRange = true;
  input.workPoint = PetPoint{400, 300};
  input.face = PetPoint{100, 100};
  const std::string persona = "amaenbo", mood = "playful", intensity = "medium";
  double t = 0;
  std::int64_t frame = 0;
  PetSurroundingsOutput out(rules->slots.parameters, rules->slots.meshStickers);
  for (auto _ : state) {
    input.cursorNear = (frame / 120) % 2 == 0;
    layer.frame(*rules, t, persona, mood, intensity, input, false, out);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(petSurroundingsFactors(*rules, input));
    benchmark::DoNotOptimize(petWorkGaze(*rules, input.workPoint, input.face, 1));
    layer.drainBodyEvents();
    t += kStep;
    ++frame;
  }
}
BENCHMARK(BM_SurroundingsFrameFollowing);

void BM_DragLimbStepHeld(benchmark::State& state) {
  const PetLimbActions clips(resource("pet-body/pet-limbs.json"));
  PetDragLimbs limbs(clips.rules().drag);
  double t = 0;
  for (auto _ : state) {
    auto values = limbs.step(t, true, 20 * std::sin(t), false);
    benchmark::DoNotOptimize(clips.rules().drag.pose(values));
    t += kStep;
  }
}
BENCHMARK(BM_DragLimbStepHeld);

}  // namespace

}  // namespace kw
