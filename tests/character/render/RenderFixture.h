#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "character/render/KWRig.h"
#include "character/render/RigImage.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tools/rig3/Rig3Writer.h"

namespace kw::render::test {

inline rig3::Parameter parameter(const char* id, float minimum, float maximum, float value = 0) {
  rig3::Parameter p;
  p.id = id;
  p.minimum = minimum;
  p.maximum = maximum;
  p.defaultValue = value;
  return p;
}

// A quad from (x0, y0) to (x1, y1) in model units (y up), two triangles.
inline rig3::ArtMesh quad(const char* id, float x0, float y0, float x1, float y1, int texture) {
  rig3::ArtMesh m;
  m.id = id;
  m.texture = texture;
  m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  m.indices = {0, 1, 2, 0, 2, 3};
  rig3::ArtMeshKeyform k;
  k.positions = {x0, y0, x1, y0, x1, y1, x0, y1};
  m.keyforms = {k};
  return m;
}

// An asymmetric little model: a red block on the left from the ground up,
// a blue flag at the top right, and the parameters the model class drives.
inline rig3::Model asymmetricModel() {
  rig3::Model model;
  model.canvas.pixelsPerUnit = 100;
  model.canvas.originX = 100;
  model.canvas.originY = 200;
  model.canvas.width = 200;
  model.canvas.height = 200;
  model.parameters = {
      parameter("ParamAngleX", -30, 30),   parameter("ParamAngleY", -30, 30),     parameter("ParamAngleZ", -30, 30),
      parameter("ParamEyeLOpen", 0, 1, 1), parameter("ParamEyeROpen", 0, 1, 1),   parameter("ParamEyeBallX", -1, 1),
      parameter("ParamEyeBallY", -1, 1),   parameter("ParamBodyAngleX", -10, 10), parameter("ParamMouthOpenY", 0, 1),
      parameter("Breath", -1, 1),          parameter("ParamHair", -1, 1)};
  model.artMeshes = {quad("Body", -1, 0, 0.5f, 2, 0), quad("Flag", 0.5f, 1.5f, 1, 2, 1)};
  rig3::DrawOrderGroup group;
  for (int a = 0; a < 2; ++a) group.objects.push_back({rig3::DrawOrderObject::Type::ArtMesh, a, -1});
  model.groups = {group};
  return model;
}

inline std::string solidPng(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
  return encodePng(pixels.data(), 4, 4, false);
}

// The model's folder: settings, rig3 file, physics and two textures.
struct ModelFolder {
  kw::testing::TemporaryFolder folder;
  std::string settings;

  explicit ModelFolder(const rig3::Model& model = asymmetricModel(), const std::string& settingsText = "") {
    const std::vector<std::uint8_t> rig = rig3::writeRig3(model, 5, rig3::ByteOrder::Little);
    kw::testing::writeFile(folder / "model.rig3", std::string(rig.begin(), rig.end()));
    std::filesystem::create_directory(folder / "textures");
    kw::testing::writeFile(folder / "textures/red.png", solidPng(255, 0, 0));
    kw::testing::writeFile(folder / "textures/blue.png", solidPng(0, 0, 255));
    kw::testing::writeFile(folder / "physics.json", R"({"version": 1, "chains": [{"inputs": [
      {"id": "ParamAngleX", "kind": "shift", "weight": 1}], "shiftRange": 10,
      "particles": [{"length": 0}, {"length": 10, "damping": 2}],
      "outputs": [{"id": "ParamHair", "particle": 1, "scale": 0.05}]}]})");
    settings = (folder / "model.rig.json").string();
    kw::testing::writeFile(settings, settingsText.empty() ? R"({"version": 1, "model": "model.rig3",
      "physics": "physics.json", "textures": ["textures/red.png", "textures/blue.png"],
      "eyeBlink": ["ParamEyeLOpen", "ParamEyeROpen"], "blinkSeed": 3})"
                                                          : settingsText);
  }
};

struct Handle {
  KWRig* rig = nullptr;
  std::string message;

  explicit Handle(const std::string& settings, const KWRigPresentTarget* target = nullptr) {
    char buffer[1024] = {};
    rig = kw_rig_create(settings.c_str(), "rig-shaders", target, buffer, sizeof buffer);
    message = buffer;
  }
  ~Handle() { kw_rig_destroy(rig); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

}  // namespace kw::render::test
