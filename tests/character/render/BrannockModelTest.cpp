#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "character/render/BrannockModel.h"
#include "character/render/RigLog.h"
#include "character/render/RigResources.h"
#include "tests/character/render/RenderFixture.h"

namespace kw {

namespace {

using namespace kw::render;
using namespace kw::render::test;

constexpr float kTwoPi = 6.28318530717958647692f;

struct Loaded {
  ModelFolder folder;
  BrannockModel model;
  RasterTarget target;

  explicit Loaded(const kw::rig3::Model& m = asymmetricModel()) : folder(m) {
    model.load(folder.settings);
    target.resize(16, 16);
  }
  void frame(float dt) {
    target.clear();
    model.frame(target, 16, 16, dt, 1);
  }
  float operator[](const char* id) const { return model.value(id); }
};

TEST(BrannockModel, AFrameStepsAtMostEightyMilliseconds) {
  for (auto [dt, step] : {std::pair{0.5f, 0.08f}, {0.05f, 0.05f}, {-1.0f, 0.0f}}) {
    Loaded m;
    m.frame(dt);
    // The model breathes by itself: amplitude 0.16, phase speed 2π × 0.192.
    EXPECT_FLOAT_EQ(m["Breath"], 0.16f * std::sin(step * kTwoPi * (0.12f + 0.45f * 0.16f))) << dt;
  }
}

// A load that fails on a texture leaves the textures the model drew with:
// none is replaced by a newer one that did decode, and none is left
// dangling.
TEST(BrannockModel, AFailedTextureLoadKeepsTheOldTextures) {
  const auto colours = [](const RasterTarget& t) { return std::set<std::uint32_t>(t.pixels.begin(), t.pixels.end()); };
  struct Case {
    const char* name;
    std::function<void(ModelFolder&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"not an image", [](ModelFolder& f) { kw::testing::writeFile(f.folder / "textures/red.png", "GIF8"); },
       "Invalid model texture"},
      // The first texture decodes (green), the second is missing.
      {"second missing",
       [](ModelFolder& f) {
         kw::testing::writeFile(f.folder / "textures/red.png", solidPng(0, 255, 0));
         std::filesystem::remove(f.folder / "textures/blue.png");
       },
       "Cannot read model resource: "},
  };
  for (const Case& c : cases) {
    Loaded m;
    m.frame(0);
    const std::set<std::uint32_t> before = colours(m.target);
    ASSERT_TRUE(before.contains(0xFFFF0000u)) << c.name;  // the red block
    ModelFolder broken;
    c.damage(broken);
    try {
      m.model.load(broken.settings);
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const RigLoadError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.name << ": " << error.what();
    }
    m.frame(0);
    EXPECT_EQ(colours(m.target), before) << c.name;
  }
}

TEST(BrannockModel, OwnBreathingSwingsWithItsPeriod) {
  Loaded m;
  float low = 1, high = -1, previous = 0, firstRise = 0;
  for (int i = 1; i <= 600; ++i) {
    m.frame(1.0f / 60);
    const float b = m["Breath"];
    low = std::min(low, b);
    high = std::max(high, b);
    if (i > 60 && previous < 0 && b >= 0 && firstRise == 0) firstRise = i / 60.0f;
    previous = b;
  }
  EXPECT_NEAR(high, 0.16f, 1e-3f);
  EXPECT_NEAR(low, -0.16f, 1e-3f);
  EXPECT_NEAR(firstRise, 1 / (0.12f + 0.45f * 0.16f), 0.02f);
}

TEST(BrannockModel, EyeOpennessIsTheDirectorsOrScalesTheBlink) {
  Loaded driven;
  driven.model.setDirectorDrives(true);
  driven.model.setParameter("ParamEyeLOpen", 0.3f);
  driven.frame(0.016f);
  EXPECT_FLOAT_EQ(driven["ParamEyeLOpen"], 0.3f);

  // Left eye staged at 0.3, right eye at 1: during a blink the left eye is
  // the blink's openness times 0.3.
  Loaded own;
  own.model.setParameter("ParamEyeLOpen", 0.3f);
  own.model.setParameter("ParamEyeROpen", 1);
  bool blinked = false;
  for (int i = 0; i < 60 * 8 && !blinked; ++i) {
    own.frame(1.0f / 60);
    const float right = own["ParamEyeROpen"];
    EXPECT_FLOAT_EQ(own["ParamEyeLOpen"], right * 0.3f);
    blinked = right < 0.9f;
  }
  EXPECT_TRUE(blinked);
}

TEST(BrannockModel, MouthTakesTheLargerOfLipAndDirector) {
  for (auto [lip, mouth] : {std::pair{0.7f, 0.7f}, {0.2f, 0.4f}}) {
    Loaded m;
    m.model.setDirectorDrives(true);
    m.model.setParameter("ParamMouthOpenY", 0.4f);
    m.model.setLip(lip);
    m.frame(0.016f);
    EXPECT_FLOAT_EQ(m["ParamMouthOpenY"], mouth);
  }
  Loaded own;
  own.model.setParameter("ParamMouthOpenY", 0.4f);
  own.model.setLip(0.2f);
  own.frame(0.016f);
  EXPECT_FLOAT_EQ(own["ParamMouthOpenY"], 0.2f);
}

TEST(BrannockModel, FocusEasesInAndClampsItsTarget) {
  Loaded m;
  m.model.setFocus(true, 3, -0.5f, 0);
  EXPECT_EQ(m.model.focusX(), 1);
  EXPECT_EQ(m.model.focusBlendTime(), 0.001f);
  m.model.setFocus(true, 0.5f, 0.2f, 1);  // before any frame: the blend starts with this time
  for (int i = 0; i < 10; ++i) m.frame(0.05f);
  EXPECT_NEAR(m.model.focusWeight(), 0.875f, 1e-5f);
}

TEST(BrannockModel, WithoutHeadFollowTheEyesAndBodyStillFollow) {
  Loaded m;
  m.model.setDirectorDrives(true);
  m.model.setFocusHeadEnabled(false);
  m.model.setFocus(true, 1, 0, 0.1f);
  for (int i = 0; i < 30; ++i) m.frame(1.0f / 30);
  EXPECT_EQ(m["ParamAngleX"], 0);
  EXPECT_GT(m["ParamEyeBallX"], 0.5f);
  EXPECT_GT(m["ParamBodyAngleX"], 5);
}

TEST(BrannockModel, LimbParametersAcceptOnlyBodyParameters) {
  Loaded m;
  m.model.setDirectorDrives(true);
  m.model.setParameter("Breath", 0.3f);
  m.model.addLimbParameter("Breath", false, 0.2);
  m.model.addLimbParameter("ParamEyeLOpen", false, -0.5);
  m.model.addLimbParameter("ParamAngleX", true, std::nan(""));
  m.frame(0.016f);
  EXPECT_FLOAT_EQ(m["Breath"], 0.5f);
  EXPECT_EQ(m["ParamEyeLOpen"], 1);
  EXPECT_EQ(m["ParamAngleX"], 0);
}

TEST(BrannockModel, PhysicsSeesItsInputsForOneFrameOnly) {
  Loaded m;
  m.model.setDirectorDrives(true);
  m.frame(0.016f);
  EXPECT_EQ(m["ParamHair"], 0);
  for (int i = 0; i < 5; ++i) {
    m.model.setPhysicsInput("ParamAngleX", 30);
    m.frame(0.016f);
    EXPECT_EQ(m["ParamAngleX"], 0);
  }
  // The chain's root moved sideways: the hair trails behind it.
  EXPECT_LT(m["ParamHair"], -0.05f);
}

// Limb rules naming a mesh the model lacks leave the vertices alone and
// say so once, not every frame.
TEST(BrannockModel, MismatchedLimbRulesWarnOnce) {
  std::vector<std::string> lines;
  const RigLogSink previous = setRigLogSink([&](const std::string& line) { lines.push_back(line); });
  Loaded m;
  const std::string rules =
      R"({"schemaVersion": 2, "coordinates": {"pixelsPerUnit": 100, "originX": 100, "originY": 200},
    "meshes": {"Body": 4, "MESH": 4}, "arms": {"L": {}, "R": {}}, "shirt": "Body", "legs": ["Body", "Body"],
    "head": [], "rigidHead": [], "rings": {"collar": 0},
    "actions": {"nudge": {"operations": [{"op": "move", "x": "dx", "y": "dy"}]}}})";
  const auto body = [&] { return std::vector<float>(m.model.vertexPositions(0), m.model.vertexPositions(0) + 8); };
  const std::vector<float> rest = body();
  const KWLimbChannel channels[] = {{"dx", 10}, {"dy", 0}};

