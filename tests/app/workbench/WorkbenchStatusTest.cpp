#include "app/workbench/WorkbenchStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/json/JSON.h"

namespace kw {

namespace {

const std::string kNotConnected = "没能连上。";
const std::string kConnectedOther = "出了点问题，先显示上次的内容。";

TEST(FailureHintTest, EveryRuleWithAndWithoutASession) {
  struct Case {
    const char* code;
    bool connected;
    std::string hint;
  };
  const Case cases[] = {
      {"steam_runtime_unavailable", true, "请先打开 Steam，再从 Steam 启动 Kelwick。"},
      {"steam_runtime_unavailable", false, "请先打开 Steam，再从 Steam 启动 Kelwick。"},
      {"migration_insufficient_space", true, "磁盘空间不足，原资料已保留。释放空间后重试。"},
      {"migration_insufficient_space_on_disk", true, "磁盘空间不足，原资料已保留。释放空间后重试。"},
      {"migration_permission_denied:profile", true, "无法访问资料目录，原资料已保留。请检查目录权限后重试。"},
      {"migration_secure_state_unavailable", true,
       "系统凭据暂不可用，原资料已保留。请检查钥匙串或系统凭据访问权限后重试。"},
      {"migration_credential_restore_unavailable_x", true,
       "系统凭据暂不可用，原资料已保留。请检查钥匙串或系统凭据访问权限后重试。"},
      {"migration_copy_failed", true, "资料升级未完成，原资料已保留。重试会继续安全恢复。"},
      {"http_error", true, "暂时连不上 Brannock 的服务，先显示上次的内容。"},
      {"response_too_large", true, "暂时连不上 Brannock 的服务，先显示上次的内容。"},
      {"unauthorized", true, "登录已失效，请重新登录。"},
      {"desktop_replaced", true, "登录已失效，请重新登录。"},
      {"invalid_session_token", true, "登录已失效，请重新登录。"},
      {"weird_code", true, kConnectedOther},
      // A network code only counts whole, never as a prefix.
      {"http_error_extra", true, kConnectedOther},
      // A refresh that failed in several areas joins their codes: all of
      // them network failures is still the network, one other is not.
      {"backend_unreachable; backend_unreachable; http_error", true, "暂时连不上 Brannock 的服务，先显示上次的内容。"},
      {"backend_unreachable; backend_unreachable", false, "连不上这个服务，检查地址和网络后再试。"},
      {"backend_unreachable; weird_code", true, kConnectedOther},
      {"backend_unreachable; ", true, kConnectedOther},
      // Without a session the migration and sign-in rules do not apply.
      {"migration_permission_denied", false, kNotConnected},
      {"unauthorized", false, kNotConnected},
      {"backend_unreachable", false, "连不上这个服务，检查地址和网络后再试。"},
      {"invalid_response", false, "连不上这个服务，检查地址和网络后再试。"},
      {"official_account_failed", false, "登录没能完成。"},
      {"official_pairing_failed", false, "登录成功了，但服务端还没有给这台设备发出连接许可。"},
      {"official_connection_restore_failed", false, "登录成功了，但服务端还没有给这台设备发出连接许可。"},
      {"official_account_failed", true, kConnectedOther},
      {"", false, kNotConnected},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureHint(c.code, c.connected), c.hint) << c.code << (c.connected ? " connected" : " not connected");
  }
}

NativeWorkbenchState completedOnboarding() {
  NativeWorkbenchState state;
  state.settings = parseJSON(R"({"onboarding": {"completedAt": "2026-05-01T09:00:00Z"}})");
  return state;
}

TEST(WorkbenchStatusBannersTest, Conditions) {
  struct Case {
    const char* name;
    bool connected, starting, busy;
    std::optional<std::string> error;
    const char* attention;  // snapshot's "proactiveAttention", JSON
    bool onboardingOpen;
    bool startup, errorBanner, attentionBanner;
  };
  const Case cases[] = {
      {"idle, not connected", false, false, false, std::nullopt, "null", false, false, false, false},
      {"starting", true, true, false, std::nullopt, "null", false, true, false, false},
      {"connecting", false, false, true, std::nullopt, "null", false, true, false, false},
      {"failed to connect", false, false, false, "backend_unreachable", "null", false, true, false, false},
      {"failure while connected", true, false, false, "http_error", "null", false, false, true, false},
      {"failure while starting", true, true, false, "http_error", "null", false, true, false, false},
      {"failure under onboarding", true, false, false, "http_error", "null", true, false, false, false},
      {"start-up under onboarding", false, true, false, std::nullopt, "null", true, true, false, false},
      {"attention", true, false, false, std::nullopt, R"({"id": "x"})", false, false, false, true},
      {"empty attention", true, false, false, std::nullopt, "{}", false, false, false, false},
      {"attention not an object", true, false, false, std::nullopt, R"(["x"])", false, false, false, false},
      {"attention under onboarding", true, false, false, std::nullopt, R"({"id": "x"})", true, false, false, false},
  };
  for (const Case& c : cases) {
    NativeWorkbenchState state = completedOnboarding();
    state.isConnected = c.connected;
    state.starting = c.starting;
    state.connectionBusy = c.busy;
    state.error = c.error;
    state.snapshot = JSONValue::object({{"proactiveAttention", parseJSON(c.attention)}});
    const WorkbenchStatusBanners banners = workbenchStatusBanners(state, c.onboardingOpen);
    EXPECT_EQ(banners.startup.has_value(), c.startup) << c.name;
    EXPECT_EQ(banners.error.has_value(), c.errorBanner) << c.name;
    EXPECT_EQ(banners.attention, c.attentionBanner) << c.name;
  }
}

TEST(WorkbenchStatusBannersTest, AttentionWaitsForOnboardingToComplete) {
  NativeWorkbenchState state;
  state.isConnected = true;
  state.snapshot = parseJSON(R"({"proactiveAttention": {"id": "x"}})");
  for (const char* settings : {"{}", R"({"onboarding": {}})", R"({"onboarding": {"completedAt": null}})"}) {
    state.settings = parseJSON(settings);
    EXPECT_FALSE(workbenchStatusBanners(state, false).attention) << settings;
  }
}

TEST(WorkbenchStatusBannersTest, StartupBannerContent) {
  NativeWorkbenchState state;
  state.status = "正在连接…";
  state.error = "backend_unreachable";
  WorkbenchStatusBanners banners = workbenchStatusBanners(state, false);
  ASSERT_TRUE(banners.startup);
  EXPECT_EQ(*banners.startup, (WorkbenchStartupBanner{false, "连不上这个服务，检查地址和网络后再试。", std::nullopt,
                                                       true, true}));

  // Starting: the phase and the files, retry disabled, no log button.
  state.error.reset();
  state.starting = true;
  state.startupProgress = parseJSON(R"({"completedFiles": 3, "totalFiles": 10})");
  banners = workbenchStatusBanners(state, false);
  ASSERT_TRUE(banners.startup);
  EXPECT_EQ(*banners.startup,
            (WorkbenchStartupBanner{true, "正在连接…", WorkbenchFileProgress{3, 10}, false, false}));
  EXPECT_EQ(workbenchFilesText(*banners.startup->files, "zh-CN"), "3 / 10 个文件");
  EXPECT_EQ(workbenchFilesText(*banners.startup->files, "en-US"), "3 / 10 files");

  // An error wins over the phase and hides the progress the store still
  // reports; a session bound while starting reads it as a notice.
  state.isConnected = true;
  state.error = "http_error";
  banners = workbenchStatusBanners(state, false);
  EXPECT_EQ(banners.startup->phase, "暂时连不上 Brannock 的服务，先显示上次的内容。");
  EXPECT_FALSE(banners.startup->files);
}

TEST(WorkbenchStatusBannersTest, FileProgressShowsOnlyAValidReport) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    JSONValue completed, total;
    bool shows;
  };
  const Case cases[] = {
      {3, 10, true},       {0, 10, true},       {10, 10, true},   {0, 0, false},      {3, 0, false},
      {11, 10, false},     {-1, 10, false},     {3, -10, false},  {nan, 10, false},   {3, nan, false},
      {inf, inf, false},   {3, inf, false},     {"3", 10, false}, {3, JSONValue(), false},
  };
  for (const Case& c : cases) {
    const JSONValue progress = JSONValue::object({{"completedFiles", c.completed}, {"totalFiles", c.total}});
    EXPECT_EQ(workbenchFileProgress(progress, std::nullopt).has_value(), c.shows) << writeJSON(progress);
  }
  EXPECT_FALSE(workbenchFileProgress(JSONValue(), std::nullopt));
  EXPECT_FALSE(workbenchFileProgress(parseJSON(R"({"completedFiles": 3, "totalFiles": 10})"), "http_error"));
}

