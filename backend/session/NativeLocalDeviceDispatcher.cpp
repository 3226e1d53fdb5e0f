#include "backend/session/NativeLocalDeviceDispatcher.h"

#include <algorithm>

#include "backend/session/CommandNames.h"
#include "support/async/CancellationError.h"
#include "support/async/Spawn.h"

namespace kw {

namespace {

// The device methods, served by the device host.
const std::vector<std::string>& deviceMethods() {
  static const std::vector<std::string> methods = {
      command::permissionsGet,
      command::permissionsStatus,
      command::permissionsRequest,
      command::permissionsOpen,
      command::permissionsOpenSettings,
      command::voiceStop,
      command::voiceRecordStart,
      command::voiceRecordStop,
      command::voiceRecordCancel,
      command::windowLaunchAtLogin,
      command::windowLaunchAtLoginStatus,
      command::windowLaunchAtLoginOpen,
      command::appOpenExternal,
      command::appReveal,
      command::browserRead,
      command::deviceSystem,
      command::deviceCapabilities,
      command::deviceCapture,
      command::activityPause,
  };
  return methods;
}

// Names compare exactly: a method in another letter case is not local.
const std::set<std::string, std::less<>>& localMethods() {
  static const std::set<std::string, std::less<>> methods = [] {
    std::set<std::string, std::less<>> all(NativeLocalDeviceDispatcher::hostMethods().begin(),
                                           NativeLocalDeviceDispatcher::hostMethods().end());
    all.insert(deviceMethods().begin(), deviceMethods().end());
    return all;
  }();
  return methods;
}

// Runs on the main executor from its first step to its last, the awaited
// closure included.
Task<std::optional<JSONValue>> dispatch(NativeLocalDeviceDispatcher::Call call, std::string method,
                                        NativeLocalDeviceDispatcher::Parameters params) {
  if (!localMethods().contains(method)) co_return std::nullopt;
  if (method == command::voiceRecordStart) params.insert_or_assign("surfaceRole", JSONValue("workspace"));
  JSONValue result = co_await call(method, std::move(params));
  co_return result;
}

Task<std::optional<JSONValue>> onMain(Executor& main, NativeLocalDeviceDispatcher::Call call, std::string method,
                                      NativeLocalDeviceDispatcher::Parameters params) {
  TaskHandle<std::optional<JSONValue>> handle =
      spawn(main, dispatch(std::move(call), std::move(method), std::move(params)));
  try {
    auto joined = handle.join();
    co_return co_await joined;
  } catch (const CancellationError&) {
    // The caller gave up: so does the local method.
    handle.cancel();
    throw;
  }
}

}  // namespace

NativeLocalDeviceDispatcher::NativeLocalDeviceDispatcher(Executor& main, Call call)
    : main_(main), call_(std::move(call)) {}

Task<std::optional<JSONValue>> NativeLocalDeviceDispatcher::invokeIfLocal(std::string method, Parameters params) const {
  return onMain(main_, call_, std::move(method), std::move(params));
}

NativeLocalDeviceDispatcher::Call NativeLocalDeviceDispatcher::route(Call host, Call device) {
  return [host = std::move(host), device = std::move(device)](std::string method, Parameters params) {
    const std::vector<std::string>& methods = hostMethods();
    const bool toHost = std::find(methods.begin(), methods.end(), method) != methods.end();
    return (toHost ? host : device)(std::move(method), std::move(params));
  };
}

const std::vector<std::string>& NativeLocalDeviceDispatcher::hostMethods() {
  static const std::vector<std::string> methods = {
      command::windowShowPet,
      command::windowHidePet,
      command::windowShowWorkbench,
      command::windowPreviewMood,
      command::windowClearPreview,
      command::windowState,
      command::windowParamCatalog,
      command::windowParamAction,
      command::windowParamNotes,
      command::windowParamNoteSave,
      command::debugMotion,
      command::diagnosticsLogs,
      command::logsClear,
      command::logsReveal,
      command::logsExport,
      command::profileReveal,
      command::dataChooseImport,
      command::dataChooseExport,
      command::integrationsWorkspaceCanonicalize,
      command::appInfo,
      command::appQuit,
      command::appRelaunch,
  };
  return methods;
}

}  // namespace kw
