// Creation and resource loading of the character view.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

TEST(PetRendererLoad, LoadsRulesModelAndMeshesThenStartsDrawing) {
  ViewFixture f;
  f.timer = true;
  auto view = f.make(0.5);
  EXPECT_EQ(view->rendererStatus(), "Rig Native Metal");
  EXPECT_FALSE(view->rendererError());
  EXPECT_FALSE(view->rendererErrorCode());
  EXPECT_EQ(f.rig.modelPath, (f.folder.path() / "models" / "tolvar" / "tolvar.rig.json").string());
  // The eye rules reach the bridge with the rules' eye blend, saccade and
  // eye range.
  const auto eyeRules = f.rig.named("setFocusEyeRules");
  ASSERT_EQ(eyeRules.size(), 1u);
  EXPECT_FLOAT_EQ(eyeRules[0].values[0], static_cast<float>(*f.rules.find("cursor")->find("eyeBlend")->number()));
  // The rules' own load event waited for the handler and came first.
  ASSERT_FALSE(f.events.empty());
  EXPECT_EQ(f.events[0].event, "pet.rules");
  EXPECT_EQ(f.events[0].status, "loaded");
  EXPECT_FALSE(f.events[0].mode);
  // The timer runs at 60 frames per second from the start.
  f.executor.advance(std::chrono::seconds(1));
  EXPECT_EQ(view->frameCount(), 60);
}

// The eye blend is read by the view alone, as a 32-bit float that must be
// finite and above 0.
TEST(PetRendererLoad, EyeBlendMustBeAPositiveFiniteFloat) {
  struct Case {
    const char* name;
    std::optional<double> eyeBlend;  // none: the member is removed
    bool loads;
  };
  const Case cases[] = {
      {"zero", 0.0, false},
      {"negative", -1.0, false},
      {"beyond a float", 1e39, false},
      {"missing", std::nullopt, false},
      {"smallest positive float", 1.401298464324817e-45, true},
      {"ordinary", 0.25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    if (c.eyeBlend) {
      f.rule("cursor.eyeBlend") = *c.eyeBlend;
    } else {
      f.rule("cursor").mutableObject()->erase("eyeBlend");
    }
    auto view = f.make();
    if (c.loads) {
      EXPECT_EQ(view->rendererStatus(), "Rig Native Metal");
      continue;
    }
    EXPECT_EQ(view->rendererErrorCode(), "rig_rules_invalid");
    EXPECT_TRUE(view->rendererStatus().starts_with("Cannot load pet body rules at "));
    EXPECT_NE(view->rendererStatus().find("Invalid cursor.eyeBlend"), std::string::npos);
    EXPECT_FALSE(view->bodyEventContext());  // no director
    EXPECT_FALSE(f.rig.live);                // no model
    const auto rulesEvents = f.delivered("pet.rules");
    ASSERT_EQ(rulesEvents.size(), 1u);
    EXPECT_EQ(rulesEvents[0].status, "failed");
    EXPECT_EQ(rulesEvents[0].code, "rules_invalid");
  }
}

TEST(PetRendererLoad, MissingRulesFileIsUnavailableAndItsEventWaitsForAHandler) {
  ViewFixture f;
  std::filesystem::create_directories(f.folder.path() / "pet-body");
  PetRendererEnvironment environment{&f.host, &f.executor, nullptr, &RecordingRig::bridge(), true};
  auto view = makePetRenderer({0, 0, 300, 400}, f.folder.path(), 1, environment);
  EXPECT_EQ(view->rendererErrorCode(), "rig_rules_unavailable");
  EXPECT_TRUE(view->rendererStatus().starts_with("Cannot load pet body rules at " +
                                                 (f.folder.path() / "pet-body" / "pet-body.json").string() + ": "));
  PetRendererProbe probe(*view);
  ASSERT_EQ(probe.bodyEvents().size(), 1u);
  EXPECT_EQ(probe.bodyEvents()[0].event, "pet.rules");
  EXPECT_EQ(probe.bodyEvents()[0].status, "failed");
  EXPECT_EQ(probe.bodyEvents()[0].code, "rules_unavailable");
  EXPECT_FALSE(probe.bodyEvents()[0].reason);
  EXPECT_EQ(f.executor.pendingTimers(), 0u);
}

TEST(PetRendererLoad, ModelAndMeshFailuresKeepTheRulesAndTheDirector) {
  struct Case {
    const char* name;
    std::function<void(ViewFixture&)> breakIt;
    std::string code;
    std::string messagePrefix;
    bool limbsKept;
  };
  const Case cases[] = {
      {"bridge refuses the model", [](ViewFixture& f) { f.rig.createFailure = "Rig could not load Tolvar rig3"; },
       "rig_model_load_failed", "Rig could not load Tolvar rig3", false},
      {"limb file missing", [](ViewFixture& f) { f.limbs.reset(); }, "rig_mesh_rules_invalid",
       "Cannot configure pet meshes: Cannot read ", false},
      {"limb file not JSON", [](ViewFixture& f) { f.limbs = "{"; }, "rig_mesh_rules_invalid",
       "Cannot configure pet meshes: ", false},
      {"bridge refuses the limb rules", [](ViewFixture& f) { f.rig.acceptLimbRules = false; }, "rig_mesh_rules_invalid",
       "Cannot configure pet meshes: Invalid limb mesh rules", false},
      {"bridge refuses the face rules", [](ViewFixture& f) { f.rig.acceptFaceRules = false; }, "rig_mesh_rules_invalid",
       "Cannot configure pet meshes: Invalid face mesh rules", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    f.timer = true;
    c.breakIt(f);
    auto view = f.make();
    PetRendererProbe probe(*view);
    EXPECT_EQ(view->rendererErrorCode(), c.code);
    EXPECT_TRUE(view->rendererStatus().starts_with(c.messagePrefix)) << view->rendererStatus();
    EXPECT_FALSE(probe.hasHandle());
    EXPECT_FALSE(f.rig.live);
    EXPECT_TRUE(view->bodyEventContext());
    EXPECT_EQ(probe.hasLimbs(), c.limbsKept);
    EXPECT_EQ(f.executor.pendingTimers(), 0u);
    EXPECT_TRUE(f.delivered("pet.rules").at(0).status == "loaded");
    // Without a model the view answers as empty.
    EXPECT_EQ(view->modelFrame(), (NativeRect{0, 0, 300, 400}));
    EXPECT_EQ(view->controlsAnchor(), (NativePoint{150, 0}));
    EXPECT_FALSE(view->saveSnapshot(f.folder.path() / "x.png"));
    EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "x.png"));
  }
}

