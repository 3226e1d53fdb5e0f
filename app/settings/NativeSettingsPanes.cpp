#include "app/settings/NativeSettingsPanes.h"

#include "app/settings/NativeSettingsBindings.h"
#include "support/localization/Localization.h"

namespace kw {

namespace B = NativeSettingsBindings;

double NativeCharacterPane::scale(const JSONValue& settings) { return B::number(settings, "scale", scaleDefault); }

std::string nativePercentText(double value) { return std::to_string(nativeWholePart(value * 100)) + "%"; }

namespace NativeSpeechPane {

Values values(const JSONValue& settings) {
  Values v;
  v.volume = B::number(settings, "ttsVolume", volumeDefault);
  v.outputMode = B::text(settings, "speechOutputMode", "tts");
  v.proactiveEnabled = B::nestedFlag(settings, "proactive", "enabled", true);
  v.interrupt = B::nestedText(settings, "proactive", "interrupt", "direct");
  v.silenceMinutes = B::nestedNumber(settings, "proactive", "silenceAfterUserMinutes", silenceDefault);
  v.quietAutomatic = B::flag(settings, "quietAutomaticEnabled", true);
  v.hotkeyEnabled = B::toggle(settings, NativeSettingsRow::voiceHotkeyEnabled, false);
  v.hotkey = B::text(settings, "voiceHotkey", hotkeyDefault);
  v.brannockVisible = B::toggle(settings, NativeSettingsRow::brannockVisible, true);
  return v;
}

std::string proactiveLabel(bool brannockVisible) {
  return L(brannockVisible ? "允许 Brannock 主动说话" : "显示后允许 Brannock 主动说话");
}

std::string previewLabel(std::string_view voicePreviewStatus) {
  return L(voicePreviewStatus == "playing" ? "停止播放" : "试听 Brannock 的声音");
}

std::string silenceText(double minutes) {
  const std::string whole = std::to_string(nativeWholePart(minutes));
  return L("%@ 分钟", {whole});
}

std::vector<Choice> outputChoices() { return {{"tts", L("语音")}, {"placeholder", L("提示音")}}; }

std::vector<Choice> interruptChoices() { return {{"ask", L("先提醒我")}, {"direct", L("直接说话")}}; }

std::vector<Choice> hotkeyChoices() {
  return {{"right-option", L("右 Alt")},      {"right-cmd", L("右 Super")},       {"right-control", L("右 Control")},
          {"right-shift", L("右 Shift")},     {"left-option", L("左 Alt")},       {"left-cmd", L("左 Super")},
          {"left-control", L("左 Control")}, {"left-shift", L("左 Shift")}, {"caps-lock", "Caps Lock"}};
}

bool permissionRowShown(const JSONValue& snapshot, std::string_view key) {
  static const JSONValue null;
  const JSONValue* permissions = snapshot.find("permissions");
  const JSONValue& p = permissions ? *permissions : null;
  const JSONValue* items = p.find("items");
  const JSONValue* entry = items ? items->find(key) : nullptr;
  // The report carries each item under "items" and again at its top level.
  if (!entry || entry->isNull()) entry = p.find(key);
  const JSONValue& e = entry ? *entry : null;
  const bool granted = e.isBool() ? *e.boolean() : e.flag("granted", false);
  const std::string status = e.text("status", "");
  return !(status == "not-required" || granted);
}

}  // namespace NativeSpeechPane

namespace NativeNeedsAttentionPane {

std::vector<Row> rows(const NativeSettingsReading& reading) {
  std::vector<Row> found;
  static const JSONValue null;
  const JSONValue* t1 = reading.snapshot.find("persistentT1");
  const JSONValue& t = t1 ? *t1 : null;
  // The official integration answers for the AI service itself.
  if (!reading.hasOfficial && t.flag("aiNeedsAttention", false)) {
    found.push_back({NativeSettingsRow::aiAttention, L("Brannock 现在连不上 AI 服务"), NativeSettingsPane::aiAccount,
                     std::string(rawValue(NativeSettingsRow::aiSource))});
  }
  if (!reading.sandboxed) {
    if (auto count = nativeSettingsCount(t.number("agentPendingCount", 0))) {
      found.push_back({NativeSettingsRow::agentAttention, L("%@ 个工作区等待你确认", {*count}),
                       NativeSettingsPane::general, std::string(rawValue(NativeSettingsRow::externalAgent))});
    }
  }
  return found;
}

void resolve(NativeWorkbenchNavigation& navigation, const Row& row) {
  navigation.settings().select(row.target, row.focus);
  if (navigation.onOpenSettings) navigation.onOpenSettings();
}

}  // namespace NativeNeedsAttentionPane

}  // namespace kw
