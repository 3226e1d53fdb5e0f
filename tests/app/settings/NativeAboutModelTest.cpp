#include "app/settings/NativeAboutModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/NativeSettingsViewModel.h"
#include "services/NativeUserDefaults.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;
using Shown = NativeSoftwareUpdateModel::Shown;

class AboutPaneTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeSettingsStore store;
  std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
  std::unique_ptr<NativeSettingsViewModel> view;

  void SetUp() override {
    store.answers["app.info"] = [this](const JSONValue::Object&) { return appInfo; };
    make();
  }
  // A settings view as a new run of the program builds it.
  void make() {
    NativeSettingsViewModel::Options options;
    options.developerDefaults = defaults;
    view.reset();
    view = std::make_unique<NativeSettingsViewModel>(store, executor, std::move(options));
    executor.runUntilIdle();
  }
  void edition(bool sandboxed, DistributionUpdater updater, bool official) {
    store.change([&](NativeSettingsReading& r) {
      r.sandboxed = sandboxed;
      r.updater = updater;
      r.hasOfficial = official;
    });
    executor.runUntilIdle();
  }
  JSONValue appInfo = parseJSON(R"({"version": "1.2.0", "buildNumber": "45", "name": "Kelwick Native"})");
};

TEST_F(AboutPaneTest, fiveTapsOnTheVersionUnlockAndTheLockNeedsFiveMore) {
  NativeAboutModel about(*view);
  about.appear();
  executor.advance(10ms);
  EXPECT_EQ(about.updateShown().versionText, "版本 1.2.0（45）");
  EXPECT_TRUE(about.updateShown().versionTappable);
  EXPECT_FALSE(about.titleTappable());
  for (int i = 0; i < 4; ++i) about.tap();
  EXPECT_FALSE(about.developerShown());
  EXPECT_FALSE(defaults->boolean("KelwickDeveloperTools").has_value());
  about.tap();
  EXPECT_TRUE(about.developerShown());
  EXPECT_EQ(defaults->boolean("KelwickDeveloperTools"), true);

  about.lock();
  EXPECT_FALSE(about.developerShown());
  EXPECT_FALSE(defaults->boolean("KelwickDeveloperTools").has_value());
  for (int i = 0; i < 4; ++i) about.tap();
  EXPECT_FALSE(about.developerShown());
  about.tap();
  EXPECT_TRUE(about.developerShown());
}

TEST_F(AboutPaneTest, tapsOnTheTitleCarryOverToTheVersion) {
  store.commandDelays["app.info"] = 50ms;
  NativeAboutModel about(*view);
  about.appear();
  executor.runUntilIdle();
  EXPECT_TRUE(about.titleTappable());
  EXPECT_EQ(about.updateShown().versionText, "版本");
  EXPECT_FALSE(about.updateShown().versionTappable);
  about.tap();
  about.tap();
  executor.advance(60ms);
  EXPECT_FALSE(about.titleTappable());
  about.tap();
  about.tap();
  EXPECT_FALSE(about.developerShown());
  about.tap();
  EXPECT_TRUE(about.developerShown());
}

TEST_F(AboutPaneTest, theUnlockOutlivesARestartButTapsDoNot) {
  {
    NativeAboutModel about(*view);
    about.tap();
    about.tap();
  }
  make();
  NativeAboutModel about(*view);
  for (int i = 0; i < 4; ++i) about.tap();
  EXPECT_FALSE(about.developerShown());
  about.tap();
  make();
  EXPECT_TRUE(NativeAboutModel(*view).developerShown());
}

TEST_F(AboutPaneTest, unknownVersions) {
  for (const char* info : {R"({"version": ""})", R"({"version": 120})", R"({"name": "x"})", R"("1.2.0")", "null"}) {
    SCOPED_TRACE(info);
    EXPECT_EQ(NativeAboutModel::version(parseJSON(info)), std::nullopt);
  }
  EXPECT_EQ(NativeAboutModel::buildNumber(parseJSON(R"({"version": "1", "buildNumber": 45})")), "");
  // A failed read leaves the version unknown, and the title takes the taps.
  store.answers["app.info"] = [](const JSONValue::Object&) -> JSONValue { throw std::runtime_error("host_down"); };
  view->setAppInfo(appInfo);
  NativeAboutModel about(*view);
  about.appear();
  executor.advance(10ms);
  EXPECT_TRUE(view->appInfo().isNull());
  EXPECT_TRUE(about.titleTappable());
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"perform.app.info"});
}

