// One model update of a character-sized rig: about 100 art meshes, 6,000
// vertices, 40 deformers and 60 parameters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "character/rig/ModelCore.h"
#include "tools/rig3/Rig3SampleModels.h"
#include "tools/rig3/Rig3Writer.h"

namespace {

struct Character {
  void* rig = nullptr;
  void* block = nullptr;
  kwmModel* model = nullptr;

  Character() {
    const std::vector<std::uint8_t> file =
        kw::rig3::writeRig3(kw::rig3::characterModel(kw::rig3::CharacterShape{}, 5), 5, kw::rig3::ByteOrder::Little);
    rig = std::aligned_alloc(64, file.size());
    std::memcpy(rig, file.data(), file.size());
    kwmRig* revived = kwmReviveRigInPlace(rig, static_cast<std::uint32_t>(file.size()));
    const std::uint32_t size = kwmGetSizeofModel(revived);
    block = std::aligned_alloc(16, (size + 15) / 16 * 16);
    model = kwmInitializeModelInPlace(revived, block, size);
  }
  ~Character() {
    std::free(block);
    std::free(rig);
  }
};

// A smooth value in [-0.95, 0.95] that differs for every parameter and frame.
float wave(int parameter, int frame) {
  const int phase = (parameter * 37 + frame * 11) % 400;
  return 0.95f * (static_cast<float>(phase < 200 ? phase : 400 - phase) / 100.0f - 1.0f);
}

void setParameters(kwmModel* model, int moving, int frame) {
  float* values = kwmGetParameterValues(model);
  const int count = kwmGetParameterCount(model);
  for (int p = 0; p < moving && p < count; ++p) {
    values[p] = p == count - 1 ? 0.5f + 0.5f * wave(p, frame) : wave(p, frame);
  }
}

void BM_UpdateAllParametersMoving(benchmark::State& state) {
  Character character;
  int frame = 0;
  for (auto _ : state) {
    setParameters(character.model, 1 << 20, frame++);
    kwmUpdateModel(character.model);
    kwmResetDrawableDynamicFlags(character.model);
    benchmark::DoNotOptimize(kwmGetDrawableVertexPositions(character.model)[0][0]);
  }
}
BENCHMARK(BM_UpdateAllParametersMoving)->Unit(benchmark::kMicrosecond);

void BM_UpdateTwoParametersMoving(benchmark::State& state) {
  Character character;
  int frame = 0;
  for (auto _ : state) {
    setParameters(character.model, 2, frame++);
    kwmUpdateModel(character.model);
    kwmResetDrawableDynamicFlags(character.model);
    benchmark::DoNotOptimize(kwmGetDrawableVertexPositions(character.model)[0][0]);
  }
}
BENCHMARK(BM_UpdateTwoParametersMoving)->Unit(benchmark::kMicrosecond);

}  // namespace
