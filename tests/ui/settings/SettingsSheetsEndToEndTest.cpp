// The settings window's sharing and capabilities sheets in the kelwick
// program itself, over the fake backend with the demo scenario: each sheet
// opened from the row that opens it, its content read from the program's
// UI probe, the consent flipped at the backend, and a capability leading
// out of its sheet into the settings pane where it is switched on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/fakebackend/FakeScenario.h"
#include "tests/fakebackend/FakeSessionRoutes.h"

namespace {

class SettingsSheetsEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string(), "LANGUAGE=zh_CN", "LANG=zh_CN.UTF-8"});
  }
  // Presses the probed item until `done` holds: a press that lands while
  // the window is still being laid out on a loaded machine is lost. The
  // pointer may already rest on the item, so it moves without --sync.
  bool pressUntil(const std::string& name, const std::function<bool()>& done) {
    for (int press = 0; press < 4; ++press) {
      const auto item = probed(name, {}, press == 0 ? 30000 : 5000);
      if (!item) return done();
      const auto [x, y] = centreOf(*item);
      if (!xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"})) return false;
      if (server.x().waitOnDesktop(done, 8000)) return true;
    }
    return done();
  }
  static std::function<bool(const kw::JSONValue&)> reading(const std::string& text) {
    return [text](const kw::JSONValue& item) { return item.text("text", "") == text; };
  }
  bool shows(const std::string& name, const std::function<bool(const kw::JSONValue&)>& ready = {}, int ms = 2000) {
    return probed(name, ready, ms).has_value();
  }
};

TEST_F(SettingsSheetsEndToEnd, TheSharingSheetFlipsTheConsentAndACapabilityLeadsToItsSettingsRow) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  // The backend also offers the calendar, so the page lists its row.
  bound.backend().withControl([](kw::fake::FakeControlPlane&, kw::fake::FakeAccount& account) {
    account.capabilities.push_back("user-schedule.eventkit");
  });
  std::int64_t revision = -1;
  bound.backend().withSessionRoutes([&](kw::fake::FakeSessionRoutes& routes) { revision = routes.consentRevision; });
  auto program = launch();
  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);

  // The records pane's "Manage…" opens the sharing sheet with the card.
  ASSERT_TRUE(pressUntil("native-settings-pane-recordsPrivacy", [&] { return shows("native-settings-recordsPrivacy"); }));
  const auto manage = reachInForm("native-settings-sharing-manage");
  ASSERT_TRUE(manage.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(pressUntil("native-settings-sharing-manage", [&] { return shows("native-settings-sheet-sharing"); }))
      << kw::testing::readFile(probe);
  ASSERT_TRUE(shows("native-ai-sharing-state", reading("未允许"), 20000)) << kw::testing::readFile(probe);
  EXPECT_FALSE(shows("native-settings-sheet-title", {}, 500));
  // The demo has no hosted account: the model of each task is listed.
  EXPECT_TRUE(shows("native-ai-sharing-route-chat"));

  // Agreeing reaches the backend under the record's revision, which the
  // backend moves on; the card then reads the new record.
  bool enabled = false;
  std::int64_t after = -1;
  const auto consented = [&] {
    bound.backend().withSessionRoutes([&](kw::fake::FakeSessionRoutes& routes) {
      enabled = routes.consentEnabled;
      after = routes.consentRevision;
    });
    return enabled;
  };
  ASSERT_TRUE(shows("native-ai-sharing-consent", reading("同意向所选 AI 服务分享"), 20000))
      << kw::testing::readFile(probe);
  ASSERT_TRUE(pressUntil("native-ai-sharing-consent", consented)) << kw::testing::readFile(probe);
  EXPECT_EQ(after, revision + 1);
  EXPECT_TRUE(shows("native-ai-sharing-state", reading("已允许"), 20000)) << kw::testing::readFile(probe);
  ASSERT_TRUE(pressUntil("native-settings-sheet-close", [&] { return !shows("native-settings-sheet-sharing", {}, 500); }));

  // The character pane's row opens the capabilities page with the demo's
  // capabilities and their states.
  ASSERT_TRUE(pressUntil("native-settings-pane-brannock", [&] { return shows("native-settings-brannock"); }));
  ASSERT_TRUE(pressUntil("native-settings-optional-capabilities",
                         [&] { return shows("native-settings-sheet-capabilities"); }))
      << kw::testing::readFile(probe);
  for (const char* row : {"reminders", "agent-relay", "calendar", "music"}) {
    EXPECT_TRUE(shows(std::string("native-capability-") + row, {}, 10000)) << row << kw::testing::readFile(probe);
  }
  EXPECT_TRUE(shows("native-capability-state-reminders", reading("直接跟我说")));
  EXPECT_TRUE(shows("native-capability-state-calendar", reading("未开")));

  // The calendar closes the sheet and selects its row in the records pane.
  ASSERT_TRUE(pressUntil("native-capability-calendar", [&] { return !shows("native-settings-sheet-capabilities", {}, 500); }))
      << kw::testing::readFile(probe);
  EXPECT_TRUE(shows("native-settings-recordsPrivacy", {}, 10000)) << kw::testing::readFile(probe);
  EXPECT_TRUE(shows("native-settings-focus-row", reading("calendar"), 10000)) << kw::testing::readFile(probe);
}

}  // namespace
