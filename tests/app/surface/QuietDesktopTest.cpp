// The quiet monitor and the work point against real components: an X
// display of the test's own managed by openbox, a private PulseAudio daemon
// with a null sink, and child processes standing for other programs. Waits
// are on the window manager's property changes and the sound server's
// events, never on the clock.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "app/surface/NativePetSurroundings.h"
#include "app/surface/NativeQuietMonitor.h"
#include "platform/linux/PulseSourceUse.h"
#include "platform/linux/VideoNodeUse.h"
#include "platform/linux/X11WindowSource.h"
#include "support/async/ManualExecutor.h"
#include "support/async/SerialQueue.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/TestWindow.h"
#include "tests/ui/pet/XServer.h"

namespace kw {

namespace {

using Reasons = std::set<std::string>;
using kw::platform::WindowEntry;

constexpr int waitMs = 20000;

struct SampleStore final : NativeQuietSignalSink {
  kw::JSONValue document = kw::JSONValue::object({});
  Reasons last;
  const kw::JSONValue& settings() const override { return document; }
  void updateQuietSignals(const Reasons& reasons) override { last = reasons; }
};

std::int32_t ownPID() { return static_cast<std::int32_t>(::getpid()); }

std::vector<std::string> probe(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{KW_DESKTOP_PROBE_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

class QuietDesktop : public ::testing::Test {
 protected:
  // The window list, for a failure message.
  std::string listed() {
    std::string text;
    for (const WindowEntry& w : source.windows()) {
      text += "pid " + std::to_string(w.ownerPID.value_or(-1)) + " layer " + std::to_string(w.layer) + " at " +
              std::to_string(w.bounds.x) + "," + std::to_string(w.bounds.y) + " size " +
              std::to_string(w.bounds.width) + "x" + std::to_string(w.bounds.height) + "\n";
    }
    return text;
  }
  // Whether the window list holds a window of `pid` that covers the screen.
  bool listsFullScreenWindowOf(std::int32_t pid) {
    const std::vector<WindowEntry> windows = source.windows();
    return std::any_of(windows.begin(), windows.end(), [pid](const WindowEntry& w) {
      return w.ownerPID == pid && w.bounds == kw::platform::ScreenRect{0, 0, 1280, 800};
    });
  }
  bool listsWindowOf(std::int32_t pid) {
    const std::vector<WindowEntry> windows = source.windows();
    return std::any_of(windows.begin(), windows.end(), [pid](const WindowEntry& w) { return w.ownerPID == pid; });
  }

  kwtest::XServer server;
  kw::platform::X11WindowSource source{server.display()};
  kw::ManualExecutor mainExecutor;
  SampleStore store;
};

TEST_F(QuietDesktop, FullScreenWindowOfAnotherProgramOnly) {
  ASSERT_TRUE(source.connected());
  NativeQuietMonitor monitor({store, [] { return false; }, source, ownPID(), mainExecutor, nullptr, nullptr});
  monitor.start();
  EXPECT_EQ(store.last, Reasons{});

  kwtest::TestWindow own(server.display(), {.fullscreen = true});
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return listsFullScreenWindowOf(ownPID()); }, waitMs)) << listed();
  monitor.poll();
  EXPECT_EQ(store.last, Reasons{}) << "this program's own full-screen window";

  auto other = std::make_unique<kwtest::ProgramRun>(probe({"window", "--fullscreen", "0", "0", "640", "480"}),
                                                    server.environment());
  ASSERT_EQ(other->line(waitMs), "ready");
  const auto otherPID = static_cast<std::int32_t>(other->pid());
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return listsFullScreenWindowOf(otherPID); }, waitMs)) << listed();
  monitor.poll();
  EXPECT_EQ(store.last, Reasons{"fullscreen"});

  other.reset();
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return !listsWindowOf(otherPID); }, waitMs));
  monitor.poll();
  EXPECT_EQ(store.last, Reasons{}) << "the other program has ended";
}

TEST_F(QuietDesktop, WorkPointIsTheCentreOfAnotherProgramsActiveWindowFlipped) {
  kwtest::ProgramRun other(probe({"window", "200", "100", "400", "300"}), server.environment());
  ASSERT_EQ(other.line(waitMs), "ready");
  const auto otherPID = static_cast<std::int32_t>(other.pid());
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return source.frontmostPID() == otherPID; }, waitMs));

  const std::vector<WindowEntry> windows = source.windows();
  ASSERT_FALSE(windows.empty());
  const kw::platform::ScreenRect bounds = windows.front().bounds;
  EXPECT_EQ(bounds.width, 400);
  EXPECT_EQ(bounds.height, 300);
  // openbox may move the window by its frame; the centre follows wherever
  // the window lies, flipped at the bottom of the 800-point screen.
  const std::optional<NativePoint> point = NativePetSurroundings::workPoint(source, ownPID(), 800);
  ASSERT_TRUE(point);
  EXPECT_EQ(*point, (NativePoint{bounds.x + 200, 800 - (bounds.y + 150)}));

  // With a window of this program in front there is no work point.
  kwtest::TestWindow own(server.display(), {});
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return source.frontmostPID() == ownPID(); }, waitMs));
  EXPECT_EQ(NativePetSurroundings::workPoint(source, ownPID(), 800), std::nullopt);
}