TEST(PetRendererLoad, ManifestGivesThePresenceTableAndNeverFails) {
  struct Case {
    const char* name;
    std::optional<std::string> manifest;
    bool proudShown;
  };
  const Case cases[] = {
      {"no manifest", std::nullopt, false},
      {"not JSON", "{presence", false},
      {"presence is an array", R"({"presence": [{"entries": []}]})", false},
      {"a pose that is not an object empties the table", R"({"presence": {"proud": {"transitionMs": 100}, "warm": 3}})",
       false},
      {"a proud pose", R"({"presence": {"proud": {"transitionMs": 100}}, "other": 1})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    f.manifest = c.manifest;
    auto view = f.make();
    EXPECT_FALSE(view->rendererError());
    view->setReaction("proud");
    PetRendererProbe probe(*view);
    EXPECT_EQ(probe.reactionPose().has_value(), c.proudShown);
    probe.flush();
    EXPECT_EQ(f.delivered("pet.reaction").size(), c.proudShown ? 1u : 0u);
  }
}

TEST(PetRendererLoad, ModelScaleIsClampedAndSizesTheModelFrame) {
  const std::pair<double, float> cases[] = {{0.1, 0.3f}, {5, 2}, {1.25, 1.25f}, {NAN, 2}, {2, 2}};
  for (const auto& [requested, expected] : cases) {
    SCOPED_TRACE(requested);
    ViewFixture f;
    auto view = f.make(requested);
    EXPECT_FLOAT_EQ(PetRendererProbe(*view).modelScale(), expected);
    // The fake model is 100 × 200 and fits 95 % of the 300 × 400 view by
    // height, centred.
    const NativeRect model = view->modelFrame();
    EXPECT_NEAR(model.height, 380 * expected, 1e-3);
    EXPECT_NEAR(model.midX(), 150, 1e-3);
    EXPECT_NEAR(model.midY(), 200, 1e-3);
    EXPECT_NEAR(view->controlsAnchor().x, 150 + 10 * 1.9 * expected, 1e-3);
    EXPECT_NEAR(view->controlsAnchor().y, model.y, 1e-9);
  }
}

TEST(PetRendererLoad, ShutdownStopsTheTimerAndFreesTheModel) {
  ViewFixture f;
  f.timer = true;
  auto view = f.make();
  view->shutdown();
  EXPECT_EQ(f.rig.destroyed, 1);
  EXPECT_EQ(view->rendererStatus(), "loading");
  EXPECT_EQ(view->parameterCatalog(), JSONValue::object({{"parameters", JSONValue::Array{}}}));
  f.executor.advance(std::chrono::seconds(1));
  EXPECT_EQ(view->frameCount(), 0);
  view.reset();
  EXPECT_EQ(f.rig.destroyed, 1);  // once only
}

}  // namespace
}  // namespace kw::viewtest
