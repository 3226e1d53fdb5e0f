// The character's frame on the shipped model: the whole frame (model
// update, limb and face mesh passes, rasterization at 400 × 600 with two
// samples) and the rasterization alone, at model scale 1 and 0.5; and a
// frame at rest, where damage tracking redraws only what changed; and the
// decode of the body atlas into a texture with its mip chain, which the
// first frame waits for.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "character/behaviour/PetLimbActions.h"
#include "character/behaviour/PetMeshRules.h"
#include "character/render/BrannockModel.h"
#include "character/render/KWRig.h"
#include "character/render/RigImage.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

const std::string kPresentation = KW_PRESENTATION_DIR;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string faceRules() {
  const kw::JSONValue body = kw::parseJSON(readText(kPresentation + "/pet-body/pet-body.json"));
  PetMeshRules rules;
  rules.reshapes = PetReshapeRules::decode(*body.find("reshapes"), "reshapes");
  rules.meshStickers = PetMeshStickerRules::decode(*body.find("meshStickers"), "meshStickers");
  return rules.json();
}

// A frame as the character view stages it while the character is held and
// waves: limb channels, face values, director parameters.
void stage(KWRig* rig, const PetLimbPose& pose, double t) {
  std::vector<KWLimbChannel> channels;
  for (const auto& [name, value] : pose.channels) channels.push_back({name.c_str(), value});
  kw_rig_set_limb_mesh_frame(rig, pose.name.c_str(), channels.data(), channels.size());
  kw_rig_set_idle_director(rig, true);
  kw_rig_clear_parameters(rig);
  double reshapes[15] = {0, 0, 0, 0, 0, 0, 0.4, 0, 0, 0, 0, 0, 0, 0, 0};
  double stickers[5] = {0, 0, 0, 0, 0};
  kw_rig_set_face_mesh_frame(rig, reshapes, stickers);
  kw_rig_set_physics_input(rig, "ParamAngleX", static_cast<float>(2 * std::sin(t)));
  kw_rig_set_parameter(rig, "ParamAngleX", static_cast<float>(8 * std::sin(t * 0.7)));
  kw_rig_set_parameter(rig, "ParamAngleY", static_cast<float>(3 * std::sin(t * 0.9)));
  kw_rig_set_parameter(rig, "ParamEyeLOpen", 1);
  kw_rig_set_parameter(rig, "ParamEyeROpen", 1);
  kw_rig_set_parameter(rig, "ParamMouthForm", 0.4f);
  kw_rig_set_parameter(rig, "Breath", static_cast<float>(0.5 + 0.5 * std::sin(t)));
  kw_rig_set_post_parameter(rig, "ParamBodyAngleZ1", static_cast<float>(2 * std::sin(t * 0.5)));
  kw_rig_set_focus(rig, true, 0.3f, 0.1f, 0.5f);
  kw_rig_set_lip(rig, 0);
}

// The shipped character's rig; none, with the benchmark skipped, when it
// does not load.
KWRig* shippedRig(benchmark::State& state) {
  char message[1024] = {};
  KWRig* rig =
      kw_rig_create((kPresentation + "/models/tolvar/tolvar.rig.json").c_str(), "", nullptr, message, sizeof message);
  if (rig == nullptr) state.SkipWithError(message);
  return rig;
}

void BM_TextureFromPng(benchmark::State& state) {
  const std::string png = readText(kPresentation + "/models/tolvar/textures/tolvar.png");
  for (auto _ : state) {
    render::RigTexture texture = render::RigTexture::fromPng(png);
    benchmark::DoNotOptimize(texture.levels.data());
  }
}
BENCHMARK(BM_TextureFromPng)->Unit(benchmark::kMillisecond);

void BM_FullFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100;
  KWRig* rig = shippedRig(state);
  if (rig == nullptr) return;
  const std::string limbText = readText(kPresentation + "/pet-body/pet-limbs.json");
  kw_rig_set_limb_mesh_rules(rig, limbText.c_str());
  kw_rig_set_face_mesh_rules(rig, faceRules().c_str());
  const PetLimbActions limbs(limbText);
  const PetLimbPose pose = *limbs.evaluate("wave", 0.9);
  double t = 0;
  for (auto _ : state) {
    stage(rig, pose, t);
    benchmark::DoNotOptimize(kw_rig_frame_offscreen(rig, 400, 600, 1.0f / 60, scale));
    t += 1.0 / 60;
  }
  kw_rig_destroy(rig);
}
BENCHMARK(BM_FullFrame)->Arg(100)->Arg(50)->Unit(benchmark::kMicrosecond);

// A frame after 100 frames of a character at rest (the same staging every
// frame), damage tracking on as the program draws: with argument 0 nothing
// changes; with 1 the eyes alternate between open and half open, a small
// change every frame. A fresh rig is not at rest: the head turns towards the
// focus for half a second and the hair swings on for several seconds after,
// so the rig first runs until a frame redraws nothing, as the character
// does once it has idled a while ("settle" counts those frames).
void BM_RestFrame(benchmark::State& state) {
  bool blinking = state.range(0) != 0;
  KWRig* rig = shippedRig(state);
  if (rig == nullptr) return;
  kw_rig_set_face_mesh_rules(rig, faceRules().c_str());
  kw_rig_set_damage_tracking(rig, true);
  const PetLimbPose still{};
  int frame = 0;
  const auto step = [&] {
    stage(rig, still, 0);
    const float eyes = blinking && frame % 2 == 1 ? 0.5f : 1.0f;
    kw_rig_set_parameter(rig, "ParamEyeLOpen", eyes);
    kw_rig_set_parameter(rig, "ParamEyeROpen", eyes);
    ++frame;
    return kw_rig_frame_offscreen(rig, 400, 600, 1.0f / 60, 1);
  };
  const auto redrewNothing = [&] {
    std::int32_t x0, y0, x1, y1;
    kw_rig_damage_rect(rig, &x0, &y0, &x1, &y1);
    return x0 >= x1 || y0 >= y1;
  };
  // Each frame of the blinking run changes something: it settles when the
  // still run does, so both are measured at the same point of the motion.
  const bool wasBlinking = blinking;
  int settle = 0;
  for (blinking = false; settle < 6000; ++settle) {
    step();
    if (redrewNothing() && settle > 0) break;
  }
  blinking = wasBlinking;
  if (settle == 6000) state.SkipWithError("the character never came to rest");
  for (int i = 0; i < 100; ++i) step();
  double redrawn = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(step());
    std::int32_t x0, y0, x1, y1;
    kw_rig_damage_rect(rig, &x0, &y0, &x1, &y1);
    redrawn += x1 > x0 && y1 > y0 ? static_cast<double>(x1 - x0) * (y1 - y0) : 0;
  }
  // The share of the target inside the box around what was redrawn.
  state.counters["redrawn"] = redrawn / (400.0 * 600.0) / static_cast<double>(state.iterations());
  state.counters["settle"] = settle;
  kw_rig_destroy(rig);
}
BENCHMARK(BM_RestFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RasterOnly(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100;
  BrannockModel model;
  model.load(kPresentation + "/models/tolvar/tolvar.rig.json");
  kw::render::RasterTarget target;
  target.resize(400, 600);
  model.frame(target, 400, 600, 1.0f / 60, scale);
  for (auto _ : state) {
    target.clear();
    model.draw(target, 400, 600, scale);
    target.resolve();
    benchmark::DoNotOptimize(target.pixels.data());
  }
}
BENCHMARK(BM_RasterOnly)->Arg(100)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kw
