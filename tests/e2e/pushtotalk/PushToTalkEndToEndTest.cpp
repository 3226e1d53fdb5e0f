// Push-to-talk in the running program on a display of the test's own: the
// right Alt key held for two seconds records the private PulseAudio
// daemon's tone, a stand-in for the whisper program "hears" a sentence,
// and the sentence reaches the fake backend as a chat turn.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/features/voice/PrivatePulse.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;
using kw::voicetesting::PrivatePulseDaemon;

constexpr const char* kSpoken = "hello from the microphone";

class PushToTalkProgram : public kwtest::KelwickEndToEnd {
 protected:
  // The settings that live on this computer only: the push-to-talk key
  // on, and `extra` members besides.
  void writePreferences(const kw::JSONValue::Object& extra) {
    kw::JSONValue::Object values{{"voiceHotkeyEnabled", true}, {"voiceHotkey", "right-option"}};
    for (const auto& [key, value] : extra) values.insert_or_assign(key, value);
    std::filesystem::create_directories(profile / "native-client");
    kw::testing::writeFile(profile / "native-client" / "preferences.json", kw::writeJSON(kw::JSONValue(values)));
  }

  // The whisper stand-in: writes the sentence beside the recording it is
  // given, as the real program's text output.
  std::filesystem::path whisperScript() {
    const std::filesystem::path script = folder.path() / "whisper";
    kw::testing::writeFile(script,
                           "#!/bin/sh\n"
                           "while [ $# -gt 0 ]; do\n"
                           "  if [ \"$1\" = -f ]; then wav=\"$2\"; fi\n"
                           "  shift\n"
                           "done\n"
                           "printf '%s\\n' '" +
                               std::string(kSpoken) + "' > \"$wav.txt\"\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }

  // Binds the profile, puts a model where whisper looks for one, starts
  // the program on the private sound server and waits for its settings.
  void launch(const kw::JSONValue::Object& extra) {
    std::filesystem::create_directories(folder.path() / "pulse");
    pulse = std::make_unique<PrivatePulseDaemon>(folder.path() / "pulse", PrivatePulseDaemon::Source::tone);
    ASSERT_TRUE(pulse->ready()) << "pulseaudio did not start";
    bound = std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
    bound->withoutDeliveries();
    writePreferences(extra);
    // The bound profile's own folder, where the recordings go too.
    const std::filesystem::path businessFolder = profile / "native-client";
    std::filesystem::create_directories(businessFolder / "whisper-models");
    kw::testing::writeFile(businessFolder / "whisper-models" / "ggml-small.bin", "placeholder model");
    program = start({}, KW_RUNTIME_DIR, {"PULSE_SERVER=" + pulse->server()});
    ASSERT_TRUE(kwtest::waitForLogEvent(debugLog(), "startup.first_frame", 60000).has_value());
  }

  // Holds the right Alt key for two seconds of recording. The program
  // watches the key once it has applied the settings it reads after
  // connecting; until then a press starts nothing, and the press is
  // repeated.
  void holdKey() {
    bool started = false;
    for (int attempt = 0; attempt < 20 && !started; ++attempt) {
      ASSERT_TRUE(xdotool({"keydown", "Alt_R"}));
      started = logged("device.started", "voice.record.start", 3000).has_value();
      if (!started) {
        ASSERT_TRUE(xdotool({"keyup", "Alt_R"}));
      }
    }
    ASSERT_TRUE(started) << "the key never started a recording; the log:\n"
                         << kw::testing::readFile(debugLog()).substr(0, 20000);
    // Sound for the recording: the time is the user's, not the program's.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(xdotool({"keyup", "Alt_R"}));
  }

  std::optional<kw::JSONValue> logged(const std::string& event, const std::string& stage, int timeoutMs) {
    return kwtest::waitForLogEntry(
        debugLog(),
        [&](const kw::JSONValue& entry) {
          return entry.text("event", "") == event && entry.text("stage", "") == stage;
        },
        timeoutMs);
  }

  std::vector<std::string> recordingFiles() const {
    std::vector<std::string> found;
    for (const std::string& name : profileFiles()) {
      if (name.starts_with("voice-") || name.ends_with(".txt")) found.push_back(name);
    }
    return found;
  }

  std::filesystem::path debugLog() const { return profile / "logs" / "debug.log"; }

  std::unique_ptr<PrivatePulseDaemon> pulse;
  std::unique_ptr<kwtest::BoundProfile> bound;
  std::unique_ptr<kwtest::ProgramRun> program;
};

TEST_F(PushToTalkProgram, TheHeldKeySendsWhatWhisperHeardAndLeavesNoRecording) {
  ASSERT_NO_FATAL_FAILURE(launch({{"localWhisperBinaryPath", whisperScript().string()}}));
  ASSERT_NO_FATAL_FAILURE(holdKey());
  ASSERT_TRUE(logged("device.completed", "voice.record.stop", 60000).has_value())
      << "the stop did not complete; the log:\n"
      << kw::testing::readFile(debugLog()).substr(0, 20000);
  EXPECT_TRUE(logged("device.completed", "voice.record.start", 0).has_value());
  EXPECT_TRUE(logged("device.started", "voice.record.stop", 0).has_value());

  int turns = 0;
  for (const kw::fake::FakeRequest& request : bound->backend().requests()) {
    if (request.method == "POST" && request.route == "v1/chat/jobs" &&
        request.body.find(kSpoken) != std::string::npos) {
      ++turns;
    }
  }
  EXPECT_EQ(turns, 1);
  EXPECT_TRUE(recordingFiles().empty()) << recordingFiles().front();
}

TEST_F(PushToTalkProgram, WithoutWhisperTheSystemRecognizerFailsAndTheRecordingGoes) {
  ASSERT_NO_FATAL_FAILURE(launch({}));
  ASSERT_NO_FATAL_FAILURE(holdKey());
  ASSERT_TRUE(logged("device.failed", "voice.record.stop", 60000).has_value());
  const std::optional<kw::JSONValue> shown = kwtest::waitForLogEntry(
      debugLog(),
      [](const kw::JSONValue& entry) {
        return entry.text("event", "") == "client.ui.failed" &&
               entry.text("code", "") == "on_device_transcription_unavailable";
      },
      20000);
  EXPECT_TRUE(shown.has_value()) << "the store showed no transcription failure";
  EXPECT_TRUE(recordingFiles().empty()) << recordingFiles().front();
}

}  // namespace
