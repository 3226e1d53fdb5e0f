// The push-to-talk cycle and its key in virtual time, over a fake
// microphone, permissions, key watch, transcribers and store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/devicehost/NativeDevices.h"
#include "platform/fake/FakeAudioInput.h"
#include "platform/fake/FakeKeyWatch.h"
#include "platform/fake/FakePermissions.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Trace = std::vector<std::string>;

class PushToTalk : public ::testing::Test {
 protected:
  PushToTalk() {
    NativeLocalization::setLanguage("en-US");
    permissions.grantedKinds.insert("microphone");
  }
  ~PushToTalk() override {
    host_.reset();
    NativeLocalization::setLanguage("zh-CN");
  }

  NativeDevices& host(bool globalHotkey = true) {
    NativeDevicesStore s;
    s.log = [this](std::string_view, std::string_view event, JSONValue::Object fields) {
      logged.push_back(std::string(event) + " " + fields["stage"].text());
    };
    s.reportVoiceFailure = [this](std::exception_ptr) { trace.push_back("voiceFailure"); };
    s.settings = [this] { return settings; };
    s.guardian = [this] { return guardian; };
    s.transcriptionHelper = [this] { return helper; };
    s.requireBusinessProfile = [this] {
      if (!profileReady) throw NativeError("engine-profile-not-ready");
      return folder.path();
    };
    s.sendChat = [this](std::string text, std::string role) -> Task<bool> {
      trace.push_back("sendChat " + text + " " + role);
      if (!chatError.empty()) throw NativeError(chatError);
      co_return chatTakes;
    };
    s.preserveVoiceDraft = [this](const std::string& text, const std::string& role) {
      trace.push_back("draft " + text + " " + role);
    };
    s.setRecording = [this](bool on) { trace.push_back(on ? "flag on" : "flag off"); };
    s.showError = [this](std::exception_ptr error, std::string stage) {
      trace.push_back("error " + stage + " " + message(error));
    };
    NativeDevicesPlatform p;
    p.permissions = &permissions;
    p.audio = &audio;
    p.keys = &keys;
    p.globalHotkey = globalHotkey;
    p.transcribers.system = [this](std::filesystem::path wav, std::string language) {
      return transcription("system " + language, std::move(wav));
    };
    p.transcribers.whisper = [this](std::filesystem::path wav, JSONValue, std::optional<NativeHelperCommand>,
                                    std::string guardianPath, std::filesystem::path profile) {
      EXPECT_EQ(profile, folder.path());
      return transcription("whisper " + guardianPath, std::move(wav));
    };
    host_ = std::make_unique<NativeDevices>(executor, executor, std::move(s), std::move(p));
    host_->onVoiceStop = [this] { trace.push_back("voiceStop"); };
    host_->onRecordingChanged = [this](bool on) { trace.push_back(on ? "recording on" : "recording off"); };
    host_->onTranscribingChanged = [this](bool on) { trace.push_back(on ? "transcribing on" : "transcribing off"); };
    return *host_;
  }

  // A transcriber that leaves whisper's text file beside the recording and
  // answers `transcript`, throws `transcriptionError`, or, while
  // `holdTranscription` is set, waits for the test's answer.
  Task<std::string> transcription(std::string which, std::filesystem::path wav) {
    trace.push_back(which);
    testing::writeFile(folder / (wav.filename().string() + ".txt"), transcript);
    if (holdTranscription) {
      held = std::make_shared<NativeAsyncResult<std::string>>();
      auto box = held;
      co_return co_await box->wait();
    }
    if (!transcriptionError.empty()) throw NativeError(transcriptionError);
    co_return transcript;
  }

