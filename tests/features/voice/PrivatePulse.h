#pragma once

// A private PulseAudio daemon for tests: a null sink "kwnull" (16 kHz mono)
// and a default source "kwmic", silent or a steady tone, on a socket in a
// folder of the test's own, and a recorder of the sink's monitor. Nothing
// reaches the user's own sound server.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/guardian/ChildProcess.h"

namespace kw::voicetesting {

// Starts `arguments` with exactly `environment`, its standard output into
// `output`; -1 when it could not start.
inline pid_t startProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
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

// Polls `condition` every 10 ms for at most `limit` of real time.
inline bool within(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class PrivatePulseDaemon {
 public:
  // What the default source gives: silence, or a 440 Hz tone that stands
  // for someone speaking into the microphone.
  enum class Source { silent, tone };

  // `folder` holds the socket and the daemon's home; it must exist.
  explicit PrivatePulseDaemon(std::filesystem::path folder, Source source = Source::silent)
      : folder_(std::move(folder)) {
    socket_ = (folder_ / "native").string();
    pid_ = startProgram({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                         "--use-pid-file=no", "-L", "module-null-sink sink_name=kwnull rate=16000 channels=1", "-L",
                         source == Source::tone ? "module-sine-source source_name=kwmic rate=16000 frequency=440"
                                                : "module-null-source source_name=kwmic",
                         "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1"},
                        {"HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + folder_.string(), "PATH=/usr/bin:/bin"});
    // The default source stands for a microphone: silent, nobody records
    // from it, and a program that watches the microphone must not take the
    // recorder of the sink's monitor for one.
    ready_ = pid_ > 0 && within(std::chrono::seconds(15), [&] { return pactl({"info"}, "/dev/null"); }) &&
             pactl({"set-default-source", "kwmic"}, "/dev/null");
  }
  ~PrivatePulseDaemon() {
    stopRecording();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!kwtest::waitForExit(pid_, 5000)) {
        kill(pid_, SIGKILL);
        kwtest::waitForExit(pid_, 5000);
      }
    }
  }
  PrivatePulseDaemon(const PrivatePulseDaemon&) = delete;
  PrivatePulseDaemon& operator=(const PrivatePulseDaemon&) = delete;

  // The daemon answers on its socket.
  bool ready() const { return ready_; }
  // The value of PULSE_SERVER that reaches it.
  std::string server() const { return "unix:" + socket_; }

  // Starts recording the null sink's monitor; true once the recorder's
  // stream exists.
  bool startRecording() {
    recorder_ = startProgram({"parec", "--server=" + server(), "-d", "kwnull.monitor", "--raw", "--format=s16le",
                              "--rate=16000", "--channels=1", "--latency-msec=20"},
                             {"HOME=" + folder_.string(), "PATH=/usr/bin:/bin"}, recording().string());
    if (recorder_ <= 0) return false;
    const std::string listing = (folder_ / "source-outputs.txt").string();
    return within(std::chrono::seconds(10), [&] {
      pactl({"list", "short", "source-outputs"}, listing);
      std::ifstream in(listing);
      return in.peek() != std::ifstream::traits_type::eof();
    });
  }

  // The samples (16 kHz mono) recorded so far; the recording runs on in
  // real time from the moment it started, through silence too.
  std::vector<std::int16_t> recorded() const {
    std::ifstream in(recording(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }
  // How many samples are recorded so far.
  std::size_t recordedCount() const {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(recording(), error);
    return error ? 0 : static_cast<std::size_t>(bytes / 2);
  }

  // The RMS (0 to 1) of the loudest tenth of a second recorded so far.
  double loudestRecorded() const {
    const std::vector<std::int16_t> samples = recorded();
    const std::size_t window = 1600;
    double loudest = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
      loudest = std::max(loudest, rms(samples, start, start + window));
    }
    return loudest;
  }

  // The RMS (0 to 1) of samples [from, to).
  static double rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    to = std::min(to, samples.size());
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
    return std::sqrt(sum / static_cast<double>(to - from));
  }

  // Ends the recorder; the recording stays readable.
  void stopRecording() {
    if (recorder_ <= 0) return;
    kill(recorder_, SIGTERM);
    kwtest::waitForExit(recorder_, 5000);
    recorder_ = -1;
  }

 private:
  std::filesystem::path recording() const { return folder_ / "recorded.raw"; }
  bool pactl(std::vector<std::string> arguments, const std::string& output) const {
    arguments.insert(arguments.begin(), {"pactl", "--server=" + server()});
    const pid_t probe = startProgram(arguments, {"PATH=/usr/bin:/bin"}, output);
    return probe > 0 && kwtest::waitForExit(probe, 5000) == 0;
  }

  std::filesystem::path folder_;
  std::string socket_;
  pid_t pid_ = -1;
  pid_t recorder_ = -1;
  bool ready_ = false;
};

}  // namespace kw::voicetesting
