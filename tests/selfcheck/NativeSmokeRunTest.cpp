#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/base/NativeError.h"
#include "tests/selfcheck/SmokeTesting.h"

namespace kw::testing {
namespace {

using View = NativeSelfCheckHost::View;

class SmokeRun : public SmokeRunFixture {};

TEST_F(SmokeRun, TheFullRunRecordsEveryStepAndQuitsWhenAsked) {
  switches.exitAfterSmoke = true;
  host.scripted.alphaAt = [](NativePoint point) { return std::uint8_t(point == NativePoint{130, 170} ? 200 : 7); };
  const JSONValue report = run();

  EXPECT_EQ(report.number("frames", -1), 12) << "the renderer's diagnostics open the report";
  EXPECT_TRUE(report.flag("nativeWindow", false));
  EXPECT_TRUE(report.flag("nativeWorkbench", false));
  EXPECT_TRUE(report.flag("engineConnected", false));
  EXPECT_EQ(writeJSON(*report.find("actualOsPermissions")), R"({"screenRecording":true})");
  EXPECT_EQ(report.text("actualBundleIdentifier", ""), "org.kelwick.Kelwick");
  ASSERT_NE(report.find("engineGuardianPID"), nullptr);
  EXPECT_TRUE(report.find("engineGuardianPID")->isNull());
  EXPECT_EQ(report.text("profileRoot", ""), "/tmp/profiles/profile");
  EXPECT_TRUE(report.flag("petVisible", false));
  EXPECT_TRUE(report.flag("modelSnapshot", false));
  EXPECT_EQ(report.number("cornerAlpha", -1), 7);
  EXPECT_EQ(report.number("interiorAlpha", -1), 200) << "the largest alpha of the grid";
  // Hidden for the two readings, shown again after them.
  EXPECT_EQ(host.petVisibilityCalls,
            (std::vector<std::pair<bool, std::string>>{{false, "presence"}, {true, "presence"}}));
  EXPECT_TRUE(report.find("hiddenDiagnosticsBefore")->isObject());
  EXPECT_TRUE(report.find("hiddenDiagnosticsAfter")->isObject());
  EXPECT_EQ(report.number("hostParameterCatalogCount", -1), 1);
  EXPECT_EQ(writeJSON(*report.find("hostLoginItemStatus")), R"({"enabled":false})");
  EXPECT_EQ(writeJSON(*report.find("hostCaptureHealth")), R"({"ok":true})");
  EXPECT_EQ(report.number("hostHeldMouth", -1), 0.55);
  ASSERT_EQ(host.scripted.actions.size(), 3u);
  EXPECT_EQ(writeJSON(JSONValue(host.scripted.actions[0])),
            R"({"enabled":true,"id":"ParamMouthOpenY","type":"set-hold"})");
  EXPECT_EQ(writeJSON(JSONValue(host.scripted.actions[1])), R"({"id":"ParamMouthOpenY","value":0.55})");
  EXPECT_EQ(writeJSON(JSONValue(host.scripted.actions[2])), R"({"type":"reset-all"})");
  EXPECT_EQ(report.text("hostBubbleMain", ""), "Native Brannock reply");
  EXPECT_EQ(report.text("hostBubbleAside", ""), "Brannock aside");
  EXPECT_TRUE(report.flag("hostBubbleSnapshot", false));
  EXPECT_EQ(host.hovers, (std::vector<NativePoint>{NativePoint{175, 35}}));
  EXPECT_EQ(host.hides, (std::vector<std::pair<std::string, std::string>>{{"expired", "withdrawn"}}));
  std::vector<View> views;
  for (const auto& [view, file] : host.snapshots) {
    views.push_back(view);
    EXPECT_EQ(file.parent_path(), reportFolder());
  }
  EXPECT_EQ(views, (std::vector<View>{View::workbench, View::petControls, View::bubble}));
  EXPECT_TRUE(report.flag("hostOcrTextMatched", false));
  EXPECT_TRUE(report.find("error")->isNull());
  EXPECT_EQ(host.terminations, 1);
  // The start pause and the run's own pauses, no more.
  EXPECT_NEAR(took, 1.5 + 0.2 + 0.15 + 0.35 + 0.25, 0.02);
}

TEST_F(SmokeRun, TheStoreErrorEndsTheReportAndNoQuitIsAskedWithoutTheSwitch) {
  host.error = "backend_not_connected";
  host.identifier.reset();
  const JSONValue report = run();
  EXPECT_EQ(report.text("error", ""), "backend_not_connected");
  EXPECT_TRUE(report.find("actualBundleIdentifier")->isNull());
  EXPECT_EQ(host.terminations, 0);
}

// Which variant runs: each leaves a member only it writes.
struct Dispatch {
  const char* name;
  bool sharedScope, sharedPreview, gridControls;
  const char* profile;
  const char* marker;
};

class SmokeDispatch : public SmokeRunFixture, public ::testing::WithParamInterface<Dispatch> {};

TEST_P(SmokeDispatch, TheSwitchesAndTheProfileChooseOneVariant) {
  const Dispatch& given = GetParam();
  switches.sharedScope = given.sharedScope;
  switches.sharedPreview = given.sharedPreview;
  switches.gridControls = given.gridControls;
  host.profile = given.profile;
  const JSONValue report = run();
  for (const char* marker : {"normalScopes", "startupError", "buttonCount", "cornerAlpha"}) {
    EXPECT_EQ(report.find(marker) != nullptr, std::string(marker) == given.marker) << marker;
  }
  const std::string marker = given.marker;
  if (marker == "buttonCount" || marker == "cornerAlpha") {
    EXPECT_GE(took, 1.5) << "the full and the controls runs wait for the launch to settle";
  } else if (marker == "normalScopes") {
    EXPECT_LT(took, 1.5);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, SmokeDispatch,
    ::testing::Values(Dispatch{"sharedScopeWinsOverEveryOther", true, true, true,
                               "/t/brannock-native-shared-preview-1/p", "normalScopes"},
                      Dispatch{"previewOnItsProfile", false, true, true, "/t/brannock-native-shared-preview-1/p",
                               "startupError"},
                      Dispatch{"previewElsewhereFallsToControls", false, true, true, "/t/other/p", "buttonCount"},
                      Dispatch{"previewElsewhereFallsToTheFullRun", false, true, false, "/t/other/p", "cornerAlpha"},
                      Dispatch{"previewProfileItselfNamedIsNotEnough", false, true, false,
                               "/t/brannock-native-shared-preview-1", "cornerAlpha"},
                      Dispatch{"controls", false, false, true, "/t/other/p", "buttonCount"}),
    [](const auto& test) { return std::string(test.param.name); });

// The interior samples every 20 points from (10, 10), x outside, y inside.
struct Grid {
  double width, height;
  std::vector<NativePoint> samples;
};

class SmokeGrid : public SmokeRunFixture, public ::testing::WithParamInterface<Grid> {};

TEST_P(SmokeGrid, TheInteriorIsSampledOnItsGrid) {
  host.viewWidth = GetParam().width;
  host.viewHeight = GetParam().height;
  host.scripted.alphaAt = [](NativePoint) { return std::uint8_t{255}; };
  const JSONValue report = run();
  // The corner is read first, then the grid.
  ASSERT_FALSE(host.scripted.sampled.empty());
  EXPECT_EQ(host.scripted.sampled.front(), (NativePoint{2, 2}));
  const std::vector<NativePoint> grid(host.scripted.sampled.begin() + 1, host.scripted.sampled.end());
  EXPECT_EQ(grid, GetParam().samples);
  EXPECT_EQ(report.number("interiorAlpha", -1), GetParam().samples.empty() ? 0 : 255);
}

INSTANTIATE_TEST_SUITE_P(Views, SmokeGrid,
                         ::testing::Values(Grid{10.9, 300, {}}, Grid{300, 10, {}}, Grid{11.5, 11, {{10, 10}}},
                                           Grid{31, 31, {{10, 10}, {10, 30}, {30, 10}, {30, 30}}}, Grid{-5, 300, {}}),
                         [](const auto& test) { return "view" + std::to_string(test.index); });

// The mouth hold is one unit: a failed action skips the rest of it.
struct MouthFailure {
  std::size_t failing;
  std::size_t actionsDone;
  bool heldRead;
};

class SmokeMouth : public SmokeRunFixture, public ::testing::WithParamInterface<MouthFailure> {};

TEST_P(SmokeMouth, AFailedActionSkipsTheRestOfTheHold) {
  host.scripted.failingAction = GetParam().failing;
  const JSONValue report = run();
  EXPECT_EQ(report.text("hostParamError", ""), "模型参数不存在。");
  EXPECT_EQ(host.scripted.actions.size(), GetParam().actionsDone);
  EXPECT_EQ(report.find("hostHeldMouth") != nullptr, GetParam().heldRead);
  EXPECT_EQ(report.text("hostBubbleMain", ""), "Native Brannock reply") << "the run goes on";
}

INSTANTIATE_TEST_SUITE_P(Steps, SmokeMouth,
                         ::testing::Values(MouthFailure{0, 0, false}, MouthFailure{1, 1, false},
                                           MouthFailure{2, 2, true}),
                         [](const auto& test) { return "action" + std::to_string(test.param.failing); });

TEST_F(SmokeRun, AnswersOfTheWrongShapeLeaveTheirMembersOut) {
  host.scripted.catalog = JSONValue::object({{"models", JSONValue::array({})}});
  host.permissionStates = JSONValue("granted");
  host.onDevice = [](const std::string&, const JSONValue::Object&) -> JSONValue {
    throw NativeError("engine-native-unsupported");
  };
  host.onInvoke = [](const std::string&, const JSONValue::Object&) { return JSONValue(true); };
  host.bubbleSnapshots = false;
  const JSONValue report = run();
  for (const char* member : {"hostParameterCatalogCount", "actualOsPermissions", "hostLoginItemStatus",
                             "hostCaptureHealth", "hostBubbleSnapshot"}) {
    EXPECT_EQ(report.find(member), nullptr) << member;
  }
  EXPECT_EQ(host.hovers.size(), 0u) << "no bubble picture, no hover for it";
  EXPECT_EQ(host.hides.size(), 1u);
  EXPECT_TRUE(report.flag("hostOcrTextMatched", false)) << "the run reaches its end";
}

TEST_F(SmokeRun, TheFrameCallbackIsDetachedOnlyForTheControlsPicture) {
  int frames = 0;
  host.scripted.setOnFrame([&frames] { ++frames; });
  bool detachedDuringPicture = false;
  // The controls are read while no callback is attached.
  const auto original = host.buttonFrames;
  host.buttonFrames = [this, &detachedDuringPicture, original] {
    detachedDuringPicture = !host.scripted.onFrame();
    return original();
  };
  switches.gridControls = true;
  run();
  EXPECT_TRUE(detachedDuringPicture);
  ASSERT_TRUE(host.scripted.onFrame());
  host.scripted.onFrame()();
  EXPECT_EQ(frames, 1) << "the kept callback is back";
}

TEST_F(SmokeRun, AnUnwritableFolderStillEndsTheRunAndQuits) {
  writeFile(folder.path() / "file", "not a folder");
  switches.exitAfterSmoke = true;
  auto handle = spawn(executor, NativeSmokeRun::run(host, folder.path() / "file" / "report", switches));
  executor.advance(std::chrono::seconds(20));
  ASSERT_TRUE(handle.isDone());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "file" / "report"));
  EXPECT_EQ(host.terminations, 1);
}

TEST(SmokeSwitches, OnlyWholeArgumentsCount) {
  const auto read = NativeSmokeSwitches::read(
      {"kelwick", "--smoke", "out", "--exit-after-smoke", "--grid-controls-smoke=1", "--smoke-system-capture"});
  EXPECT_TRUE(read.exitAfterSmoke);
  EXPECT_FALSE(read.gridControls);
  EXPECT_TRUE(read.systemCapture);
  EXPECT_FALSE(read.sharedScope);
  EXPECT_FALSE(read.sharedPreview);
}

}  // namespace
}  // namespace kw::testing
