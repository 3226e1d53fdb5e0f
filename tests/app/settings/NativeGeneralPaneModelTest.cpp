#include "app/settings/NativeGeneralPaneModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/NativeCaptureTroubleshootingModel.h"
#include "app/settings/NativeDataExportModel.h"
#include "app/settings/NativePermissionsModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "services/NativeUserDefaults.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;

JSONValue answerOf(const char* json) { return parseJSON(json); }

std::function<JSONValue(const JSONValue::Object&)> answering(const char* json) {
  return [value = parseJSON(json)](const JSONValue::Object&) { return value; };
}

std::function<JSONValue(const JSONValue::Object&)> failing(const char* code) {
  return [code = std::string(code)](const JSONValue::Object&) -> JSONValue { throw std::runtime_error(code); };
}

class GeneralPaneTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeSettingsStore store;
  std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
  int onboardingRequests = 0;
  std::unique_ptr<NativeSettingsViewModel> view;

  void SetUp() override {
    NativeSettingsViewModel::Options options;
    options.developerDefaults = defaults;
    options.onRequestOnboarding = [this] { ++onboardingRequests; };
    view = std::make_unique<NativeSettingsViewModel>(store, executor, std::move(options));
    executor.runUntilIdle();
  }
  void settings(const char* json) {
    store.change([&](NativeSettingsReading& r) { r.settings = parseJSON(json); });
    executor.runUntilIdle();
  }
  void snapshot(const char* json) {
    store.change([&](NativeSettingsReading& r) { r.snapshot = parseJSON(json); });
    executor.runUntilIdle();
  }
  std::vector<std::string> names() const { return store.callNames(); }
};

// --- Launch at login, language, advanced gate, onboarding ---

TEST_F(GeneralPaneTest, theLaunchSwitchShowsTheStoredValueUntilAStatusWithEnabledAnswers) {
  struct Case {
    const char* what;
    const char* status;
    bool shown;
  };
  for (const Case& c : {
           Case{"enabled false wins", R"({"supported": true, "enabled": false, "status": "not-registered"})", false},
           Case{"no enabled member", R"({"supported": true, "status": "unknown"})", true},
           Case{"enabled as 0", R"({"enabled": 0})", true},
           Case{"not an object", R"("enabled")", true},
       }) {
    SCOPED_TRACE(c.what);
    view->setLoginStatus(JSONValue());
    settings(R"({"launchAtLogin": true})");
    store.answers["window.launchAtLogin.status"] = answering(c.status);
    NativeGeneralPaneModel pane(*view);
    pane.appear();
    executor.runUntilIdle();  // the read has not answered yet
    EXPECT_TRUE(pane.launchAtLogin());
    executor.advance(10ms);
    EXPECT_EQ(pane.launchAtLogin(), c.shown);
  }
  // Nothing stored and nothing read: off.
  view->setLoginStatus(JSONValue());
  settings("{}");
  EXPECT_FALSE(NativeGeneralPaneModel(*view).launchAtLogin());
}

TEST_F(GeneralPaneTest, turningOnWhileTheSystemWantsApprovalEndsOffWithTheFooter) {
  store.answers["window.launchAtLogin"] = answering(R"({"enabled": false, "requiresApproval": true})");
  store.answers["window.launchAtLogin.status"] =
      answering(R"({"supported": true, "enabled": false, "status": "requires-approval", "requiresApproval": true})");
  NativeGeneralPaneModel pane(*view);
  EXPECT_FALSE(pane.approvalFooter());
  pane.setLaunchAtLogin(true);
  executor.advance(6ms);
  // The switch stores nothing itself: it still shows off, with no footer.
  EXPECT_FALSE(pane.launchAtLogin());
  EXPECT_FALSE(pane.approvalFooter());
  executor.advance(20ms);
  ASSERT_EQ(names(), (std::vector<std::string>{"window.launchAtLogin", "window.launchAtLogin.status"}));
  EXPECT_EQ(store.calls[0].params, parseJSON(R"({"enabled": true})"));
  EXPECT_FALSE(pane.launchAtLogin());
  EXPECT_TRUE(pane.approvalFooter());
  EXPECT_TRUE(store.patches.empty());

  // The footer's button opens the login items once and reads nothing.
  pane.openLoginItems();
  executor.advance(20ms);
  EXPECT_EQ(names().back(), "window.launchAtLogin.open");
  EXPECT_EQ(names().size(), 3u);
}