TEST_F(AboutPaneTest, theSandboxedEditionHasNoTapTargetAndNoDeveloperSections) {
  defaults->set("KelwickDeveloperTools", true);
  make();
  edition(true, DistributionUpdater::store, false);
  NativeAboutModel about(*view);
  EXPECT_FALSE(about.developerShown());
  EXPECT_FALSE(about.titleTappable());
  about.appear();
  executor.advance(10ms);
  EXPECT_FALSE(about.updateShown().versionTappable);
  EXPECT_EQ(about.updateShown().editionText, "由 App Store 更新");
  about.lock();
  make();
  edition(true, DistributionUpdater::store, false);
  NativeAboutModel again(*view);
  for (int i = 0; i < 5; ++i) again.tap();
  EXPECT_FALSE(defaults->boolean("KelwickDeveloperTools").has_value());
}

TEST(SoftwareUpdateForms, byEditionAndIntegration) {
  struct Case {
    const char* what;
    DistributionUpdater updater;
    bool official;
    bool sandboxed;
    const char* snapshot;
    Shown shown;
  };
  const std::string version = "版本 1.2.0";
  for (const Case& c : {
           Case{"steam", DistributionUpdater::steam, true, false, R"({"updater": {"status": "available"}})",
                {version, true, "由 Steam 更新", false, "", "", "", false}},
           Case{"store", DistributionUpdater::store, true, true, "{}", {version, false, "由 App Store 更新", false, "", "", "", false}},
           Case{"self-hosted without integration", DistributionUpdater::none, false, false,
                R"({"updater": {"status": "available"}})", {version, true, "", false, "", "", "", false}},
           Case{"website without integration", DistributionUpdater::selfupdate, false, false, "{}", {version, true, "", false, "", "", "", false}},
           Case{"no updater object", DistributionUpdater::selfupdate, true, false, "{}",
                {version, true, "", true, "尚未检查更新", "", "", false}},
           Case{"available", DistributionUpdater::selfupdate, true, false,
                R"({"updater": {"status": "available", "version": "1.3.0"}})",
                {version, true, "", true, "有可用更新", "1.3.0", "", true}},
           Case{"Available is not available", DistributionUpdater::none, true, false,
                R"({"updater": {"status": "Available", "version": "1.3.0"}})",
                {version, true, "", true, "Available", "1.3.0", "", false}},
           Case{"error with current", DistributionUpdater::selfupdate, true, false,
                R"({"updater": {"status": "current", "error": "feed unreachable"}})",
                {version, true, "", true, "已是最新版本", "", "feed unreachable", false}},
           Case{"disabled", DistributionUpdater::none, true, false, R"({"updater": {"status": "disabled", "version": 2}})",
                {version, true, "", true, "更新已禁用", "", "", false}},
       }) {
    SCOPED_TRACE(c.what);
    NativeSettingsReading reading;
    reading.updater = c.updater;
    reading.hasOfficial = c.official;
    reading.sandboxed = c.sandboxed;
    reading.snapshot = parseJSON(c.snapshot);
    EXPECT_EQ(NativeSoftwareUpdateModel::shown(reading, "1.2.0", ""), c.shown);
  }
}

TEST_F(AboutPaneTest, theUpdaterIsAskedOnAppearanceOnlyWhereTheProgramUpdatesItself) {
  struct Case {
    DistributionUpdater updater;
    bool official;
    std::vector<std::string> calls;
  };
  for (const Case& c : {Case{DistributionUpdater::steam, true, {"app.info"}},
                        Case{DistributionUpdater::none, false, {"app.info"}},
                        Case{DistributionUpdater::none, true, {"app.info", "app.update.status"}}}) {
    store.calls.clear();
    edition(false, c.updater, c.official);
    NativeAboutModel about(*view);
    about.appear();
    executor.advance(10ms);
    EXPECT_EQ(store.callNames(), c.calls);
  }
  NativeAboutModel about(*view);
  store.calls.clear();
  about.update().check();
  about.update().install();
  executor.advance(10ms);
  EXPECT_EQ(store.callNames(), (std::vector<std::string>{"app.update.check", "app.update.install"}));
}

}  // namespace

}  // namespace kw
