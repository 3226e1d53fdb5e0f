// The records and privacy pane in the kelwick program itself, over the fake
// backend: recording switched on, a screenshot choice sent to the store,
// and another program's application excluded and taken out again. What the
// pane shows comes from the program's UI probe, what a change did from the
// profile's files and the backend's requests.
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/TestWindow.h"

namespace {

class RecordsEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string(), "LANGUAGE=zh_CN", "LANG=zh_CN.UTF-8"});
  }
  std::size_t requests(kwtest::BoundProfile& bound, const std::string& route, const std::string& method) {
    std::size_t count = 0;
    for (const auto& request : bound.backend().requests()) {
      if (request.route == route && request.method == method) ++count;
    }
    return count;
  }
  std::optional<kw::JSONValue> preferences() {
    return kw::tryParseJSON(kw::testing::readFile(profile / "native-client" / "preferences.json"));
  }
};

TEST_F(RecordsEndToEnd, RecordingScreenshotsAndAnExcludedApplicationReachTheStore) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  auto program = launch();
  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
  const auto pane = probed("native-settings-pane-recordsPrivacy");
  ASSERT_TRUE(pane && clickCentre(*pane)) << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-settings-recordsPrivacy").has_value()) << kw::testing::readFile(probe);

  // "自动记录" on: kept on this device, and the status leaves "paused".
  const auto paused = [](const kw::JSONValue& item) { return item.text("text", "") == "自动记录已暂停"; };
  ASSERT_TRUE(probed("native-settings-pane-status", paused).has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickInForm("native-settings-switch-debug.activitySamplingEnabled"));
  EXPECT_TRUE(kwtest::waitForFileChange(
      profile / "native-client" / "preferences.json",
      [&] {
        const auto stored = preferences();
        const kw::JSONValue* debug = stored ? stored->find("debug") : nullptr;
        return debug && debug->flag("activitySamplingEnabled", false);
      },
      20000))
      << kw::testing::readFile(profile / "native-client" / "preferences.json");
  EXPECT_TRUE(probed("native-settings-pane-status", [&](const kw::JSONValue& item) { return !paused(item); })
                  .has_value())
      << kw::testing::readFile(probe);

  // "标准保存": the sampling update, then the store reads the settings.
  const std::size_t reads = requests(bound, "v1/settings", "GET");
  ASSERT_TRUE(clickInForm("native-settings-artifact-mode-standard")) << kw::testing::readFile(probe);
  EXPECT_TRUE(kwtest::waitForFileChange(
      profile / "native-client" / "preferences.json",
      [&] {
        const auto stored = preferences();
        const kw::JSONValue* debug = stored ? stored->find("debug") : nullptr;
        return debug && debug->text("activitySamplingArtifactMode", "") == "standard";
      },
      20000));
  EXPECT_TRUE(server.x().waitOnDesktop([&] { return requests(bound, "v1/settings", "GET") > reads; }, 20000));

  // Another program's window: its application is offered, added by its id
  // and taken out again.
  auto window = std::make_unique<kwtest::TestWindow>(server.display(), kwtest::TestWindow::Options{});
  bool added = false;
  for (int attempt = 0; attempt < 3 && !added; ++attempt) {
    ASSERT_TRUE(clickInForm("native-capture-add")) << kw::testing::readFile(probe);
    const auto offer = probed("native-capture-offer-KwTest", {}, 5000);
    added = offer && clickCentre(*offer);
    if (!added) xdotool({"key", "Escape"});
  }
  ASSERT_TRUE(added) << kw::testing::readFile(probe);
  const auto excluded = [&](bool present) {
    return kwtest::waitForFileChange(
        profile / "native-client" / "preferences.json",
        [&] {
          const auto stored = preferences();
          const kw::JSONValue* list = stored ? stored->find("captureExcludedApplications") : nullptr;
          const bool found = list && list->isArray() && !list->array()->empty() &&
                             list->array()->front().text("bundleID", "") == "KwTest";
          return found == present;
        },
        20000);
  };
  EXPECT_TRUE(excluded(true)) << kw::testing::readFile(profile / "native-client" / "preferences.json");
  ASSERT_TRUE(clickInForm("native-capture-remove-KwTest")) << kw::testing::readFile(probe);
  EXPECT_TRUE(excluded(false)) << kw::testing::readFile(profile / "native-client" / "preferences.json");
}

}  // namespace
