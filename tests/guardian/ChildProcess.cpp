#include "tests/guardian/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kwtest {

namespace {

using Clock = std::chrono::steady_clock;

int decode(int status) { return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status); }

}  // namespace

const char* guardianPath() { return KW_GUARDIAN_PATH; }
const char* probePath() { return KW_HELPER_PROBE_PATH; }

std::optional<std::string> readLine(int fd, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd item{fd, POLLIN, 0};
    const int ready = poll(&item, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char byte;
    const ssize_t got = read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    if (byte == '\n') return line;
    line.push_back(byte);
  }
}

std::optional<int> waitForExit(pid_t pid, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return decode(status);
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool processGone(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = fopen(path, "r");
  if (file == nullptr) return true;
  char buffer[512] = {};
  const size_t got = fread(buffer, 1, sizeof buffer - 1, file);
  fclose(file);
  const std::string text(buffer, got);
  const auto end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() || text[end + 2] == 'Z' || text[end + 2] == 'X';
}

bool waitUntilGone(pid_t pid, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!processGone(pid)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

GuardianRun::GuardianRun(const std::vector<std::string>& arguments, Options options) {
  int in[2], out[2], err[2], life[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  if (options.lifeline && pipe2(life, O_CLOEXEC)) throw std::runtime_error("pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.standardStreams) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  } else {
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
  }
  if (options.lifeline) {
    posix_spawn_file_actions_adddup2(&actions, life[0], 3);
  } else {
    // This process may itself have inherited a descriptor 3.
    posix_spawn_file_actions_addclose(&actions, 3);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.signalMask) {
    posix_spawnattr_setsigmask(&attributes, options.signalMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  }

  std::vector<std::string> all{guardianPath()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& item : all) argv.push_back(item.data());
  argv.push_back(nullptr);
  const int failed = posix_spawn(&pid_, guardianPath(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(err[0]);
  if (options.lifeline) close(life[0]);
  input_ = in[1];
  output_ = out[0];
  lifeline_ = life[1];
  if (failed != 0) throw std::runtime_error("spawn");
}

void GuardianRun::closeLifeline() {
  if (lifeline_ >= 0) close(lifeline_);
  lifeline_ = -1;
}

std::optional<int> GuardianRun::waitForExit(int timeoutMs) {
  auto status = kwtest::waitForExit(pid_, timeoutMs);
  if (status) reaped_ = true;
  return status;
}

GuardianRun::~GuardianRun() {
  closeLifeline();
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  if (!reaped_ && pid_ > 0) {
    // A failed test must not leave its guardian behind.
    if (!kwtest::waitForExit(pid_, 3000)) {
      kill(pid_, SIGKILL);
      kwtest::waitForExit(pid_, 3000);
    }
  }
}

}  // namespace kwtest