TEST_F(GeneralPaneTest, aFailedChangeStillReadsTheStatusAndAFailedReadFallsBack) {
  settings(R"({"launchAtLogin": false})");
  store.answers["window.launchAtLogin"] = failing("login_item_failed");
  store.answers["window.launchAtLogin.status"] = answering(R"({"enabled": true, "requiresApproval": true})");
  NativeGeneralPaneModel pane(*view);
  pane.setLaunchAtLogin(false);
  executor.advance(20ms);
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"perform.window.launchAtLogin"});
  EXPECT_TRUE(pane.launchAtLogin());
  EXPECT_TRUE(pane.approvalFooter());

  // The next read fails: the status is gone, with its footer.
  store.answers["window.launchAtLogin.status"] = failing("unknown");
  pane.appear();
  executor.advance(20ms);
  EXPECT_TRUE(view->loginStatus().isNull());
  EXPECT_FALSE(pane.launchAtLogin());
  EXPECT_FALSE(pane.approvalFooter());
}

TEST_F(GeneralPaneTest, theStatusSurvivesThePaneButNotANewDataSource) {
  store.answers["window.launchAtLogin.status"] = answering(R"({"enabled": true})");
  {
    NativeGeneralPaneModel pane(*view);
    pane.setLaunchAtLogin(true);
  }
  executor.advance(20ms);
  EXPECT_EQ(view->loginStatus(), parseJSON(R"({"enabled": true})"));

  // A change that lands after the data source changed writes into nothing.
  NativeGeneralPaneModel pane(*view);
  pane.setLaunchAtLogin(false);
  store.change([](NativeSettingsReading& r) { r.dataGeneration = 2; });
  executor.advance(20ms);
  EXPECT_TRUE(view->loginStatus().isNull());
}

TEST_F(GeneralPaneTest, advancedSectionGate) {
  NativeGeneralPaneModel pane(*view);
  EXPECT_TRUE(pane.advancedShown());
  store.change([](NativeSettingsReading& r) { r.hasOfficial = true; });
  executor.runUntilIdle();
  EXPECT_FALSE(pane.advancedShown());
  for (int i = 0; i < 5; ++i) view->developerTap();
  EXPECT_TRUE(pane.advancedShown());
  view->developerLock();
  EXPECT_FALSE(pane.advancedShown());
}

TEST_F(GeneralPaneTest, languagePickerAndOnboardingRow) {
  NativeGeneralPaneModel pane(*view);
  EXPECT_EQ(pane.language(), "system");
  const auto choices = NativeGeneralPaneModel::languageChoices();
  ASSERT_EQ(choices.size(), 4u);
  EXPECT_EQ(choices[3].label, "日本語");
  pane.setLanguage(choices[3].value);
  executor.advance(20ms);
  ASSERT_EQ(store.patches.size(), 1u);
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"uiLanguage": "ja-JP"})"));
  EXPECT_EQ(pane.language(), "ja-JP");
  settings(R"({"uiLanguage": 3})");
  EXPECT_EQ(pane.language(), "system");

  pane.reviewOnboarding();
  pane.reviewOnboarding();
  EXPECT_EQ(onboardingRequests, 2);
  pane.openLogs();
  EXPECT_EQ(view->sheet(), NativeSettingsSheet::logs);
}

// --- Permissions ---

