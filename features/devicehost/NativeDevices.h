#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/device/NativeDeviceLifecycle.h"
#include "features/devicehost/NativeScreenProbes.h"
#include "platform/Desktop.h"
#include "platform/HostResolver.h"
#include "platform/InputState.h"
#include "platform/Lifecycle.h"
#include "platform/LoginItem.h"
#include "platform/Permissions.h"
#include "platform/Power.h"
#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/http/HttpConfiguration.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the device host uses of the store: its runtime log, settings
// patches, voice-failure reports and product analytics. The store outlives
// the device host; an empty function is skipped.
struct NativeDevicesStore {
  std::function<void(std::string_view level, std::string_view event, JSONValue::Object fields)> log;
  // Never throws (the store shows its own failures).
  std::function<Task<void>(JSONValue::Object patch)> patchSettings;
  // Shows a failed recording start or stop to the user (stage "voice").
  std::function<void(std::exception_ptr error)> reportVoiceFailure;
  // One permission's status for product analytics ("screen_recording",
  // "accessibility", "microphone", "calendar"); the client sends only
  // changes.
  std::function<void(std::string_view permission, std::string_view status)> reportPermission;
};

// What the device host uses of the machine. Every pointer may be null:
// the methods that need it then answer as if nothing were there.
struct NativeDevicesPlatform {
  platform::Permissions* permissions = nullptr;
  platform::LoginItem* loginItem = nullptr;
  platform::InputState* input = nullptr;
  platform::Desktop* desktop = nullptr;
  platform::Power* power = nullptr;
  // Started by the host, stopped by stop().
  platform::Lifecycle* lifecycle = nullptr;
  // The edition offers the global push-to-talk key, and so asks for the
  // accessibility permission.
  bool globalHotkey = true;
  // The screen capture and OCR probes; none: their methods are refused.
  NativeScreenProbes* screen = nullptr;
  // Looks up the hosts of "light" page reads for the device-read address
  // policy; none: every such read is refused.
  platform::HostResolver* resolver = nullptr;
  // Extra trust for the page reads' HTTPS (tests).
  HttpConfiguration pageHttp;
  // The user's preferred languages as BCP 47 tags, most preferred first;
  // empty: the environment's.
  std::function<std::vector<std::string>()> preferredLanguages;
};

// The computer's side of the local device commands: one object on the main
// executor that answers named device methods (a dotted name and a JSON
// object in, one JSON value out, or a thrown NativeError), passes the
// window and application commands on to the shell, and forwards the
// machine's lock and sleep to the shell. Everything but the workers it
// hands blocking calls to runs on the main executor.
//
// The methods are split by concern over several files: the entry and its
// table (NativeDevices.cpp), permissions and the login item
// (NativeDevicePermissions.cpp), system facts and the small methods
// and the battery cache (NativeDeviceSystem.cpp), page reads
// (NativeDevicePageReads.cpp).
class NativeDevices {
 public:
  using Params = JSONValue::Object;
  using Reading = platform::BatteryReading;

  // `main`: the main executor (its clock times the calls); `worker`: where
  // blocking desktop calls run.
  NativeDevices(Executor& main, Executor& worker, NativeDevicesStore store, NativeDevicesPlatform platform);
  ~NativeDevices();
  NativeDevices(const NativeDevices&) = delete;
  NativeDevices& operator=(const NativeDevices&) = delete;

  // The 22 window and application methods, answered by `onHostCall`.
  static const std::vector<std::string>& hostMethods();
  // The three methods whose fast calls are logged as one folded summary.
  static bool summarized(std::string_view method);

  // Times and logs one call and runs it.
  Task<JSONValue> invoke(std::string method, Params params);

  // Stops observing the machine; the methods stay callable. Twice is
  // harmless.
  void stop();
  bool stopped() const noexcept { return stopped_; }

  // --- Members of the concerns, public for the shell and the self-check ---

  Task<JSONValue> permissions();
  static JSONValue permissionItem(std::string_view id, std::string_view state, bool prompt);
  static JSONValue loginItemStatus(platform::LoginItem::Status status);
  // "screen", "microphone" or "accessibility" from "id" or "kind"; throws
  // "engine-native-unsupported".
  static std::string permissionID(const Params& params);

  JSONValue systemFacts();
  static JSONValue capabilities();

  // The reading of the last minute, or a new one from `read` (default: the
  // platform's power supplies).
  Reading cachedBattery(const std::function<Reading()>& read = {});

  // --- Hooks the shell sets after construction ---

  std::function<void(NativeDeviceLifecycleEvent)> onLifecycle;
  std::function<Task<JSONValue>(std::string method, Params params)> onHostCall;
  std::function<void()> onVoiceStop;
  std::function<void(bool)> onRecordingChanged;
  std::function<void(bool)> onTranscribingChanged;
  // The shell's window actions (name, parameters).
  std::function<void(std::string, Params)> onWindowAction;
  // The clock of the battery cache, in seconds; the main executor's uptime
  // unless a test replaces it.
  std::function<double()> batteryClock;

 private:
  Task<JSONValue> performInvoke(std::string method, Params params);
  Task<JSONValue> permissionsRequest(Params params);
  JSONValue permissionsOpen(const Params& params);
  Task<JSONValue> launchAtLogin(Params params);
  Task<JSONValue> openExternal(Params params);
  Task<JSONValue> readPage(Params params);
  JSONValue reveal(const Params& params);
  std::string permissionState(std::string_view id);
  platform::LoginItem::Status loginItemState();
  [[noreturn]] static void unsupportedPermission();
  [[noreturn]] static void unavailableLoginItem();
  void log(std::string_view level, std::string_view event, JSONValue::Object fields) const;
  double uptime() const;
  double elapsedMs(Clock::TimePoint start) const;

  Executor& main_;
  Executor& worker_;
  NativeDevicesStore store_;
  NativeDevicesPlatform platform_;
  bool stopped_ = false;
  bool lifecycleStarted_ = false;
  struct BatteryCache {
    double takenAt;
    Reading reading;
  };
  std::optional<BatteryCache> batteryCache_;
  // Looked at by lifecycle events posted before the host went away.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kw