  static std::string message(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const NativeError& e) {
      return e.message();
    } catch (const CancellationError&) {
      return "cancelled";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  TaskHandle<JSONValue> call(const std::string& method, JSONValue::Object params = {}) {
    auto handle = spawn(executor, host_->invoke(method, std::move(params)));
    executor.runUntilIdle();
    return handle;
  }

  // What a finished call answered, or the message it failed with.
  static std::string outcome(const TaskHandle<JSONValue>& handle) {
    if (!handle.isDone()) return "(pending)";
    try {
      const JSONValue answer = handle.get();
      if (answer.isNull()) return "null";
      if (answer.isBool()) return *answer.boolean() ? "true" : "false";
      if (const JSONValue* text = answer.find("text"); text != nullptr && answer.dictionary().size() == 1) {
        return "text " + text->text();
      }
      return answer.readable();
    } catch (...) {
      return message(std::current_exception());
    }
  }

  std::vector<std::string> voiceFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  ManualExecutor executor;
  testing::TemporaryFolder folder;
  platform::FakePermissions permissions;
  platform::FakeAudioInput audio;
  platform::FakeKeyWatch keys;
  JSONValue settings = JSONValue(JSONValue::Object{});
  std::optional<std::filesystem::path> guardian = std::filesystem::path("/opt/kelwick/guardian");
  std::optional<NativeHelperCommand> helper;
  bool profileReady = true;
  bool chatTakes = true;
  std::string chatError;
  std::string transcript = "hello there";
  std::string transcriptionError;
  bool holdTranscription = false;
  std::shared_ptr<NativeAsyncResult<std::string>> held;
  Trace trace;
  std::vector<std::string> logged;
  std::unique_ptr<NativeDevices> host_;
};

TEST_F(PushToTalk, ARecordingIsTranscribedSentAndDeletedWithCallbacksInOrder) {
  auto& devices = host();
  EXPECT_EQ(outcome(call("voice.record.start")), "true");
  EXPECT_EQ(trace, (Trace{"voiceStop", "flag on", "recording on"}));
  EXPECT_TRUE(devices.isRecording());
  const std::vector<std::string> files = voiceFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(0, 6), "voice-");
  EXPECT_EQ(files[0].size(), 6u + 36u + 4u);
  EXPECT_EQ(files[0].substr(42), ".wav");
  EXPECT_EQ(testing::modeOf(folder / files[0]), 0600u);

  trace.clear();
  EXPECT_EQ(outcome(call("voice.record.stop")), "text hello there");
  // The transcribing state lasts until the chat has the message.
  EXPECT_EQ(trace, (Trace{"flag off", "recording off", "transcribing on", "system en-US", "sendChat hello there pet",
                          "transcribing off"}));
  EXPECT_FALSE(devices.isRecording());
  EXPECT_FALSE(devices.isTranscribing());
  EXPECT_TRUE(voiceFiles().empty()) << "the recording and its text file are deleted";
  EXPECT_EQ(audio.recorders.back()->stops, 1);
  EXPECT_EQ(audio.recorders.back()->finishes, 1);

  // The workbench's road names its surface.
  trace.clear();
  call("voice.record.start", {{"surfaceRole", "workspace"}});
  call("voice.record.stop");
  EXPECT_NE(std::find(trace.begin(), trace.end(), "sendChat hello there workspace"), trace.end());
}

