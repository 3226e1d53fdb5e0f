#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/device/NativeDeviceLifecycle.h"
#include "features/devicehost/NativeScreenProbes.h"
#include "platform/AudioInput.h"
#include "platform/Desktop.h"
#include "platform/HostResolver.h"
#include "platform/InputState.h"
#include "platform/KeyWatch.h"
#include "platform/Lifecycle.h"
#include "platform/LoginItem.h"
#include "platform/PageReader.h"
#include "platform/Permissions.h"
#include "platform/Power.h"
#include "services/NativeHelperCommand.h"
#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/http/HttpConfiguration.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativePageReader;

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

  // --- What the push-to-talk cycle uses ---

  // The settings document as it stands.
  std::function<JSONValue()> settings;
  // The process guardian's path and the bundled transcription helper.
  std::function<std::optional<std::filesystem::path>()> guardian;
  std::function<std::optional<NativeHelperCommand>()> transcriptionHelper;
  // The bound profile's folder; throws "engine-profile-not-ready".
  std::function<std::filesystem::path()> requireBusinessProfile;
  // Sends the text as a voice chat turn of the surface role: true when the
  // chat took it.
  std::function<Task<bool>(std::string text, std::string role)> sendChat;
  // Keeps text the chat did not take in the surface's composer draft.
  std::function<void(const std::string& text, const std::string& role)> preserveVoiceDraft;
  // The store's published recording flag.
  std::function<void(bool)> setRecording;
  // Shows a failure to the user under a stage.
  std::function<void(std::exception_ptr error, std::string stage)> showError;
};

// The two transcribers of recordings; empty ones are the real ones (the
// system recognizer and the whisper program).
struct NativeRecordingTranscribers {
  std::function<Task<std::string>(std::filesystem::path audio, std::string language)> system;
  std::function<Task<std::string>(std::filesystem::path audio, JSONValue settings,
                                  std::optional<NativeHelperCommand> bundled, std::string guardian,
                                  std::filesystem::path profile)>
      whisper;
};

// What the device host uses of the machine. Every pointer may be null:
// the methods that need it then answer as if nothing were there.
struct NativeDevicesPlatform {
  platform::Permissions* permissions = nullptr;
  platform::LoginItem* loginItem = nullptr;
  platform::InputState* input = nullptr;
  platform::Desktop* desktop = nullptr;
  platform::Power* power = nullptr;
  // The microphone of push-to-talk and the keys that drive it.
  platform::AudioInput* audio = nullptr;
  platform::KeyWatch* keys = nullptr;
  NativeRecordingTranscribers transcribers;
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
  // The browser engine of "browser" page reads; none: they are refused.
  platform::PageReader* pages = nullptr;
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
// (NativeDevicePageReads.cpp), the push-to-talk recording
// (NativeDeviceRecording.cpp) and its key (NativeDeviceHotkey.cpp).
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

  // Push-to-talk. The role is "pet" or "workspace"; the stop answers null
  // when nothing was recording, else {"text": what was said}. The cycle's
  // overlapping calls are settled by a generation counter: each start,
  // stop and cancel moves it on, and a waiting call that finds it moved
  // ends with a cancellation.
  Task<void> startRecording(std::string role);
  Task<JSONValue> finishRecording();
  void cancelRecording();
  // A recording runs (its file is set).
  bool isRecording() const noexcept { return recordingURL_.has_value(); }
  // A transcription of the last recording runs.
  bool isTranscribing() const noexcept { return static_cast<bool>(transcriptionTask_); }

  // Installs the push-to-talk key's watch from the settings document
  // ("voiceHotkeyEnabled", "voiceHotkey"); an unchanged configuration
  // keeps the watch as it is.
  void configureHotkey(const JSONValue& settings);
  // The key code a "voiceHotkey" name watches (61 for unknown names).
  static int hotkeyCode(std::string_view name);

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
  Task<JSONValue> cancelRecordingCall();
  Task<JSONValue> transcribe(std::filesystem::path url);
  Task<void> recordingLimit(std::shared_ptr<platform::AudioRecorder> recorder, std::shared_ptr<bool> alive);
  void recorderDidFinish(const platform::AudioRecorder* recorder);
  Task<void> recorderEnded(const platform::AudioRecorder* recorder, std::shared_ptr<bool> alive);
  Task<void> hotkeyEvent(int keyCode, std::shared_ptr<bool> alive);
  void removeHotkeyMonitors();
  void setRecordingFlag(bool recording);
  void changed(const std::function<void(bool)>& hook, bool value);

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

  // The push-to-talk cycle.
  std::shared_ptr<platform::AudioRecorder> recorder_;
  std::optional<std::filesystem::path> recordingURL_;
  std::string recordingSurfaceRole_ = "pet";
  std::int64_t transcriptionGeneration_ = 0;
  TaskHandle<JSONValue> transcriptionTask_;
  // The recording's time limit, ended with the recording.
  TaskHandle<void> recordingLimit_;

  // The push-to-talk key.
  std::string configuredHotkey_;
  platform::KeyWatch::Monitor globalHotkey_ = 0;
  platform::KeyWatch::Monitor localHotkey_ = 0;
  bool keyPressed_ = false;
  // The "browser" page reads under way.
  std::map<std::string, std::shared_ptr<NativePageReader>> readers_;
  // Looked at by lifecycle events posted before the host went away.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kw
