// The device host's entry: timing and logging of every call, the method
// table, the lifecycle observation and the ordered stop.
#include "features/devicehost/NativeDevices.h"
#include "features/devicehost/NativePageReader.h"

#include "backend/session/NativeLocalDeviceDispatcher.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr double kSummaryLimitMs = 1000;

// Built outside the coroutines below: g++ 12 cannot build an object of
// literal keys inside one.
JSONValue::Object stageFields(const std::string& method) { return {{"stage", method}}; }

JSONValue::Object timedFields(const std::string& method, double durationMs) {
  return {{"stage", method}, {"durationMs", durationMs}};
}

JSONValue::Object failedFields(const std::string& method, const char* code, double durationMs) {
  return {{"stage", method}, {"code", code}, {"durationMs", durationMs}};
}

JSONValue okAnswer() { return JSONValue::object({{"ok", true}}); }

[[noreturn]] void unsupported() { throw NativeError("engine-native-unsupported"); }

[[noreturn]] void unavailable(const std::string& method) {
  throw NativeError(L("原生设备操作尚未实现：%@", {method}));
}

bool isAnyOf(std::string_view method, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (method == name) return true;
  }
  return false;
}

bool isHostMethod(std::string_view method) {
  for (const std::string& name : NativeDevices::hostMethods()) {
    if (method == name) return true;
  }
  return false;
}

}  // namespace

NativeDevices::NativeDevices(Executor& main, Executor& worker, NativeDevicesStore store,
                             NativeDevicesPlatform platform)
    : main_(main), worker_(worker), store_(std::move(store)), platform_(std::move(platform)) {
  if (!platform_.lifecycle) return;
  // The source reports on a thread of its own; the event reaches the hook
  // on the main executor, never inside another call's synchronous step,
  // and not at all once the host is stopped or gone.
  std::shared_ptr<bool> alive = alive_;
  Executor& mainExecutor = main_;
  platform_.lifecycle->start([this, alive, &mainExecutor](std::string_view raw) {
    const auto event = nativeDeviceLifecycleEvent(raw);
    if (!event) return;
    mainExecutor.post([this, alive, event = *event] {
      if (!*alive || stopped_ || !onLifecycle) return;
      onLifecycle(event);
    });
  });
  lifecycleStarted_ = true;
}

NativeDevices::~NativeDevices() {
  *alive_ = false;
  // The owner may be taking its side down already: the stop below ends the
  // recording and deletes its file without calling back.
  onRecordingChanged = nullptr;
  onTranscribingChanged = nullptr;
  store_ = {};
  stop();
}

const std::vector<std::string>& NativeDevices::hostMethods() { return NativeLocalDeviceDispatcher::hostMethods(); }

bool NativeDevices::summarized(std::string_view method) {
  return isAnyOf(method, {"window.state", "device.system", "permissions.get"});
}

double NativeDevices::elapsedMs(Clock::TimePoint start) const {
  return std::chrono::duration<double, std::milli>(main_.clock().now() - start).count();
}

double NativeDevices::uptime() const { return main_.clock().uptimeSeconds(); }

void NativeDevices::log(std::string_view level, std::string_view event, JSONValue::Object fields) const {
  if (store_.log) store_.log(level, event, std::move(fields));
}

Task<JSONValue> NativeDevices::invoke(std::string method, Params params) {
  const Clock::TimePoint start = main_.clock().now();
  const bool summary = summarized(method);
  if (!summary) log("info", "device.started", stageFields(method));
  std::exception_ptr failure;
  bool cancelled = false;
  try {
    auto task = performInvoke(method, std::move(params));
    JSONValue result = co_await task;
    const double durationMs = elapsedMs(start);
    if (summary && durationMs <= kSummaryLimitMs) {
      log("info", "device.summary", timedFields(method, durationMs));
    } else {
      if (summary) log("info", "device.started", stageFields(method));
      log("info", "device.completed", timedFields(method, durationMs));
    }
    co_return result;
  } catch (const CancellationError&) {
    failure = std::current_exception();
    cancelled = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!cancelled && (method == "voice.record.start" || method == "voice.record.stop") && store_.reportVoiceFailure) {
    store_.reportVoiceFailure(failure);
  }
  if (summary) log("info", "device.started", stageFields(method));
  const double durationMs = elapsedMs(start);
  log("error", "device.failed",
      failedFields(method, cancelled ? "cancelled_locally" : "device_execution_failed", durationMs));
  std::rethrow_exception(failure);
}