// Settings and permission reports that put the recording state in each of
// its seven values.
struct RecordingFixture {
  const char* name;
  NativeRecordingState state;
  const char* settings;
  const char* permissions;
};
const RecordingFixture kRecording[] = {
    {"paused", NativeRecordingState::paused, R"({"debug": {"activitySamplingEnabled": false}})", "null"},
    {"not started", NativeRecordingState::notStarted, R"({"debug": {"activitySamplingEnabled": true}})", "null"},
    {"needs permission", NativeRecordingState::needsPermission,
     R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2026-05-01T09:00:00Z"}})",
     R"({"screen": {"granted": false}})"},
    {"needs restart", NativeRecordingState::needsRestart,
     R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2026-05-01T09:00:00Z"}})",
     R"({"screen": {"granted": true, "requiresRestart": true}})"},
    {"starting", NativeRecordingState::starting,
     R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2026-05-01T09:00:00Z"}})",
     R"({"screen": {"granted": true}})"},
    {"recording", NativeRecordingState::recording,
     R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2026-05-01T09:00:00Z"}})",
     R"({"screen": {"granted": true}, "samplingScheduled": true, "captureCount": 4})"},
    {"blocked", NativeRecordingState::blocked,
     R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2026-05-01T09:00:00Z"}})",
     R"({"screen": {"granted": true}, "captureHealth": {"status": "blocked"}})"},
};