TEST_F(PushToTalk, FailedStartsLeaveNothingBehind) {
  const struct {
    const char* name;
    std::string role;
    std::string microphone;
    bool profileReady;
    std::string creationError;
    bool starts;
    std::string message;
  } cases[] = {
      {"unknown role", "desk", "granted", true, "", true, "chat-surface-unavailable"},
      {"denied", "pet", "denied", true, "", true, "Voice input requires microphone permission."},
      {"restricted", "pet", "restricted", true, "", true, "Voice input requires microphone permission."},
      {"no profile", "pet", "granted", false, "", true, "engine-profile-not-ready"},
      {"server refuses", "pet", "granted", true, "Connection refused", true, "Connection refused"},
      {"stream fails", "workspace", "granted", true, "", false, "Microphone recording could not start."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& devices = host();
    trace.clear();
    permissions.states["microphone"] = c.microphone;
    profileReady = c.profileReady;
    audio.creationError = c.creationError;
    audio.starts = c.starts;
    EXPECT_EQ(outcome(call("voice.record.start", {{"surfaceRole", c.role}})), c.message);
    EXPECT_FALSE(devices.isRecording());
    EXPECT_TRUE(voiceFiles().empty());
    // Only the dispatch's report: no flag, no recording callback.
    EXPECT_EQ(trace.back(), "voiceFailure");
    for (const std::string& entry : trace) EXPECT_NE(entry.substr(0, 4), "flag");
  }
}

TEST_F(PushToTalk, ReleaseBeforeThePromptIsAnsweredEndsTheWaitingStart) {
  auto& devices = host();
  permissions.states["microphone"] = "not-determined";
  permissions.holdRequests = true;
  auto start = call("voice.record.start");
  ASSERT_EQ(permissions.heldRequests(), 1u);
  EXPECT_EQ(outcome(call("voice.record.stop")), "null");
  permissions.answer("granted");
  executor.runUntilIdle();
  EXPECT_EQ(outcome(start), "cancelled");
  EXPECT_FALSE(devices.isRecording());
  EXPECT_TRUE(audio.recorders.empty());
  EXPECT_EQ(logged.back(), "device.failed voice.record.start");
}

TEST_F(PushToTalk, OfTwoStartsWhileThePromptIsOpenTheSecondRecords) {
  auto& devices = host();
  permissions.states["microphone"] = "not-determined";
  permissions.holdRequests = true;
  auto first = call("voice.record.start");
  auto second = call("voice.record.start");
  permissions.answer("granted");
  executor.runUntilIdle();
  EXPECT_EQ(outcome(first), "cancelled");
  EXPECT_EQ(outcome(second), "true");
  EXPECT_TRUE(devices.isRecording());
  EXPECT_EQ(audio.recorders.size(), 1u);

  // A refusal of the prompt fails like a denial.
  call("voice.record.cancel");
  permissions.states["microphone"] = "not-determined";
  auto refused = call("voice.record.start");
  permissions.answer("denied");
  executor.runUntilIdle();
  EXPECT_EQ(outcome(refused), "Voice input requires microphone permission.");
}

TEST_F(PushToTalk, StartsAndStopsThatOverlapARunningCycleChangeNothing) {
  auto& devices = host();
  call("voice.record.start");
  EXPECT_EQ(outcome(call("voice.record.start")), "true");
  EXPECT_EQ(audio.recorders.size(), 1u);

  holdTranscription = true;
  auto stop = call("voice.record.stop");
  ASSERT_TRUE(devices.isTranscribing());
  trace.clear();
  EXPECT_EQ(outcome(call("voice.record.start")), "true");
  EXPECT_EQ(outcome(call("voice.record.stop")), "null");
  EXPECT_EQ(audio.recorders.size(), 1u);
  EXPECT_TRUE(trace.empty());

  held->finish(std::string("still here"));
  executor.runUntilIdle();
  EXPECT_EQ(outcome(stop), "text still here");
  EXPECT_EQ(trace, (Trace{"sendChat still here pet", "transcribing off"}));
}

TEST_F(PushToTalk, TheTimeLimitAndABrokenStreamStopLikeARelease) {
  auto& devices = host();
  call("voice.record.start");
  executor.advance(119s);
  EXPECT_TRUE(devices.isRecording());
  executor.advance(1s);
  EXPECT_FALSE(devices.isRecording());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "sendChat hello there pet"), trace.end());
  EXPECT_EQ(logged.back(), "device.completed voice.record.stop");
  EXPECT_TRUE(voiceFiles().empty());

  // The recorder's own end takes the same road; a stop the host made has
  // let go of its recorder, so a late report does nothing.
  trace.clear();
  call("voice.record.start");
  audio.recorders.back()->end();
  executor.runUntilIdle();
  EXPECT_FALSE(devices.isRecording());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "sendChat hello there pet"), trace.end());

  call("voice.record.start");
  platform::FakeAudioInput::Recorder* stopped = audio.recorders.back();
  call("voice.record.stop");
  trace.clear();
  stopped->end();
  executor.advance(200s);
  EXPECT_TRUE(trace.empty());
}

TEST_F(PushToTalk, TranscriptionFailuresDeleteTheFilesAndReturnToIdle) {
  const struct {
    const char* name;
    std::string transcript;
    std::string error;
    std::optional<std::filesystem::path> guardian;
    std::string localWhisper;
    std::string message;
  } cases[] = {
      {"spaces only", " \n\t \n", "", "/g", "", "No speech was recognized. Try again."},
      {"transcriber fails", "x", "on_device_transcription_unavailable", "/g", "",
       "on_device_transcription_unavailable"},
      {"whisper without guardian", "x", "", std::nullopt, "/usr/local/bin/whisper", "transcription_helper_unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& devices = host();
    transcript = c.transcript;
    transcriptionError = c.error;
    guardian = c.guardian;
    settings = JSONValue::object({{"localWhisperBinaryPath", c.localWhisper}});
    call("voice.record.start");
    trace.clear();
    EXPECT_EQ(outcome(call("voice.record.stop")), c.message);
    EXPECT_TRUE(voiceFiles().empty());
    EXPECT_FALSE(devices.isTranscribing());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "transcribing off"), 1);
    EXPECT_EQ(trace.back(), "voiceFailure");
    // The next press records again.
    EXPECT_EQ(outcome(call("voice.record.start")), "true");
    EXPECT_TRUE(devices.isRecording());
  }
}

