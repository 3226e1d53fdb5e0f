// The speakers through a private PulseAudio daemon of the test's own with a
// null sink, whose monitor a recorder listens to: what the output plays is
// what reaches the sink. Sound plays in real time, so these tests wait for
// it with a deadline.
#include "platform/linux/PulseAudioOutput.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/guardian/ChildProcess.h"
#include "tests/support/files/TemporaryFolder.h"

extern char** environ;

namespace kw {

namespace {

using namespace std::chrono_literals;

pid_t start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& output = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? pid : -1;
}

bool until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

platform::PcmAudio tone(double seconds) {
  platform::PcmAudio audio;
  audio.sampleRate = 16000;
  audio.samples.resize(static_cast<std::size_t>(seconds * audio.sampleRate));
  for (std::size_t i = 0; i < audio.samples.size(); ++i) {
    audio.samples[i] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 16000));
  }
  return audio;
}

class PrivatePulse : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = folder.path().string();
    socket = dir + "/native";
    const std::vector<std::string> environment = {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir,
                                                  "PATH=/usr/bin:/bin"};
    daemon = start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                    "--use-pid-file=no", "-L", "module-null-sink sink_name=kwnull rate=16000 channels=1", "-L",
                    "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
                   environment);
    ASSERT_GT(daemon, 0) << "pulseaudio did not start";
    ASSERT_TRUE(until(
        [&] {
          const pid_t probe = start({"pactl", "--server=unix:" + socket, "info"}, environment);
          return kwtest::waitForExit(probe, 5000) == 0;
        },
        15s))
        << "pulseaudio did not answer";
    previousServer = getenv("PULSE_SERVER") ? std::optional<std::string>(getenv("PULSE_SERVER")) : std::nullopt;
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  }

  void TearDown() override {
    if (recorder > 0) stopRecording();
    if (daemon > 0) {
      kill(daemon, SIGTERM);
      if (!kwtest::waitForExit(daemon, 5000)) {
        kill(daemon, SIGKILL);
        kwtest::waitForExit(daemon, 5000);
      }
    }
    if (previousServer) {
      setenv("PULSE_SERVER", previousServer->c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
  }

  void startRecording() {
    recorder = start({"parec", "--server=unix:" + socket, "-d", "kwnull.monitor", "--raw", "--format=s16le",
                      "--rate=16000", "--channels=1", "--latency-msec=20"},
                     {"HOME=" + folder.path().string(), "PATH=/usr/bin:/bin"}, (folder / "recorded.raw").string());
    ASSERT_GT(recorder, 0);
    // The monitor stream exists once the recorder appears among the
    // server's clients' streams.
    ASSERT_TRUE(until(
        [&] {
          const std::string listing = (folder / "outputs.txt").string();
          const pid_t probe = start({"pactl", "--server=unix:" + socket, "list", "short", "source-outputs"},
                                    {"PATH=/usr/bin:/bin"}, listing);
          kwtest::waitForExit(probe, 5000);
          std::ifstream in(listing);
          return in.peek() != std::ifstream::traits_type::eof();
        },
        10s));
  }

  // The recorded sound's RMS (0 to 1).
  double stopRecording() {
    kill(recorder, SIGTERM);
    kwtest::waitForExit(recorder, 5000);
    recorder = -1;
    std::ifstream in(folder / "recorded.raw", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t count = bytes.size() / 2;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::int16_t s;
      std::memcpy(&s, bytes.data() + 2 * i, 2);
      sum += (s / 32768.0) * (s / 32768.0);
    }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
  }

  kw::testing::TemporaryFolder folder;
  std::string socket;
  pid_t daemon = -1;
  pid_t recorder = -1;
  std::optional<std::string> previousServer;
};

TEST_F(PrivatePulse, PlaysEverySampleToTheSinkAndCountsThemAsTheyAreConsumed) {
  startRecording();
  platform::PulseAudioOutput output;
  auto audio = std::make_shared<platform::PcmAudio>(tone(0.6));
  auto playback = output.play(audio, 1.0f);
  std::vector<std::size_t> counts;
  ASSERT_TRUE(until(
      [&] {
        counts.push_back(playback->samplesPlayed());
        return playback->finished();
      },
      5s));
  EXPECT_FALSE(playback->failed());
  EXPECT_EQ(playback->samplesPlayed(), audio->samples.size());
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  // The count moved through the sound rather than jumping to its end.
  EXPECT_GT(std::count_if(counts.begin(), counts.end(),
                          [&](std::size_t c) { return c > 0 && c < audio->samples.size(); }),
            5);
  // The tone's RMS is 0.26; the recording holds silence around it.
  EXPECT_GT(stopRecording(), 0.05);
}

TEST_F(PrivatePulse, VolumeScalesTheSoundAndStopEndsItEarly) {
  startRecording();
  platform::PulseAudioOutput output;
  auto audio = std::make_shared<platform::PcmAudio>(tone(3.0));
  auto playback = output.play(audio, 0.0f);
  ASSERT_TRUE(until([&] { return playback->samplesPlayed() > 1600; }, 5s));
  playback->stop();
  EXPECT_TRUE(playback->finished());
  EXPECT_LT(playback->samplesPlayed(), audio->samples.size() / 2);
  EXPECT_LT(stopRecording(), 0.001);
}

TEST(PulseAudioOutput, ANoServerPlaybackFailsWithoutBlockingThePlayer) {
  const char* previous = getenv("PULSE_SERVER");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  setenv("PULSE_SERVER", "unix:/nonexistent/kelwick-test/native", 1);
  platform::PulseAudioOutput output;
  auto playback = output.play(std::make_shared<platform::PcmAudio>(tone(0.2)), 1.0f);
  EXPECT_TRUE(until([&] { return playback->finished(); }, 10s));
  EXPECT_TRUE(playback->failed());
  EXPECT_EQ(playback->samplesPlayed(), 0u);
  if (saved) {
    setenv("PULSE_SERVER", saved->c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }
}

}  // namespace

}  // namespace kw
