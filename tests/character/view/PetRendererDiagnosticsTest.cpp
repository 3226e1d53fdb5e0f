// Alpha, snapshots, diagnostics, the parameter catalog and its actions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "character/render/RigImage.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"
#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

JSONValue::Object action(std::initializer_list<std::pair<const std::string, JSONValue>> members) {
  return JSONValue::Object(members);
}

std::string errorOf(PetRenderer& view, const JSONValue::Object& a) {
  try {
    view.parameterAction(a);
  } catch (const NativeError& error) {
    EXPECT_FALSE(error.code());
    return error.message();
  }
  return "";
}

TEST(PetRendererParameters, CatalogListsTheModelsParameters) {
  ViewFixture f;
  auto view = f.make();
  const JSONValue catalog = view->parameterCatalog();
  const auto& parameters = catalog.list("parameters");
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0], JSONValue::object({{"id", "ParamAngleX"},
                                              {"name", "ParamAngleX"},
                                              {"minimum", -30.0},
                                              {"maximum", 30.0},
                                              {"defaultValue", 0.0},
                                              {"value", 0.5},
                                              {"held", false}}));
}

TEST(PetRendererParameters, ASetIsANudgeOfAQuarterSecond) {
  ViewFixture f;
  auto view = f.make();
  view->parameterAction(action({{"type", "set"}, {"id", "ParamEyeLOpen"}, {"value", 5}}));
  EXPECT_EQ(f.rig.debugOverrides.at("ParamEyeLOpen"), 1.0f);  // limited to the maximum
  f.executor.advance(seconds(0.24));
  EXPECT_TRUE(f.rig.debugOverrides.count("ParamEyeLOpen"));
  f.executor.advance(seconds(0.01));
  EXPECT_FALSE(f.rig.debugOverrides.count("ParamEyeLOpen"));

  // Renewed with another value in between: the first release does nothing.
  view->parameterAction(action({{"type", "nudge"}, {"id", "ParamAngleX"}, {"value", -40}}));
  EXPECT_EQ(f.rig.debugOverrides.at("ParamAngleX"), -30.0f);
  f.executor.advance(seconds(0.1));
  view->parameterAction(action({{"id", "ParamAngleX"}, {"value", 3}}));  // no type: a set
  f.executor.advance(seconds(0.2));
  EXPECT_EQ(f.rig.debugOverrides.at("ParamAngleX"), 3.0f);
  f.executor.advance(seconds(0.1));
  EXPECT_FALSE(f.rig.debugOverrides.count("ParamAngleX"));
}

TEST(PetRendererParameters, ANudgeOutlivingTheModelDoesNothing) {
  ViewFixture f;
  auto view = f.make();
  view->parameterAction(action({{"type", "set"}, {"id", "ParamEyeLOpen"}, {"value", 0.5}}));
  view->shutdown();
  const std::size_t callsBefore = f.rig.calls.size();
  f.executor.advance(seconds(1));
  EXPECT_EQ(f.rig.calls.size(), callsBefore);
  EXPECT_EQ(f.rig.debugOverrides.at("ParamEyeLOpen"), 0.5f);  // no call on a destroyed handle
  view.reset();
  f.executor.advance(seconds(1));  // and none on a view that is gone
}

TEST(PetRendererParameters, HoldKeepsAParameterUntilReleased) {
  ViewFixture f;
  auto view = f.make();
  // Held without a prior override: the model's current value.
  view->parameterAction(action({{"type", "set-hold"}, {"id", "ParamAngleX"}, {"enabled", true}}));
  EXPECT_EQ(f.rig.debugOverrides.at("ParamAngleX"), 0.5f);
  EXPECT_EQ(*view->parameterCatalog().list("parameters")[0].find("held"), JSONValue(true));
  // A set on a held parameter stays.
  view->parameterAction(action({{"type", "set"}, {"id", "ParamAngleX"}, {"value", 7}}));
  f.executor.advance(seconds(1));
  EXPECT_EQ(f.rig.debugOverrides.at("ParamAngleX"), 7.0f);
  view->parameterAction(action({{"type", "set-hold"}, {"id", "ParamAngleX"}, {"enabled", "no"}}));
  EXPECT_FALSE(f.rig.debugOverrides.count("ParamAngleX"));
  // Reset releases everything.
  view->parameterAction(action({{"type", "set-hold"}, {"id", "ParamEyeLOpen"}, {"enabled", true}}));
  view->parameterAction(action({{"type", "reset-all"}}));
  EXPECT_TRUE(f.rig.debugOverrides.empty());
  EXPECT_TRUE(PetRendererProbe(*view).debugOverrides().empty());
}

