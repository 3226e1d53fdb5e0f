#include "app/surface/NativeRecordingState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

TEST(NativeRecordingStateTest, StateAndCaptureRuleFromSettingsAndReport) {
  const std::string movein =
      R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"chapter": "movein", "screenConsent": {"at": 1}, "probeOkAt": "2024-01-01"}})";
  const std::string complete = R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2024"}})";
  struct Case {
    const char* name;
    std::string settings;
    std::string report;
    bool captureEnabled;
    NativeRecordingState state;
  };
  const std::vector<Case> cases = {
      {"sampling off", R"({"debug": {"activitySamplingEnabled": false}, "onboarding": {"completedAt": "x"}})", "null",
       false, NativeRecordingState::paused},
      {"sampling as a string is off", R"({"debug": {"activitySamplingEnabled": "true"}})", "null", false,
       NativeRecordingState::paused},
      {"complete, no report yet", complete, "null", true, NativeRecordingState::starting},
      {"move-in with consent and probe", movein, "null", true, NativeRecordingState::starting},
      {"move-in with a null consent",
       R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"chapter": "movein", "screenConsent": null, "probeOkAt": "x"}})",
       "null", false, NativeRecordingState::notStarted},
      {"move-in with a numeric probe time",
       R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"chapter": "movein", "screenConsent": 1, "probeOkAt": 5}})",
       "null", false, NativeRecordingState::notStarted},
      {"completion as a number does not count",
       R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": 5}})", "null", false,
       NativeRecordingState::notStarted},
      {"top-level screen when items.screen is null", complete,
       R"({"items": {"screen": null}, "screen": {"granted": true}, "samplingScheduled": true, "captureCount": 1})",
       true, NativeRecordingState::recording},
      {"restart wins over a missing grant", complete,
       R"({"items": {"screen": {"granted": false, "requiresRestart": true}}})", true,
       NativeRecordingState::needsRestart},
      {"not granted", complete, R"({"items": {"screen": {"granted": false}}})", true,
       NativeRecordingState::needsPermission},
      {"no screen entry", complete, R"({})", true, NativeRecordingState::needsPermission},
      {"blocked health wins over captures", complete,
       R"({"screen": {"granted": true}, "captureHealth": {"status": "blocked"}, "samplingScheduled": true, "captureCount": 5})",
       true, NativeRecordingState::blocked},
      {"scheduled without captures", complete,
       R"({"screen": {"granted": true}, "samplingScheduled": true, "captureCount": 0})", true,
       NativeRecordingState::starting},
      {"captures but not scheduled", complete, R"({"screen": {"granted": true}, "captureCount": 3})", true,
       NativeRecordingState::starting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JSONValue settings = parseJSON(c.settings);
    EXPECT_EQ(NativeRecording::captureEnabled(settings), c.captureEnabled);
    EXPECT_EQ(NativeRecording::resolve(settings, parseJSON(c.report)), c.state);
  }
}

struct LanguageScope {
  std::string saved = NativeLocalization::language();
  explicit LanguageScope(std::string_view language) { NativeLocalization::setLanguage(language); }
  ~LanguageScope() { NativeLocalization::setLanguage(saved); }
};

TEST(NativeRecordingStateTest, CaptureAndUpdateStatusTexts) {
  struct Case {
    std::string (*text)(std::string_view);
    const char* status;
    const char* zh;
    const char* en;
  };
  const std::vector<Case> cases = {
      {nativeCaptureStatus, "checking", "尚无检查结果", "Not yet checked"},
      {nativeCaptureStatus, "ready", "采集正常", "Capture working"},
      {nativeCaptureStatus, "blocked", "采集暂时受阻", "Capture temporarily blocked"},
      {nativeCaptureStatus, "permission-denied", "未允许屏幕录制", "Screen recording not authorized"},
      {nativeCaptureStatus, "permission", "权限未授权", "Permission not granted"},
      {nativeCaptureStatus, "system_ocr_timeout", "系统文字识别未在时限内完成，本次未记录，请稍后重试。",
       "System text recognition did not finish in time. This capture was not recorded. Try again later."},
      {nativeCaptureStatus, "stalled", "stalled", "stalled"},
      {nativeUpdateStatus, "idle", "尚未检查更新", "Not yet checked"},
      {nativeUpdateStatus, "unknown", "尚未检查更新", "Not yet checked"},
      {nativeUpdateStatus, "disabled", "更新已禁用", "Updates disabled"},
      {nativeUpdateStatus, "checking", "正在检查更新", "Checking for updates"},
      {nativeUpdateStatus, "available", "有可用更新", "Update available"},
      {nativeUpdateStatus, "current", "已是最新版本", "Up to date"},
      {nativeUpdateStatus, "error", "更新失败", "Update failed"},
      {nativeUpdateStatus, "downloading", "downloading", "downloading"},
      // A status that is itself a catalog key still goes through the catalog.
      {nativeUpdateStatus, "重试", "重试", "Retry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    {
      LanguageScope zh("zh-CN");
      EXPECT_EQ(c.text(c.status), c.zh);
    }
    LanguageScope en("en-US");
    EXPECT_EQ(c.text(c.status), c.en);
  }
}

}  // namespace
}  // namespace kw
