#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The command bus's middle tier: the methods this computer serves itself.
// The window and application commands (the host methods) go on to the
// application shell's host-call bus, the device commands to the device
// host; both through the one closure the store builds this with. Any other
// method is not local and goes on to the backend. The dispatcher never
// touches a window or a device itself.
class NativeLocalDeviceDispatcher {
 public:
  using Parameters = JSONValue::Object;
  // Performs one local method; runs on the main executor.
  using Call = std::function<Task<JSONValue>(std::string method, Parameters params)>;

  // `main` is the main thread's executor and outlives every call.
  NativeLocalDeviceDispatcher(Executor& main, Call call);

  // The closure's result for a local method, none for any other name (the
  // closure is then not called). The call moves to the main executor and
  // stays there until it returns; the closure's failures pass unchanged,
  // and a caller that is cancelled cancels the closure's task too.
  // A recording started through the command bus always counts as started
  // from the workspace: "voice.record.start" reaches the closure with
  // "surfaceRole" set to "workspace" whatever the caller sent.
  Task<std::optional<JSONValue>> invokeIfLocal(std::string method, Parameters params) const;

  // The 22 host methods, in the order the device host lists them.
  static const std::vector<std::string>& hostMethods();

  // The one closure to build a dispatcher with, from its two receivers: a
  // host method goes to `host` (the shell's host-call bus), any other name
  // to `device` (the device host).
  static Call route(Call host, Call device);

 private:
  Executor& main_;
  Call call_;
};

}  // namespace kw