TEST(PetRendererParameters, FailuresAreLocalized) {
  NativeLocalization::setLanguage("en-US");
  ViewFixture f;
  auto view = f.make();
  EXPECT_EQ(errorOf(*view, action({{"type", "set"}, {"id", "ParamNope"}})), "Model parameter not found.");
  EXPECT_EQ(errorOf(*view, action({{"type", "set-hold"}, {"id", 3}})), "Model parameter not found.");
  view->shutdown();
  EXPECT_EQ(errorOf(*view, action({{"type", "reset-all"}})), "The character model has not loaded yet.");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(errorOf(*view, action({{"type", "reset-all"}})), "角色模型尚未加载。");
}

TEST(PetRendererInspection, AlphaReadsBackingPixels) {
  ViewFixture f;
  f.host.scale = 2;
  auto view = f.make();
  EXPECT_EQ(view->pixelAlpha({10.7, 20.2}), f.rig.alphaAnswer);
  EXPECT_EQ(f.rig.named("alpha").back().values, (std::vector<double>{21, 40}));
  // Points whose pixels are not finite or do not fit 32 bits answer 0
  // without asking the bridge.
  const NativePoint outside[] = {{NAN, 1}, {1, std::numeric_limits<double>::infinity()}, {3e9, 1}, {1, -3e9}};
  for (const NativePoint& p : outside) {
    f.rig.calls.clear();
    EXPECT_EQ(view->pixelAlpha(p), 0);
    EXPECT_TRUE(f.rig.calls.empty());
  }
}

TEST(PetRendererInspection, SnapshotWritesTheLastFrameTopRowFirst) {
  ViewFixture f;
  auto view = f.make();
  const auto file = f.folder.path() / "shot.png";
  EXPECT_FALSE(view->saveSnapshot(file));  // nothing drawn yet
  EXPECT_FALSE(std::filesystem::exists(file));
  f.host.boundsValue = {0, 0, 3, 4};
  f.frame(*view);
  ASSERT_TRUE(view->saveSnapshot(file));
  const render::RigImage image = render::decodePng(testing::readFile(file));
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 4);
  // The fake's bottom row is 0 and its top row 3 in every byte: decoded,
  // the first row is the top (premultiplied 3 at alpha 3 stays 3).
  EXPECT_EQ(image.rgba[0], 3);
  EXPECT_EQ(image.rgba[3], 3);
  EXPECT_EQ(image.rgba.back(), 0);
  EXPECT_FALSE(view->saveSnapshot(f.folder.path() / "missing" / "shot.png"));
}

TEST(PetRendererInspection, DiagnosticsDescribeTheViewAndItsModel) {
  ViewFixture f;
  auto view = f.make();
  f.frame(*view);
  const JSONValue::Object d = view->diagnostics();
  EXPECT_EQ(d.at("renderer"), JSONValue("Rig Native Metal"));
  EXPECT_EQ(d.at("frames"), JSONValue(1));
  EXPECT_EQ(d.at("facing"), JSONValue("right"));
  EXPECT_EQ(d.at("sampleCount"), JSONValue(2));
  EXPECT_EQ(d.at("parameterCount"), JSONValue(2));
  EXPECT_EQ(d.at("drawableCount"), JSONValue(7));
  EXPECT_TRUE(d.at("idleDirector").isObject());
  EXPECT_EQ(d.at("actualCoreParams").dictionary().size(), 22u);
  EXPECT_TRUE(d.at("targetCoreParams").dictionary().count("Param101"));

  ViewFixture broken;
  broken.rules = JSONValue::object({});
  auto empty = broken.make();
  const JSONValue::Object e = empty->diagnostics();
  EXPECT_TRUE(e.at("renderer").text().starts_with("Cannot load pet body rules at "));
  EXPECT_FALSE(e.count("idleDirector"));
  EXPECT_FALSE(e.count("alphaReadbackBytes"));
  EXPECT_FALSE(e.count("actualCoreParams"));
}

}  // namespace
}  // namespace kw::viewtest