TEST(PermissionsRows, statesFromTheReport) {
  using State = NativePermissionsModel::State;
  struct Case {
    const char* what;
    const char* report;
    std::vector<State> states;
    bool footer;
  };
  for (const Case& c : {
           Case{"empty items, top-level items",
                R"({"items": {}, "screen": {"granted": true}, "microphone": {"granted": false, "status": "denied"},
                    "accessibility": {"granted": false, "status": "not-required"}})",
                {State::granted, State::missing, State::notRequired}, false},
           Case{"items win over the top level",
                R"({"items": {"screen": {"granted": false}}, "screen": {"granted": true}})",
                {State::missing, State::missing, State::missing}, false},
           Case{"granted wins over not-required",
                R"({"microphone": {"granted": true, "status": "not-required"}})",
                {State::missing, State::granted, State::missing}, false},
           Case{"bare flags", R"({"screen": true, "microphone": false, "accessibility": "granted"})",
                {State::granted, State::missing, State::missing}, false},
           Case{"granted as 1", R"({"screen": {"granted": 1, "status": "granted"}})",
                {State::missing, State::missing, State::missing}, false},
           Case{"restart", R"({"screen": {"granted": true, "requiresRestart": true}})",
                {State::granted, State::missing, State::missing}, true},
           Case{"restart flag as text", R"({"screen": {"granted": true, "requiresRestart": "true"}})",
                {State::granted, State::missing, State::missing}, false},
           Case{"no report", "null", {State::missing, State::missing, State::missing}, false},
       }) {
    SCOPED_TRACE(c.what);
    const JSONValue report = parseJSON(c.report);
    const auto rows = NativePermissionsModel::rows(report);
    ASSERT_EQ(rows.size(), 3u);
    std::vector<State> states;
    for (const auto& row : rows) states.push_back(row.state);
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(NativePermissionsModel::restartFooter(report), c.footer);
  }
  const auto rows = NativePermissionsModel::rows(parseJSON(R"({"screen": true, "accessibility": {"status": "not-required"}})"));
  EXPECT_EQ(rows[0].id, "screen");
  EXPECT_EQ(rows[0].row, NativeSettingsRow::screenPermission);
  EXPECT_EQ(rows[0].label, "已允许");
  EXPECT_EQ(rows[1].label, "未允许");
  EXPECT_EQ(rows[2].label, "无需授权");
}

TEST_F(GeneralPaneTest, permissionsReadOnEveryTriggerAndFallBackToTheSnapshot) {
  snapshot(R"({"permissions": {"screen": {"granted": true}}})");
  int answer = 0;
  store.answers["permissions.get"] = [&](const JSONValue::Object&) -> JSONValue {
    ++answer;
    if (answer == 3) throw std::runtime_error("device_host_unavailable");
    return answerOf(answer == 1 ? R"({"microphone": true})" : R"({"accessibility": true})");
  };
  NativePermissionsModel permissions(store, executor);
  int changes = 0;
  permissions.onChanged = [&] { ++changes; };
  // Before any answer, the snapshot's report.
  EXPECT_EQ(permissions.rows()[0].state, NativePermissionsModel::State::granted);

  permissions.appear();
  executor.advance(10ms);
  EXPECT_EQ(permissions.rows()[1].state, NativePermissionsModel::State::granted);
  EXPECT_EQ(permissions.rows()[0].state, NativePermissionsModel::State::missing);

  // Activation and a new focus window come in pairs: two reads, the last
  // to land wins.
  permissions.refresh();
  permissions.refresh();
  executor.advance(10ms);
  EXPECT_EQ(store.callNames(), (std::vector<std::string>(3, "permissions.get")));
  EXPECT_EQ(changes, 3);
  // The third read failed: back to the snapshot.
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"perform.permissions.get"});
  EXPECT_TRUE(permissions.permissions().isNull());
  EXPECT_EQ(permissions.rows()[0].state, NativePermissionsModel::State::granted);
}

TEST_F(GeneralPaneTest, aReadLandingAfterTheSectionWentIsDropped) {
  store.answers["permissions.get"] = answering(R"({"screen": true})");
  auto permissions = std::make_unique<NativePermissionsModel>(store, executor);
  permissions->onChanged = [] { FAIL() << "the section is gone"; };
  permissions->refresh();
  executor.advance(1ms);
  permissions.reset();
  executor.advance(10ms);
  EXPECT_EQ(store.callNames(), std::vector<std::string>{"permissions.get"});
}

// --- Data ---

TEST(DataRows, rowsByIntegrationAndUnlock) {
  struct Case {
    bool official;
    bool unlocked;
    std::size_t rows;
  };
  for (const Case& c : {Case{false, false, 2}, Case{false, true, 2}, Case{true, false, 1}, Case{true, true, 2}}) {
    SCOPED_TRACE(std::to_string(c.official) + std::to_string(c.unlocked));
    const auto rows = NativeDataExportModel::rows(c.official, c.unlocked);
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows[0].row, NativeSettingsRow::dataExport);
    if (c.rows == 2) {
      EXPECT_EQ(rows[1].row, NativeSettingsRow::dataFolder);
    }
  }
}