TEST_F(PushToTalk, ACancelDuringTheTranscriptionEndsTheStopAndSendsNothing) {
  auto& devices = host();
  call("voice.record.start");
  holdTranscription = true;
  auto stop = call("voice.record.stop");
  trace.clear();
  auto cancel = call("voice.record.cancel");
  // The cancel answers once the transcription has ended.
  EXPECT_EQ(outcome(cancel), "true");
  EXPECT_EQ(outcome(stop), "cancelled");
  EXPECT_EQ(trace, (Trace{"flag off", "recording off", "transcribing off"}));
  EXPECT_FALSE(devices.isTranscribing());
  EXPECT_TRUE(voiceFiles().empty());

  // A cancel while recording deletes the recording at once.
  call("voice.record.start");
  ASSERT_EQ(voiceFiles().size(), 1u);
  EXPECT_EQ(outcome(call("voice.record.cancel")), "true");
  EXPECT_FALSE(devices.isRecording());
  EXPECT_TRUE(voiceFiles().empty());
  EXPECT_EQ(audio.recorders.back()->stops, 1);
}

TEST_F(PushToTalk, StoppingTheHostEndsTheRecordingAndItsFile) {
  auto& devices = host();
  call("voice.record.start");
  devices.stop();
  EXPECT_FALSE(devices.isRecording());
  EXPECT_TRUE(voiceFiles().empty());
  EXPECT_EQ(outcome(call("voice.record.start")), "cancelled");
}

TEST_F(PushToTalk, AChatThatRefusesTheTextKeepsItInTheDraft) {
  host();
  chatTakes = false;
  call("voice.record.start", {{"surfaceRole", "workspace"}});
  trace.clear();
  EXPECT_EQ(outcome(call("voice.record.stop")), "text hello there");
  EXPECT_EQ(trace, (Trace{"flag off", "recording off", "transcribing on", "system en-US",
                          "sendChat hello there workspace", "draft hello there workspace", "transcribing off"}));
}

// A chat entry that fails outright must not leave the finished
// transcription behind: every later press would be taken for one made
// while transcribing and turned away.
TEST_F(PushToTalk, AFailingChatEntryStillReturnsTheCycleToIdle) {
  auto& devices = host();
  chatError = "backend_unreachable";
  call("voice.record.start");
  EXPECT_EQ(outcome(call("voice.record.stop")), "backend_unreachable");
  EXPECT_FALSE(devices.isTranscribing());
  EXPECT_TRUE(voiceFiles().empty());
  EXPECT_EQ(trace.back(), "voiceFailure");
  EXPECT_EQ(outcome(call("voice.record.start")), "true");
  EXPECT_TRUE(devices.isRecording());
}

TEST_F(PushToTalk, TheTranscriberFollowsTheWhisperPathAndTheBundledHelper) {
  const struct {
    std::optional<std::string> localWhisper;
    bool bundled;
    const char* transcriber;
  } cases[] = {
      {std::nullopt, false, "system en-US"},
      {"", false, "system en-US"},
      {"/usr/local/bin/whisper", false, "whisper /opt/kelwick/guardian"},
      {std::nullopt, true, "whisper /opt/kelwick/guardian"},
  };
  for (const auto& c : cases) {
    host();
    settings = c.localWhisper ? JSONValue::object({{"localWhisperBinaryPath", *c.localWhisper}})
                              : JSONValue(JSONValue::Object{});
    if (c.bundled) helper = NativeHelperCommand{"/opt/kelwick/whisper-helper", {}, {}};
    call("voice.record.start");
    trace.clear();
    call("voice.record.stop");
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[3], c.transcriber) << c.localWhisper.value_or("(absent)") << " bundled " << c.bundled;
  }
}

// --- The key ---

JSONValue hotkeySettings(bool enabled, const char* name = nullptr) {
  JSONValue::Object object{{"voiceHotkeyEnabled", enabled}};
  if (name) object["voiceHotkey"] = name;
  return JSONValue(std::move(object));
}

