#include "app/surface/NativeRecordingState.h"

#include <initializer_list>

#include "store/NativeOnboardingPresentation.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Text.h"

namespace kw {

namespace NativeRecording {

namespace {

const kw::JSONValue* member(const kw::JSONValue* value, std::string_view key) {
  if (!value || !value->isObject()) return nullptr;
  const kw::JSONValue* found = value->find(key);
  return found && !found->isNull() ? found : nullptr;
}

bool isTrue(const kw::JSONValue* value) { return value && value->boolean() == std::optional<bool>(true); }
bool isString(const kw::JSONValue* value) { return value && value->isString(); }

}  // namespace

bool samplingEnabled(const kw::JSONValue& settings) {
  return isTrue(member(member(&settings, settingsKey::debug), settingsKey::activitySamplingEnabled));
}

bool captureEnabled(const kw::JSONValue& settings) {
  if (!samplingEnabled(settings)) return false;
  const kw::JSONValue* onboarding = member(&settings, settingsKey::onboarding);
  if (isString(member(onboarding, "completedAt"))) return true;
  const kw::JSONValue* chapter = member(onboarding, "chapter");
  return isString(chapter) && chapter->text() == "movein" && member(onboarding, "screenConsent") &&
         isString(member(onboarding, "probeOkAt"));
}

NativeRecordingState resolve(const kw::JSONValue& settings, const kw::JSONValue& permissions) {
  if (!samplingEnabled(settings)) return NativeRecordingState::paused;
  if (!captureEnabled(settings)) return NativeRecordingState::notStarted;
  if (permissions.isNull()) return NativeRecordingState::starting;
  const kw::JSONValue* screen = member(member(&permissions, "items"), "screen");
  if (!screen) screen = member(&permissions, "screen");
  if (isTrue(member(screen, "requiresRestart"))) return NativeRecordingState::needsRestart;
  if (!isTrue(member(screen, "granted"))) return NativeRecordingState::needsPermission;
  const kw::JSONValue* health = member(member(&permissions, "captureHealth"), "status");
  if (isString(health) && health->text() == "blocked") return NativeRecordingState::blocked;
  const kw::JSONValue* count = member(&permissions, "captureCount");
  const double captures = count && count->isNumber() ? count->number().value_or(0) : 0;
  if (isTrue(member(&permissions, "samplingScheduled")) && captures > 0) return NativeRecordingState::recording;
  return NativeRecordingState::starting;
}

const char* messageKey(NativeRecordingState state) {
  switch (state) {
    case NativeRecordingState::paused:
      return "自动记录已暂停";
    case NativeRecordingState::notStarted:
      return "自动记录尚未开始，请完成记录检查。";
    case NativeRecordingState::needsPermission:
      return "自动记录已暂停，需要屏幕录制权限。";
    case NativeRecordingState::needsRestart:
      return "权限已更新，重启后才能开始记录。";
    case NativeRecordingState::starting:
      return "正在启动自动记录…";
    case NativeRecordingState::recording:
      return "自动记录中";
    case NativeRecordingState::blocked:
      return "自动记录暂时受阻，请重试记录检查。";
  }
  return "";
}

std::string message(NativeRecordingState state) { return kw::L(messageKey(state)); }

bool needsAttention(NativeRecordingState state) {
  return state == NativeRecordingState::notStarted || state == NativeRecordingState::needsPermission ||
         state == NativeRecordingState::needsRestart || state == NativeRecordingState::blocked;
}

}  // namespace NativeRecording

namespace {

struct StatusText {
  std::string_view status;
  std::string_view key;
};

std::string statusText(std::string_view status, std::initializer_list<StatusText> rows) {
  for (const StatusText& row : rows) {
    if (row.status == status) return kw::L(row.key);
  }
  return kw::L(status);
}

}  // namespace

std::string nativeCaptureStatus(std::string_view status) {
  if (kw::text::isOneOf(
          status, {"system_ocr_timeout", "system_ocr_pending", "system_ocr_cooldown", "system_ocr_unavailable"})) {
    return nativeOCRFailureMessage(status);
  }
  return statusText(status, {{"checking", "尚无检查结果"},
                             {"ready", "采集正常"},
                             {"blocked", "采集暂时受阻"},
                             {"permission-denied", "未允许屏幕录制"},
                             {"permission", "权限未授权"}});
}

std::string nativeUpdateStatus(std::string_view status) {
  return statusText(status, {{"idle", "尚未检查更新"},
                             {"disabled", "更新已禁用"},
                             {"checking", "正在检查更新"},
                             {"available", "有可用更新"},
                             {"current", "已是最新版本"},
                             {"error", "更新失败"},
                             {"unknown", "尚未检查更新"}});
}

}  // namespace kw