TEST(DataFooter, linesForExportAnswers) {
  struct Case {
    const char* what;
    const char* result;
    std::vector<std::string> lines;
  };
  for (const Case& c : {
           Case{"nothing yet", "null", {}},
           Case{"preparing", R"({"status": "preparing", "exportId": "e1"})", {"备份准备中，请再次点「导出」继续。"}},
           Case{"ready", R"({"status": "ready", "path": "/tmp/x/kelwick.bpkg", "files": ["kelwick.bpkg"]})",
                {"已导出 1 个文件到 /tmp/x/kelwick.bpkg"}},
           Case{"path without files", R"({"path": "/tmp/<b>a</b>"})", {"已导出 0 个文件到 /tmp/<b>a</b>"}},
           Case{"files not a list", R"({"path": "/p", "files": 3})", {"已导出 0 个文件到 /p"}},
           Case{"path not text", R"({"status": "ready", "path": 4, "files": ["a"]})", {}},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NativeDataExportModel::footer(parseJSON(c.result)), c.lines);
  }
}

TEST_F(GeneralPaneTest, exportFlowRunsTwoCommandsAndACancelledPanelChangesNothing) {
  store.answers["data.chooseExport"] = answering(R"({"path": "/tmp/out"})");
  store.answers["data.export"] = answering(R"({"status": "ready", "path": "/tmp/out/p.bpkg", "files": ["p.bpkg"]})");
  NativeDataExportModel data(store, executor, false);
  data.exportData();
  executor.advance(20ms);
  ASSERT_EQ(store.callNames(), (std::vector<std::string>{"data.chooseExport", "data.export"}));
  EXPECT_EQ(store.calls[1].params, parseJSON(R"({"destinationPath": "/tmp/out"})"));
  EXPECT_EQ(data.footer().size(), 1u);

  // Cancelled panel, a failed chooser, an empty path: the footer stays.
  for (auto answer : {answering(R"({"path": null})"), failing("panel_failed"), answering(R"({"path": ""})"),
                      answering(R"({})")}) {
    store.answers["data.chooseExport"] = answer;
    data.exportData();
    executor.advance(20ms);
    EXPECT_EQ(store.callNames().back(), "data.chooseExport");
    EXPECT_EQ(data.footer().size(), 1u);
  }

  // A failed export takes the footer away.
  store.answers["data.chooseExport"] = answering(R"({"path": "/tmp/out"})");
  store.answers["data.export"] = failing("backend_not_connected");
  data.exportData();
  executor.advance(20ms);
  EXPECT_TRUE(data.result().isNull());
  EXPECT_TRUE(data.footer().empty());
  EXPECT_EQ(store.errorStages.back(), "perform.data.export");
}

// --- Capture troubleshooting ---

class CaptureTest : public GeneralPaneTest {
 protected:
  static constexpr const char* captureOn =
      R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2024-05-01T10:00:00Z"}})";
  int health = 0;
  void SetUp() override {
    GeneralPaneTest::SetUp();
    store.answers["device.capture.health"] = [this](const JSONValue::Object&) {
      ++health;
      return answerOf(R"({"status": "ready", "failureKind": null, "lastSuccessAt": null, "scheduled": true})");
    };
    store.change([](NativeSettingsReading& r) { r.error = "capture_probe_required"; });
    executor.runUntilIdle();
  }
};

TEST_F(CaptureTest, retryOutcomes) {
  struct Case {
    const char* what;
    const char* settings;
    std::function<JSONValue(const JSONValue::Object&)> probe;
    std::function<JSONValue(const JSONValue::Object&)> schedule;
    std::vector<std::string> commands;
    bool cleared;
  };
  const std::vector<std::string> reload{"permissions.get", "device.capture.health"};
  const auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), reload.begin(), reload.end());
    return first;
  };
  for (const Case& c : {
           Case{"scheduled", captureOn, answering(R"({"ok": true})"), answering(R"({"scheduled": true})"),
                with({"permissions.probe", "activity.ensureScheduled"}), true},
           Case{"not scheduled keeps the error", captureOn, answering(R"({"ok": true})"),
                answering(R"({"scheduled": false})"), with({"permissions.probe", "activity.ensureScheduled"}), false},
           Case{"scheduling fails", captureOn, answering(R"({"ok": true})"), failing("capture_probe_required"),
                with({"permissions.probe", "activity.ensureScheduled"}), false},
           Case{"capture off clears without scheduling", "{}", answering(R"({"ok": true})"), nullptr,
                with({"permissions.probe"}), true},
           Case{"ok missing", captureOn, answering(R"({"stages": {}})"), nullptr, with({"permissions.probe"}), false},
           Case{"probe fails", captureOn, failing("local_capture_unavailable"), nullptr, with({"permissions.probe"}),
                false},
       }) {
    SCOPED_TRACE(c.what);
    settings(c.settings);
    store.calls.clear();
    store.errorsCleared = 0;
    store.answers["permissions.probe"] = c.probe;
    if (c.schedule) store.answers["activity.ensureScheduled"] = c.schedule;
    NativeCaptureTroubleshootingModel capture(store, executor);
    capture.retry();
    EXPECT_TRUE(capture.retrying());
    EXPECT_EQ(capture.retryLabel(), "正在检查屏幕识别…");
    executor.advance(100ms);
    EXPECT_EQ(store.callNames(), c.commands);
    EXPECT_EQ(store.errorsCleared, c.cleared ? 1 : 0);
    EXPECT_FALSE(capture.retrying());
    EXPECT_EQ(capture.retryLabel(), "重试屏幕识别");
    EXPECT_EQ(capture.captureHealth().text("status", ""), "ready");
  }
}