TEST_F(PushToTalk, HotkeyNamesWatchTheirKeyCodes) {
  const struct {
    const char* name;
    int code;
  } cases[] = {{"right-cmd", 54},
               {"left-cmd", 55},
               {"right-option", 61},
               {"left-option", 58},
               {"right-control", 62},
               {"left-control", 59},
               {"right-shift", 60},
               {"left-shift", 56},
               {"caps-lock", 57},
               {"fn", 61},
               {"", 61}};
  for (const auto& c : cases) EXPECT_EQ(NativeDevices::hotkeyCode(c.name), c.code) << c.name;
}

TEST_F(PushToTalk, TheHeldKeyRecordsAndItsReleaseStops) {
  auto& devices = host();
  devices.configureHotkey(hotkeySettings(true));
  keys.press(56);  // left shift while right option is watched
  executor.runUntilIdle();
  EXPECT_FALSE(devices.isRecording());

  keys.press(61);
  executor.runUntilIdle();
  EXPECT_TRUE(devices.isRecording());
  keys.send(61);  // the same state again: ignored
  executor.runUntilIdle();
  EXPECT_EQ(audio.recorders.size(), 1u);
  keys.release(61);
  executor.runUntilIdle();
  EXPECT_FALSE(devices.isRecording());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "sendChat hello there pet"), trace.end());
  EXPECT_EQ(logged,
            (std::vector<std::string>{"device.started voice.record.start", "device.completed voice.record.start",
                                      "device.started voice.record.stop", "device.completed voice.record.stop"}));

  // A failed start is shown under the key's stage, and the next press tries
  // again.
  trace.clear();
  audio.starts = false;
  keys.press(61);
  executor.runUntilIdle();
  EXPECT_EQ(trace.back(), "error configure_hotkey Microphone recording could not start.");
  keys.release(61);
  executor.runUntilIdle();
  audio.starts = true;
  keys.press(61);
  executor.runUntilIdle();
  EXPECT_TRUE(devices.isRecording());
}

TEST_F(PushToTalk, ConfiguringTheKeyInstallsRemovesOrKeepsTheMonitors) {
  auto& devices = host();
  devices.configureHotkey(hotkeySettings(true, "caps-lock"));
  EXPECT_EQ(keys.globals.size(), 1u);
  EXPECT_EQ(keys.locals.size(), 1u);
  const auto added = keys.added;
  devices.configureHotkey(hotkeySettings(true, "caps-lock"));
  EXPECT_EQ(keys.added, added) << "the same settings keep the monitors";

  // Another key while the old one is held cancels the recording.
  keys.press(57);
  executor.runUntilIdle();
  ASSERT_TRUE(devices.isRecording());
  trace.clear();
  devices.configureHotkey(hotkeySettings(true, "left-control"));
  EXPECT_FALSE(devices.isRecording());
  EXPECT_EQ(trace, (Trace{"flag off", "recording off", "transcribing off"}));
  EXPECT_TRUE(voiceFiles().empty());
  keys.release(57);
  keys.press(59);
  executor.runUntilIdle();
  EXPECT_TRUE(devices.isRecording());
  keys.release(59);
  executor.runUntilIdle();

  devices.configureHotkey(hotkeySettings(false, "left-control"));
  EXPECT_TRUE(keys.globals.empty());
  EXPECT_TRUE(keys.locals.empty());

  // Without trust only this program's own keys are watched; trust and a
  // new apply add the global watch.
  keys.isTrusted = false;
  devices.configureHotkey(hotkeySettings(true));
  EXPECT_TRUE(keys.globals.empty());
  EXPECT_EQ(keys.locals.size(), 1u);
  keys.isTrusted = true;
  devices.configureHotkey(hotkeySettings(true));
  EXPECT_EQ(keys.globals.size(), 1u);

  devices.stop();
  EXPECT_TRUE(keys.globals.empty());
  EXPECT_TRUE(keys.locals.empty());
}

TEST_F(PushToTalk, AnEditionWithoutTheKeyInstallsNothing) {
  auto& devices = host(false);
  devices.configureHotkey(hotkeySettings(true));
  EXPECT_EQ(keys.added, 0u);
  // Any other type than true counts as off.
  auto& other = host();
  other.configureHotkey(JSONValue::object({{"voiceHotkeyEnabled", "true"}}));
  EXPECT_EQ(keys.added, 0u);
}

}  // namespace
}  // namespace kw
