#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/LoginItem.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The device methods of the login item: its status, the place where the
// user manages it, and the switch of the settings, which turns the item on
// or off and records the outcome in the setting "launchAtLogin". Main
// thread only.
class NativeLoginItemCalls {
 public:
  // Applies a settings patch; never throws (the store reports its own
  // failures).
  using PatchSettings = std::function<Task<void>(JSONValue::Object)>;

  NativeLoginItemCalls(platform::LoginItem& item, PatchSettings patchSettings);

  // "window.launchAtLogin", "window.launchAtLogin.status",
  // "window.launchAtLogin.open".
  static bool handles(std::string_view name);

  // A failure to change the item passes through unchanged and leaves the
  // setting as it was.
  Task<JSONValue> call(std::string name, JSONValue::Object params);

  // {"supported", "enabled", "status", "requiresApproval"}.
  static JSONValue statusObject(platform::LoginItem::Status status);

 private:
  platform::LoginItem& item_;
  PatchSettings patchSettings_;
};

}  // namespace kw