  ASSERT_TRUE(m.model.setLimbMeshRules(std::string(rules).replace(rules.find("MESH"), 4, "Missing").c_str()));
  for (int i = 0; i < 3; ++i) {
    m.model.setLimbMeshFrame("nudge", channels, 2);
    m.frame(0.016f);
    EXPECT_EQ(body(), rest);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[Rig] Limb meshes disabled for this frame: missing mesh or vertex count mismatch");

  // Matching rules move the block by 10 limb pixels, a tenth of a unit.
  ASSERT_TRUE(m.model.setLimbMeshRules(std::string(rules).replace(rules.find(", \"MESH\": 4"), 11, "").c_str()));
  EXPECT_FALSE(m.model.setLimbMeshRules("{}"));
  m.model.setLimbMeshFrame("nudge", channels, 2);
  m.frame(0.016f);
  EXPECT_FLOAT_EQ(body()[0], rest[0] + 0.1f);
  EXPECT_NE(kwmGetDrawableDynamicFlags(m.model.model())[0] & kRigVertexPositionsChanged, 0);
  EXPECT_EQ(lines.size(), 1u);
  setRigLogSink(previous);
}

// The block and the flag stand in for the brows, and the flag is the
// sticker quad: a sticker rewrites its texture coordinates, new rules put
// the loaded ones back.
TEST(BrannockModel, FaceRulesRestoreTheStickerTextureWhenReplaced) {
  Loaded m;
  const std::string rules = R"({"reshapes": {"brows": [{"mesh": "Body", "side": -1}, {"mesh": "Flag", "side": 1}],
    "mouthMeshes": [], "highlights": [],
    "angryBrow": {"a0": 0, "b0": 0, "a2": 1, "b2": 0, "arch": 0, "gOut": 0, "gIn": 0},
    "flatLid": {"line": 0, "compression": 1}, "droop": 0, "slant": 0, "smallIris": 1, "big": 1, "smileEyes": 0,
    "catMouth": 0},
    "meshStickers": {"mesh": "Flag", "atlasSize": 4, "items": {
      "sweat": {"rect": [0, 0, 1, 1], "a": 0, "b": 0, "size": 0.1, "rotation": 0},
      "q": {"rect": [0, 0, 1, 1], "a": 0, "b": 0, "size": 0.1, "rotation": 0},
      "bang": {"rect": [0, 0, 1, 1], "a": 0, "b": 0, "size": 0.1, "rotation": 0},
      "zzz": {"rect": [0, 0, 1, 1], "a": 0, "b": 0, "size": 0.1, "rotation": 0},
      "dots": {"rect": [0, 0, 1, 1], "a": 0, "b": 0, "size": 0.1, "rotation": 0}}}})";
  const std::vector<float> loaded(m.model.vertexUvs(1), m.model.vertexUvs(1) + 8);
  EXPECT_FALSE(m.model.setFaceMeshRules("[]"));
  ASSERT_TRUE(m.model.setFaceMeshRules(rules.c_str()));
  const double reshapes[15] = {};
  const double stickers[5] = {0, 0, 0.5, 0, 0};
  m.model.setFaceMeshFrame(reshapes, stickers);
  m.frame(0.016f);
  EXPECT_NE(std::vector<float>(m.model.vertexUvs(1), m.model.vertexUvs(1) + 8), loaded);
  EXPECT_FLOAT_EQ(kwmGetDrawableOpacities(m.model.model())[1], 0.5f);
  ASSERT_TRUE(m.model.setFaceMeshRules(rules.c_str()));
  EXPECT_EQ(std::vector<float>(m.model.vertexUvs(1), m.model.vertexUvs(1) + 8), loaded);
}

}  // namespace

}  // namespace kw
