#include "app/shell/NativeLoginItemCalls.h"
#include "backend/session/CommandNames.h"

namespace kw {

namespace {

// Made outside the coroutine below: g++ 12 cannot build an object of
// literal keys inside one.
JSONValue okAnswer() { return JSONValue::Object{{"ok", true}}; }

JSONValue::Object launchAtLoginPatch(bool enabled) { return {{"launchAtLogin", enabled}}; }

JSONValue switchAnswer(bool enabled, bool requiresApproval) {
  return JSONValue::Object{{"enabled", enabled}, {"requiresApproval", requiresApproval}};
}

bool isTrue(const JSONValue::Object& params, std::string_view key) {
  const auto found = params.find(key);
  return found != params.end() && found->second.boolean() == true;
}

}  // namespace

using Status = platform::LoginItem::Status;

NativeLoginItemCalls::NativeLoginItemCalls(platform::LoginItem& item, PatchSettings patchSettings)
    : item_(item), patchSettings_(std::move(patchSettings)) {}

bool NativeLoginItemCalls::handles(std::string_view name) {
  return name == command::windowLaunchAtLogin || name == command::windowLaunchAtLoginStatus ||
         name == command::windowLaunchAtLoginOpen;
}

JSONValue NativeLoginItemCalls::statusObject(Status status) {
  return JSONValue::Object{{"supported", true},
                           {"enabled", status == Status::enabled},
                           {"status", std::string(platform::LoginItem::statusName(status))},
                           {"requiresApproval", status == Status::requiresApproval}};
}

Task<JSONValue> NativeLoginItemCalls::call(std::string name, JSONValue::Object params) {
  if (name == command::windowLaunchAtLoginStatus) co_return statusObject(item_.status());
  if (name == command::windowLaunchAtLoginOpen) {
    item_.openSettings();
    co_return okAnswer();
  }
  // Only the JSON value true turns the item on; false, a missing member or
  // any other value turns it off.
  if (isTrue(params, "enabled")) {
    item_.registerItem();
  } else {
    item_.unregisterItem();
  }
  const Status state = item_.status();
  if (patchSettings_) co_await patchSettings_(launchAtLoginPatch(state == Status::enabled));
  co_return switchAnswer(state == Status::enabled, item_.status() == Status::requiresApproval);
}

}  // namespace kw
