// The push-to-talk key on a display of the test's own, pressed with
// xdotool through the server; the recording goes into a fake microphone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "features/devicehost/NativeDevices.h"
#include "platform/fake/FakeAudioInput.h"
#include "platform/fake/FakePermissions.h"
#include "platform/linux/X11InputState.h"
#include "platform/linux/X11KeyWatch.h"
#include "support/async/ManualExecutor.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"

namespace kw {
namespace {

// Passes everything to the real watch and counts the monitors that are
// installed now, so a test sees whether an apply kept them.
class CountingKeyWatch final : public platform::KeyWatch {
 public:
  explicit CountingKeyWatch(platform::KeyWatch& inner) : inner_(inner) {}
  Monitor addGlobalMonitor(Handler handler) override { return add(inner_.addGlobalMonitor(std::move(handler))); }
  Monitor addLocalMonitor(Handler handler) override { return add(inner_.addLocalMonitor(std::move(handler))); }
  void removeMonitor(Monitor monitor) override {
    live.erase(std::remove(live.begin(), live.end(), monitor), live.end());
    inner_.removeMonitor(monitor);
  }
  bool keyDown(int keyCode) override { return inner_.keyDown(keyCode); }
  bool trusted() override { return inner_.trusted(); }

  std::vector<Monitor> live;

 private:
  Monitor add(Monitor monitor) {
    if (monitor != 0) live.push_back(monitor);
    return monitor;
  }
  platform::KeyWatch& inner_;
};

class HotkeyX11 : public ::testing::Test {
 protected:
  HotkeyX11()
      : input(server.display()),
        x11Keys(
            input, [this](std::function<void()> work) { executor.post(std::move(work)); }, server.display()),
        keys(x11Keys) {
    permissions.grantedKinds.insert("microphone");
  }

  NativeDevices& host(bool globalHotkey = true) {
    NativeDevicesStore s;
    s.log = [this](std::string_view, std::string_view event, JSONValue::Object fields) {
      logged.push_back(std::string(event) + " " + fields["stage"].text());
    };
    s.requireBusinessProfile = [this] { return folder.path(); };
    s.sendChat = [this](std::string text, std::string) -> Task<bool> {
      sent.push_back(text);
      co_return true;
    };
    NativeDevicesPlatform p;
    p.permissions = &permissions;
    p.audio = &audio;
    p.keys = &keys;
    p.globalHotkey = globalHotkey;
    p.transcribers.system = [](std::filesystem::path, std::string) -> Task<std::string> { co_return "hello"; };
    host_ = std::make_unique<NativeDevices>(executor, executor, std::move(s), std::move(p));
    return *host_;
  }

  void xdotool(const std::string& action, const std::string& key) {
    kwtest::ProgramRun run({"xdotool", action, key}, server.environment());
    ASSERT_EQ(run.wait(10000), 0);
  }

  // Runs what the key events posted until the host records (or not).
  bool recordingBecomes(bool recording) {
    return executor.runUntil([&] { return host_->isRecording() == recording && !host_->isTranscribing(); });
  }

  std::size_t count(const std::string& entry) const { return std::count(logged.begin(), logged.end(), entry); }

  kwtest::XServer server;
  ManualExecutor executor;
  platform::X11InputState input;
  platform::X11KeyWatch x11Keys;
  CountingKeyWatch keys;
  platform::FakePermissions permissions;
  platform::FakeAudioInput audio;
  testing::TemporaryFolder folder;
  std::vector<std::string> logged;
  std::vector<std::string> sent;
  std::unique_ptr<NativeDevices> host_;
};

JSONValue hotkey(bool enabled, const char* name = "right-option") {
  return JSONValue::object({{"voiceHotkeyEnabled", enabled}, {"voiceHotkey", name}});
}

TEST_F(HotkeyX11, RightAltRecordsWhileHeldAndOtherKeysDoNothing) {
  ASSERT_TRUE(input.listening());
  auto& devices = host();
  devices.configureHotkey(hotkey(true));
  ASSERT_EQ(keys.live.size(), 2u) << "the global and the local watch";
  ASSERT_FALSE(x11Keys.keycodes(61).empty()) << "the keymap has a right Alt";

  // Left shift first: were it taken for the watched key, the recording
  // would start before the right Alt's press is seen.
  xdotool("keydown", "Shift_L");
  xdotool("keyup", "Shift_L");
  xdotool("keydown", "Alt_R");
  ASSERT_TRUE(recordingBecomes(true));
  EXPECT_EQ(logged,
            (std::vector<std::string>{"device.started voice.record.start", "device.completed voice.record.start"}));
  EXPECT_TRUE(x11Keys.keyDown(61));

  xdotool("keyup", "Alt_R");
  ASSERT_TRUE(executor.runUntil([&] { return count("device.completed voice.record.stop") == 1; }));
  EXPECT_FALSE(devices.isRecording());
  EXPECT_EQ(sent, (std::vector<std::string>{"hello"}));
  EXPECT_EQ(audio.recorders.size(), 1u);
}

TEST_F(HotkeyX11, ReapplyingKeepsTheWatchAndAnotherKeyCancelsTheHeldOne) {
  auto& devices = host();
  devices.configureHotkey(hotkey(true));
  const std::vector<platform::KeyWatch::Monitor> installed = keys.live;
  devices.configureHotkey(hotkey(true));
  EXPECT_EQ(keys.live, installed);

  xdotool("keydown", "Alt_R");
  ASSERT_TRUE(recordingBecomes(true));
  devices.configureHotkey(hotkey(true, "right-shift"));
  EXPECT_FALSE(devices.isRecording()) << "the held key's recording is cancelled";
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  xdotool("keyup", "Alt_R");

  xdotool("keydown", "Shift_R");
  ASSERT_TRUE(recordingBecomes(true));
  xdotool("keyup", "Shift_R");
  ASSERT_TRUE(executor.runUntil([&] { return count("device.completed voice.record.stop") == 1; }));
  // The cancelled recording was never stopped, so never sent.
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(count("device.started voice.record.stop"), 1u);
}

TEST_F(HotkeyX11, DisabledOrAnEditionWithoutTheKeyInstallsNothing) {
  auto& devices = host();
  devices.configureHotkey(hotkey(true));
  EXPECT_EQ(keys.live.size(), 2u);
  devices.configureHotkey(hotkey(false));
  EXPECT_TRUE(keys.live.empty());

  auto& edition = host(false);
  edition.configureHotkey(hotkey(true));
  EXPECT_TRUE(keys.live.empty());
}

}  // namespace
}  // namespace kw