TEST(WorkbenchRecordingLineTest, SevenStatesAgainstNetworkAndOtherErrors) {
  using Action = WorkbenchRecordingLine::Action;
  struct Expected {
    bool shows;
    bool screenRecording;
    std::vector<Action> actions;
  };
  const std::map<NativeRecordingState, Expected> expected = {
      {NativeRecordingState::paused, {false, false, {}}},
      {NativeRecordingState::notStarted, {true, false, {Action::continueSetup}}},
      {NativeRecordingState::needsPermission, {true, true, {}}},
      {NativeRecordingState::needsRestart, {true, false, {Action::restart}}},
      {NativeRecordingState::starting, {false, false, {}}},
      {NativeRecordingState::recording, {false, false, {}}},
      {NativeRecordingState::blocked, {true, false, {Action::retryCheck, Action::showLogs}}},
  };
  for (const RecordingFixture& fixture : kRecording) {
    for (const std::optional<std::string>& error :
         {std::optional<std::string>(), std::optional<std::string>("response_interrupted"),
          std::optional<std::string>("unauthorized")}) {
      NativeWorkbenchState state;
      state.isConnected = true;
      state.settings = parseJSON(fixture.settings);
      state.snapshot = JSONValue::object({{"permissions", parseJSON(fixture.permissions)}});
      state.error = error;
      const std::optional<WorkbenchRecordingLine> line = workbenchRecordingLine(state);
      const Expected& want = expected.at(fixture.state);
      // Only the blocked state gives way to the error banner, and only for
      // a network failure.
      const bool shows =
          want.shows && !(fixture.state == NativeRecordingState::blocked && error == "response_interrupted");
      const std::string label = std::string(fixture.name) + " with " + error.value_or("no error");
      ASSERT_EQ(line.has_value(), shows) << label;
      if (!line) continue;
      EXPECT_EQ(line->state, fixture.state) << label;
      EXPECT_EQ(line->message, NativeRecording::messageKey(fixture.state)) << label;
      EXPECT_EQ(line->offersScreenRecording, want.screenRecording) << label;
      EXPECT_EQ(line->actions, want.actions) << label;
    }
  }
}

}  // namespace

}  // namespace kw
