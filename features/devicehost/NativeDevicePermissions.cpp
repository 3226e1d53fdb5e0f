// The device host's permissions and login item: the permission report,
// asking for a permission, opening its settings, and the login item's
// status and switch.
#include "features/devicehost/NativeDevices.h"
#include "support/async/OnWorker.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

using Status = platform::LoginItem::Status;

constexpr std::string_view kPermissionIDs[] = {"screen", "microphone", "accessibility"};

std::string microphoneState(const std::string& raw) {
  for (const std::string_view known : {"not-determined", "restricted", "denied", "granted"}) {
    if (raw == known) return raw;
  }
  return "unknown";
}

// The analytics words of a permission state.
std::string_view analyticsStatus(const std::string& state) {
  if (state == "granted") return "granted";
  if (state == "not-determined") return "not_determined";
  return "denied";
}

JSONValue report(const JSONValue& screen, const JSONValue& microphone, const JSONValue& accessibility,
                 Status loginItem) {
  return JSONValue::object(
      {{"items", JSONValue::object({{"screen", screen}, {"microphone", microphone}, {"accessibility", accessibility}})},
       {"screen", screen},
       {"microphone", microphone},
       {"accessibility", accessibility},
       {"screenRecording", screen.flag("granted", false)},
       {"loginItem", JSONValue::object({{"enabled", loginItem == Status::enabled},
                                        {"requiresApproval", loginItem == Status::requiresApproval}})}});
}

JSONValue::Object launchAtLoginPatch(bool enabled) { return {{"launchAtLogin", enabled}}; }

JSONValue switchAnswer(bool enabled, bool requiresApproval) {
  return JSONValue::object({{"enabled", enabled}, {"requiresApproval", requiresApproval}});
}

}  // namespace

JSONValue NativeDevices::permissionItem(std::string_view id, std::string_view state, bool prompt) {
  return JSONValue::object({{"id", std::string(id)},
                            {"granted", state == "granted"},
                            {"status", std::string(state)},
                            {"canPrompt", prompt},
                            {"canOpenSettings", state == "denied" || state == "restricted"},
                            {"requiresRestart", false}});
}

JSONValue NativeDevices::loginItemStatus(Status status) {
  return JSONValue::object({{"supported", true},
                            {"enabled", status == Status::enabled},
                            {"status", std::string(platform::LoginItem::statusName(status))},
                            {"requiresApproval", status == Status::requiresApproval}});
}

std::string NativeDevices::permissionID(const Params& params) {
  const auto id = params.find("id");
  const auto kind = params.find("kind");
  const JSONValue* taken = id != params.end() ? &id->second : kind != params.end() ? &kind->second : nullptr;
  // An "id" that is not text does not fall back to "kind".
  if (taken == nullptr || !taken->isString()) unsupportedPermission();
  const std::string& text = *taken->string();
  bool known = false;
  for (const std::string_view candidate : kPermissionIDs) known = known || text == candidate;
  if (!known) unsupportedPermission();
  if (kind != params.end() && (!kind->second.isString() || *kind->second.string() != text)) unsupportedPermission();
  return text;
}

void NativeDevices::unsupportedPermission() { throw NativeError("engine-native-unsupported"); }

std::string NativeDevices::permissionState(std::string_view id) {
  return platform_.permissions ? platform_.permissions->state(id) : "unknown";
}

Status NativeDevices::loginItemState() { return platform_.loginItem ? platform_.loginItem->status() : Status::notFound; }

Task<JSONValue> NativeDevices::permissions() {
  // The login item's entry is read off the main thread; other calls go on
  // meanwhile.
  platform::LoginItem* item = platform_.loginItem;
  auto reading = onWorker([item] { return item ? item->status() : Status::notFound; }, worker_);
  const Status loginItem = co_await reading;

  const std::string screen = permissionState("screen") == "granted" ? "granted" : "denied";
  const std::string microphone = microphoneState(permissionState("microphone"));
  const bool trusted = permissionState("accessibility") == "granted";
  const std::string accessibility = !platform_.globalHotkey ? "not-required" : trusted ? "granted" : "denied";
  JSONValue answer = report(permissionItem("screen", screen, false),
                            permissionItem("microphone", microphone, microphone == "not-determined"),
                            permissionItem("accessibility", accessibility, platform_.globalHotkey && !trusted),
                            loginItem);

  if (store_.reportPermission) {
    store_.reportPermission("screen_recording", screen == "granted" ? "granted" : "denied");
    store_.reportPermission("accessibility", trusted ? "granted" : "denied");
    store_.reportPermission("microphone", analyticsStatus(microphone));
    store_.reportPermission("calendar", analyticsStatus(permissionState("calendar")));
  }
  co_return answer;
}

Task<JSONValue> NativeDevices::permissionsRequest(Params params) {
  const std::string id = permissionID(params);
  platform::Permissions* system = platform_.permissions;
  const bool asks = system != nullptr && !(id == "accessibility" && !platform_.globalHotkey);
  if (asks && id == "screen") {
    system->request(id);
    if (system->state(id) != "granted" && !system->openSettings(id)) {
      throw NativeError(L("无法打开屏幕录制设置，请重试。"));
    }
  } else if (asks) {
    // A request the user declines is no error: the report tells the state.
    system->request(id);
  }
  auto fresh = permissions();
  co_return co_await fresh;
}

JSONValue NativeDevices::permissionsOpen(const Params& params) {
  const std::string id = permissionID(params);
  // Opening settings answers true whether or not a page opened.
  if (platform_.permissions && !(id == "accessibility" && !platform_.globalHotkey)) {
    platform_.permissions->openSettings(id);
  }
  return JSONValue(true);
}

Task<JSONValue> NativeDevices::launchAtLogin(Params params) {
  if (!platform_.loginItem) unavailableLoginItem();
  // Only the JSON value true turns the item on; false, a missing member or
  // any other value turns it off. A failure passes through unchanged and
  // leaves the setting as it was.
  const auto enabled = params.find("enabled");
  if (enabled != params.end() && enabled->second.boolean() == true) {
    platform_.loginItem->registerItem();
  } else {
    platform_.loginItem->unregisterItem();
  }
  const Status state = platform_.loginItem->status();
  if (store_.patchSettings) {
    auto patch = store_.patchSettings(launchAtLoginPatch(state == Status::enabled));
    co_await patch;
  }
  co_return switchAnswer(state == Status::enabled, loginItemState() == Status::requiresApproval);
}

void NativeDevices::unavailableLoginItem() {
  throw NativeError(L("原生设备操作尚未实现：%@", {"window.launchAtLogin"}));
}

}  // namespace kw