// A sound server of the test's own: a null sink whose monitor is the
// default source, reached through a socket in a private folder.
class PrivateSoundServer {
 public:
  PrivateSoundServer()
      : address_("unix:" + (folder_ / "native").string()),
        daemon_({"sh", "-c",
                 "exec pulseaudio --daemonize=no -n --exit-idle-time=-1 --disable-shm=yes "
                 "--log-target=stderr --log-level=info \"--load=module-null-sink sink_name=kwnull\" "
                 "\"--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                     (folder_ / "native").string() + "\" 2>&1"},
                environment()) {
    for (;;) {
      const std::optional<std::string> line = daemon_.line(waitMs);
      if (!line) throw std::runtime_error("pulseaudio did not start");
      if (line->find("Daemon startup complete") != std::string::npos) break;
    }
  }

  const std::string& address() const { return address_; }
  std::vector<std::string> environment() const {
    return {"HOME=" + folder_.path().string(), "XDG_RUNTIME_DIR=" + folder_.path().string(),
            "PULSE_RUNTIME_PATH=" + folder_.path().string(), "PULSE_SERVER=" + address_, "DISPLAY="};
  }

 private:
  kw::testing::TemporaryFolder folder_;
  std::string address_;
  kwtest::ProgramRun daemon_;
};

// A monitor without a desktop whose probes run on a real queue of their
// own, with the given devices for the microphone and the camera.
struct ProbedMonitor {
  ProbedMonitor(std::function<bool()> isRecording, std::shared_ptr<kw::platform::DeviceUse> microphone,
                std::shared_ptr<kw::platform::DeviceUse> camera)
      : monitor({store, std::move(isRecording), noDesktop, ownPID(), mainExecutor,
                 microphone ? std::make_unique<NativeInUseProbe>(probes, microphone) : nullptr,
                 camera ? std::make_unique<NativeInUseProbe>(probes, camera) : nullptr}) {}

  // Two samples with the probes' work between them: the second sees their
  // answers. A check the last sample queued may still be running; it looked
  // before the change under test, so it ends first.
  Reasons sampleTwice() {
    probes.drain();
    monitor.poll();
    probes.drain();
    monitor.poll();
    return store.last;
  }

  kw::SerialQueue probes{"kelwick.quiet.test"};
  kw::ManualExecutor mainExecutor;
  kw::platform::X11WindowSource noDesktop{":9999"};
  SampleStore store;
  NativeQuietMonitor monitor;
};

TEST(QuietSound, RecordingFromTheDefaultSourceIsTheMicrophoneInUse) {
  PrivateSoundServer sound;
  bool recording = false;
  ProbedMonitor probed([&] { return recording; }, std::make_shared<kw::platform::PulseSourceUse>(sound.address()),
                       nullptr);
  NativeQuietMonitor& monitor = probed.monitor;
  const auto sampleTwice = [&] { return probed.sampleTwice(); };
  monitor.start();
  EXPECT_EQ(sampleTwice(), Reasons{});

  // The server's events tell when a stream comes or goes (a line each, so
  // unbuffered). A client of our own that comes and goes shows when the
  // subscription stands; until then its events may pass unseen.
  kwtest::ProgramRun events({"stdbuf", "-oL", "pactl", "subscribe"}, sound.environment());
  do {
    kw::platform::PulseSourceUse(sound.address()).inUse();
  } while (!events.line(500));

  auto recorder = std::make_unique<kwtest::ProgramRun>(std::vector<std::string>{"sh", "-c", "exec parec > /dev/null"},
                                                       sound.environment());
  while (sampleTwice() != Reasons{"microphone"}) ASSERT_TRUE(events.line(waitMs)) << "no more events";

  recording = true;
  EXPECT_EQ(sampleTwice(), Reasons{}) << "this program's own recording";
  recording = false;

  recorder.reset();
  while (sampleTwice() != Reasons{}) ASSERT_TRUE(events.line(waitMs)) << "no more events";
  monitor.stop();
}

TEST(QuietSound, NoServerIsNoMicrophone) {
  kw::testing::TemporaryFolder folder;
  kw::platform::PulseSourceUse nobody("unix:" + (folder / "native").string());
  EXPECT_FALSE(nobody.inUse());
  EXPECT_FALSE(nobody.inUse()) << "and again, after a failed connection";
}

TEST(QuietCamera, AnotherProcessHoldingAVideoNodeIsTheCameraWithinTwoSamples) {
  kw::testing::TemporaryFolder devices;
  kw::testing::writeFile(devices / "video0", "");
  kw::testing::writeFile(devices / "audio0", "");
  ProbedMonitor probed([] { return false; }, nullptr,
                       std::make_shared<kw::platform::VideoNodeUse>(kw::platform::VideoNodeUse::Roots{devices.path()}));
  NativeQuietMonitor& monitor = probed.monitor;
  const auto sampleTwice = [&] { return probed.sampleTwice(); };
  monitor.start();
  probed.probes.drain();

  // This program holding the node is not another program's use.
  {
    std::ifstream own(devices / "video0");
    EXPECT_EQ(sampleTwice(), Reasons{});
  }
  // Another file of the device folder is no camera.
  {
    kwtest::ProgramRun other(probe({"hold", (devices / "audio0").string()}));
    ASSERT_EQ(other.line(waitMs), "ready");
    EXPECT_EQ(sampleTwice(), Reasons{});
  }
  {
    kwtest::ProgramRun other(probe({"hold", (devices / "video0").string()}));
    ASSERT_EQ(other.line(waitMs), "ready");
    EXPECT_EQ(sampleTwice(), Reasons{"camera"});
  }
  EXPECT_EQ(sampleTwice(), Reasons{}) << "the holder has ended";

  monitor.stop();
  EXPECT_EQ(sampleTwice(), Reasons{});
}

}  // namespace

}  // namespace kw