TEST_F(CaptureTest, aSecondPressWhileARetryRunsDoesNothing) {
  store.answers["permissions.probe"] = answering(R"({"ok": true})");
  store.commandDelays["permissions.probe"] = 50ms;
  NativeCaptureTroubleshootingModel capture(store, executor);
  capture.retry();
  executor.advance(20ms);
  capture.retry();
  executor.advance(200ms);
  const auto names = store.callNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "permissions.probe"), 1);
  EXPECT_FALSE(capture.retrying());
  // Released, it runs again.
  capture.retry();
  executor.advance(200ms);
  const auto again = store.callNames();
  EXPECT_EQ(std::count(again.begin(), again.end(), "permissions.probe"), 2);
}

TEST_F(CaptureTest, reloadsOnAppearanceAndEveryActivationAndAFailedReadClearsTheHealth) {
  NativeCaptureTroubleshootingModel capture(store, executor);
  EXPECT_EQ(NativeCaptureTroubleshootingModel::statusText(capture.captureHealth()), "尚未检查");
  capture.appear();
  executor.advance(20ms);
  EXPECT_EQ(health, 1);
  EXPECT_EQ(NativeCaptureTroubleshootingModel::statusText(capture.captureHealth()), "采集正常");
  capture.activated();
  capture.activated();
  executor.advance(20ms);
  EXPECT_EQ(health, 3);
  EXPECT_EQ(store.callNames().front(), "permissions.get");

  store.answers["device.capture.health"] = failing("store_unavailable");
  capture.activated();
  executor.advance(20ms);
  EXPECT_TRUE(capture.captureHealth().isNull());
  EXPECT_EQ(store.errorStages.back(), "perform.device.capture.health");
}

TEST(CaptureTexts, statusFailureAndLastSuccess) {
  const JSONValue blocked = parseJSON(
      R"({"status": "blocked", "failureKind": "system_ocr_timeout", "lastSuccessAt": 1714557600000})");
  EXPECT_EQ(NativeCaptureTroubleshootingModel::statusText(blocked), "采集暂时受阻");
  EXPECT_EQ(NativeCaptureTroubleshootingModel::failureLine(blocked),
            "系统文字识别未在时限内完成，本次未记录，请稍后重试。");
  EXPECT_FALSE(NativeCaptureTroubleshootingModel::lastSuccess(blocked).empty());

  const JSONValue checking = parseJSON(R"({"status": "checking", "failureKind": "", "lastSuccessAt": null})");
  EXPECT_EQ(NativeCaptureTroubleshootingModel::statusText(checking), "尚无检查结果");
  EXPECT_EQ(NativeCaptureTroubleshootingModel::failureLine(checking), "");
  EXPECT_EQ(NativeCaptureTroubleshootingModel::lastSuccess(checking), "");
  // Times that hold no time show no row.
  for (const char* at : {R"({"lastSuccessAt": 1e300})", R"({"lastSuccessAt": "yesterday"})",
                         R"({"lastSuccessAt": true})"}) {
    EXPECT_EQ(NativeCaptureTroubleshootingModel::lastSuccess(parseJSON(at)), "") << at;
  }
}

}  // namespace

}  // namespace kw
