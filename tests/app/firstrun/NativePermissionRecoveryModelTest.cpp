#include "app/firstrun/NativePermissionRecoveryModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeFirstRunStore.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeFirstRunStore;

JSONValue json(const char* text) { return parseJSON(text); }

// The check alone, over answers given per command; a missing answer is a
// failed command.
struct CheckCase {
  const char* name;
  NativePermissionGuideKind kind;
  bool resume;
  std::map<std::string, JSONValue> answers;
  NativePermissionCheck expected;
  std::vector<std::string> calls;
};

TEST(NativePermissionRecoveryModelTest, CheckReadsTheReportProbeAndSchedule) {
  using K = NativePermissionGuideKind;
  const JSONValue grantedScreen = json(R"({"items":{"screen":{"granted":true,"canPrompt":false}}})");
  const JSONValue ok = json(R"({"ok":true})");
  const std::vector<CheckCase> cases = {
      {"no report", K::microphone, false, {}, {false, "权限检查未完成，请重试。", false}, {"permissions.get"}},
      {"entry at the top level only",
       K::microphone,
       false,
       {{"permissions.get", json(R"({"microphone":{"granted":true}})")}},
       {true, "麦克风已允许，请重新按住语音按钮说话。", false},
       {"permissions.get"}},
      {"null under items falls back to the top level",
       K::accessibility,
       false,
       {{"permissions.get", json(R"({"items":{"accessibility":null},"accessibility":{"granted":true}})")}},
       {true, "辅助功能已允许，可以使用全局语音快捷键。", false},
       {"permissions.get"}},
      {"entry as boolean true",
       K::accessibility,
       false,
       {{"permissions.get", json(R"({"items":{"accessibility":true}})")}},
       {true, "辅助功能已允许，可以使用全局语音快捷键。", false},
       {"permissions.get"}},
      {"entry as boolean false",
       K::microphone,
       false,
       {{"permissions.get", json(R"({"items":{"microphone":false}})")}},
       {false, "尚未允许麦克风", false},
       {"permissions.get"}},
      {"microphone not determined",
       K::microphone,
       false,
       {{"permissions.get",
         json(R"({"items":{"microphone":{"granted":false,"status":"not-determined","canPrompt":true}}})")}},
       {false, "尚未允许麦克风", true},
       {"permissions.get"}},
      {"microphone denied",
       K::microphone,
       false,
       {{"permissions.get", json(R"({"items":{"microphone":{"granted":false,"status":"denied","canPrompt":false}}})")}},
       {false, "尚未允许麦克风", false},
       {"permissions.get"}},
      {"entry missing: not granted, never an error",
       K::screen,
       true,
       {{"permissions.get", json(R"({"items":{}})")}},
       {false, "尚未允许屏幕录制", false},
       {"permissions.get"}},
      {"screen granted, probe fails",
       K::screen,
       true,
       {{"permissions.get", grantedScreen}},
       {false, "权限已允许，但记录检查未通过，请重试。", false},
       {"permissions.get", "permissions.probe"}},
      {"screen granted, probe not ok",
       K::screen,
       true,
       {{"permissions.get", grantedScreen}, {"permissions.probe", json(R"({"ok":false})")}},
       {false, "权限已允许，但记录检查未通过，请重试。", false},
       {"permissions.get", "permissions.probe"}},
      {"screen not resuming stops after the probe",
       K::screen,
       false,
       {{"permissions.get", grantedScreen}, {"permissions.probe", ok}},
       {true, "权限和记录检查通过，可以开始了。", false},
       {"permissions.get", "permissions.probe"}},
      {"schedule fails",
       K::screen,
       true,
       {{"permissions.get", grantedScreen}, {"permissions.probe", ok}},
       {false, "记录启动失败，请重试。", false},
       {"permissions.get", "permissions.probe", "activity.ensureScheduled"}},
      {"any schedule answer passes",
       K::screen,
       true,
       {{"permissions.get", grantedScreen}, {"permissions.probe", ok}, {"activity.ensureScheduled", JSONValue()}},
       {true, "权限和记录检查通过，可以开始了。", false},
       {"permissions.get", "permissions.probe", "activity.ensureScheduled"}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    ManualExecutor executor;
    std::vector<std::string> calls;
    auto invoke = [&](std::string method) -> Task<std::optional<JSONValue>> {
      calls.push_back(method);
      auto found = c.answers.find(method);
      if (found == c.answers.end()) co_return std::nullopt;
      co_return found->second;
    };
    auto running = spawn(executor, NativePermissionRecoveryModel::check(c.kind, c.resume, invoke));
    executor.runUntilIdle();
    ASSERT_TRUE(running.isDone());
    const std::optional<NativePermissionCheck> result = running.get();
    EXPECT_EQ(*result, c.expected);
    EXPECT_EQ(calls, c.calls);
  }
}

// The guide's model over the fake store: every command takes 100 ms of
// virtual time, so is the refresh.
struct Guide : NativePermissionGuideStore {
  ManualExecutor executor;
  FakeFirstRunStore store;
  JSONValue settings = JSONValue(JSONValue::Object{});
  int closed = 0;
  std::unique_ptr<NativePermissionRecoveryModel> model;

  explicit Guide(NativePermissionGuideKind kind, bool resume = false) {
    NativeLocalization::setLanguage("zh-CN");
    model = std::make_unique<NativePermissionRecoveryModel>(*this, executor, kind, resume, [this] { ++closed; });
  }
  NativePageCommands& pageCommands() override { return store; }
  JSONValue guideSettings() const override { return settings; }

  void microphone(const char* status, bool canPrompt) {
    store.answers["permissions.get"] = JSONValue::object(
        {{"items", JSONValue::object({{"microphone", JSONValue::object({{"granted", JSONValue(std::string(status) == "granted")},
                                                                         {"status", JSONValue(status)},
                                                                         {"canPrompt", JSONValue(canPrompt)}})}})}});
  }
  void run(std::chrono::milliseconds by) {
    executor.runUntilIdle();
    executor.advance(by);
    executor.runUntilIdle();
  }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& entry : store.log) n += entry.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST(NativePermissionRecoveryModelTest, MicrophoneNotDeterminedThenAllowedAfterRequest) {
  Guide g(NativePermissionGuideKind::microphone);
  g.microphone("not-determined", true);
  EXPECT_EQ(g.model->status(), "尚未允许麦克风");
  EXPECT_EQ(g.model->steps().size(), 3u);
  g.model->appear();
  g.run(1s);
  EXPECT_FALSE(g.model->checking());
  EXPECT_TRUE(g.model->showsRequest());
  EXPECT_EQ(g.model->closeLabel(), "稍后");

  // The user allows access in the system's prompt: the request's recheck
  // shows it, and the request button goes away.
  g.store.log.clear();
  g.model->pressRequest();
  g.executor.runUntilIdle();
  EXPECT_TRUE(g.model->requesting());
  EXPECT_FALSE(g.model->actionsEnabled());
  g.microphone("granted", false);
  g.run(1s);
  EXPECT_EQ(g.store.log, (std::vector<std::string>{R"(permissions.request {"kind":"microphone"})", "permissions.get {}",
                                                   "refresh"}));
  EXPECT_FALSE(g.model->requesting());
  EXPECT_TRUE(g.model->verified());
  EXPECT_FALSE(g.model->showsRequest());
  EXPECT_EQ(g.model->status(), "麦克风已允许，请重新按住语音按钮说话。");
  EXPECT_EQ(g.model->closeLabel(), "完成");
}

TEST(NativePermissionRecoveryModelTest, DeniedMicrophoneIsPickedUpWhenTheApplicationReturns) {
  Guide g(NativePermissionGuideKind::microphone);
  g.microphone("denied", false);
  g.model->appear();
  g.run(1s);
  EXPECT_FALSE(g.model->showsRequest());
  g.model->pressOpenSettings();
  g.run(1s);
  EXPECT_EQ(g.count(R"(permissions.open {"kind":"microphone"})"), 1);
  g.microphone("granted", false);
  g.model->applicationBecameActive();
  g.run(1s);
  EXPECT_TRUE(g.model->verified());
}

TEST(NativePermissionRecoveryModelTest, RecheckIsNeverRunTwiceAtOnce) {
  Guide g(NativePermissionGuideKind::accessibility);
  g.store.answers["permissions.get"] = json(R"({"items":{"accessibility":{"granted":true}}})");
  g.model->appear();
  g.executor.runUntilIdle();
  ASSERT_TRUE(g.model->checking());
  g.model->applicationBecameActive();
  g.model->pressRecheck();
  g.run(1s);
  EXPECT_EQ(g.count("permissions.get"), 1);
  EXPECT_EQ(g.count("refresh"), 1);

  // A second request while one runs is dropped too.
  g.model->pressRequest();
  g.model->pressRequest();
  g.run(1s);
  EXPECT_EQ(g.count("permissions.request"), 1);
}

TEST(NativePermissionRecoveryModelTest, VerifiedClearsAtTheStartAndCheckingWaitsForTheRefresh) {
  Guide g(NativePermissionGuideKind::accessibility);
  g.store.answers["permissions.get"] = json(R"({"items":{"accessibility":{"granted":true}}})");
  g.model->appear();
  g.run(1s);
  ASSERT_TRUE(g.model->verified());

  g.model->pressRecheck();
  g.executor.runUntilIdle();
  EXPECT_FALSE(g.model->verified());
  EXPECT_TRUE(g.model->checking());
  EXPECT_EQ(g.model->status(), "正在检查权限…");
  // The report has come back (100 ms), the refresh has not (200 ms).
  g.executor.advance(150ms);
  g.executor.runUntilIdle();
  EXPECT_TRUE(g.model->verified());
  EXPECT_TRUE(g.model->checking());
  EXPECT_EQ(g.store.log.back(), "refresh");
  g.executor.advance(100ms);
  g.executor.runUntilIdle();
  EXPECT_FALSE(g.model->checking());
}

TEST(NativePermissionRecoveryModelTest, ResumingSchedulesRecordingOnlyWhereCaptureIsAllowed) {
  struct Case {
    const char* name;
    JSONValue settings;
    std::vector<std::string> commands;
  };
  const std::vector<Case> cases = {
      {"capture not allowed stops after the probe",
       json(R"({"debug":{"activitySamplingEnabled":false}})"),
       {"permissions.get {}", "permissions.probe {}", "refresh"}},
      {"capture allowed schedules recording",
       json(R"({"debug":{"activitySamplingEnabled":true},"onboarding":{"completedAt":"2026-01-01T00:00:00Z"}})"),
       {"permissions.get {}", "permissions.probe {}", "activity.ensureScheduled {}", "refresh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Guide g(NativePermissionGuideKind::screen, true);
    g.settings = c.settings;
    g.store.answers["permissions.get"] = json(R"({"items":{"screen":{"granted":true}}})");
    g.store.answers["permissions.probe"] = json(R"({"ok":true})");
    g.model->appear();
    g.run(1s);
    EXPECT_EQ(g.store.log, c.commands);
    EXPECT_TRUE(g.model->verified());
    EXPECT_EQ(g.model->feedback(), "权限和记录检查通过，可以开始了。");
  }
}

TEST(NativePermissionRecoveryModelTest, FailedCommandsAreShownOnTheStoreAndBecomeFeedback) {
  Guide g(NativePermissionGuideKind::screen, true);
  g.settings = json(R"({"debug":{"activitySamplingEnabled":true},"onboarding":{"completedAt":"x"}})");
  g.store.answers["permissions.get"] = json(R"({"items":{"screen":{"granted":true}}})");
  g.store.answers["permissions.probe"] = json(R"({"ok":true})");
  g.store.failures["activity.ensureScheduled"] = std::make_exception_ptr(NativeError("capture_consent_required"));
  g.store.failures["permissions.request"] = std::make_exception_ptr(NativeError("request_failed"));
  g.model->appear();
  g.run(1s);
  EXPECT_FALSE(g.model->verified());
  EXPECT_EQ(g.model->status(), "记录启动失败，请重试。");
  EXPECT_EQ(g.count("show error perform.activity.ensureScheduled"), 1);

  // A failed request is still followed by a recheck.
  g.model->pressRequest();
  g.run(1s);
  EXPECT_EQ(g.count("show error perform.permissions.request"), 1);
  EXPECT_EQ(g.count("permissions.get"), 2);
  EXPECT_FALSE(g.model->requesting());
}

TEST(NativePermissionRecoveryModelTest, ActionsAfterTheGuideIsGoneDoNothing) {
  Guide g(NativePermissionGuideKind::microphone);
  g.microphone("granted", false);
  g.model->appear();
  g.executor.runUntilIdle();
  g.model.reset();
  g.run(1s);
  // The running check finished its command; nothing of the model was
  // touched after, and no refresh ran for it.
  EXPECT_EQ(g.count("refresh"), 0);
}

}  // namespace
}  // namespace kw