// The cases are tested in this order and the first match decides. The
// browser engine's page reads are not served by this desktop yet and are
// refused like the names the host never serves.
Task<JSONValue> NativeDevices::performInvoke(std::string method, Params params) {
  if (isAnyOf(method, {"native.screen.capture", "native.screen.ocr"})) {
    if (!platform_.screen) unsupported();
    auto probe = method == "native.screen.capture" ? platform_.screen->captureRawScreen(std::move(params))
                                                   : platform_.screen->recognizeRawImage(std::move(params));
    co_return co_await probe;
  }
  if (method == "device.system") co_return systemFacts();
  if (method == "device.capabilities") co_return capabilities();
  if (isAnyOf(method, {"permissions.get", "permissions.status"})) {
    auto report = permissions();
    co_return co_await report;
  }
  if (isAnyOf(method, {"device.capture.health", "activity.pause", "activity.ensureScheduled", "permissions.probe",
                       "device.capture", "activity.capture"})) {
    unsupported();
  }
  if (method == "window.launchAtLogin.status") co_return loginItemStatus(loginItemState());
  if (method == "window.launchAtLogin.open") {
    if (platform_.loginItem) platform_.loginItem->openSettings();
    co_return okAnswer();
  }
  if (method == "app.openExternal") {
    auto open = openExternal(std::move(params));
    co_return co_await open;
  }
  if (method == "app.reveal") co_return reveal(params);
  if (method == "browser.read") {
    auto read = readPage(std::move(params));
    co_return co_await read;
  }
  if (method == "voice.record.cancel") {
    auto cancel = cancelRecordingCall();
    co_return co_await cancel;
  }
  if (method == "permissions.request") {
    auto request = permissionsRequest(std::move(params));
    co_return co_await request;
  }
  if (isAnyOf(method, {"permissions.open", "permissions.openSettings"})) co_return permissionsOpen(params);
  if (method == "voice.preview") unsupported();
  if (method == "voice.stop") {
    if (onVoiceStop) onVoiceStop();
    co_return JSONValue(true);
  }
  if (method == "voice.record.start") {
    const auto role = params.find("surfaceRole");
    auto start = startRecording(role != params.end() && role->second.isString() ? *role->second.string() : "pet");
    co_await start;
    co_return JSONValue(true);
  }
  if (method == "voice.record.stop") {
    auto stop = finishRecording();
    co_return co_await stop;
  }
  if (method == "window.launchAtLogin") {
    auto change = launchAtLogin(std::move(params));
    co_return co_await change;
  }
  if (isHostMethod(method) && onHostCall) {
    // A copy: the shell may replace its hook while the call waits.
    auto hook = onHostCall;
    auto call = hook(std::move(method), std::move(params));
    co_return co_await call;
  }
  unavailable(method);
}

void NativeDevices::stop() {
  stopped_ = true;
  // Later captures and raw recognitions are refused; what is left to end
  // is the recording, the key watch, the page reads and the observation of
  // lock and sleep.
  cancelRecording();
  removeHotkeyMonitors();
  if (platform_.screen) platform_.screen->stop();
  auto readers = std::move(readers_);
  readers_.clear();
  for (auto& [id, reader] : readers) reader->cancel();
  if (lifecycleStarted_) {
    lifecycleStarted_ = false;
    platform_.lifecycle->stop();
  }
}

}  // namespace kw
