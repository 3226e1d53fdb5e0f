#pragma once

#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kwtest {

// Reads one line (without its line feed) from `fd`, waiting at most
// `timeoutMs` for it; none on end of file or time-out.
std::optional<std::string> readLine(int fd, int timeoutMs = 5000);

// Polls a child of this process until it has exited, for at most
// `timeoutMs`; its decoded status (exit code, or 128 + signal) or none.
std::optional<int> waitForExit(pid_t pid, int timeoutMs);

// True when `pid` no longer runs: absent, or a zombie nobody reaped yet.
bool processGone(pid_t pid);
// Polls processGone for at most `timeoutMs`.
bool waitUntilGone(pid_t pid, int timeoutMs);

// The guardian started directly, with pipes on its descriptors 0 to 2 and a
// lifeline on descriptor 3, unless asked otherwise.
class GuardianRun {
 public:
  struct Options {
    bool lifeline = true;
    // false: the guardian starts with descriptors 0 to 2 closed.
    bool standardStreams = true;
    const sigset_t* signalMask = nullptr;
  };
  GuardianRun(const std::vector<std::string>& arguments, Options options);
  explicit GuardianRun(const std::vector<std::string>& arguments) : GuardianRun(arguments, Options{}) {}
  ~GuardianRun();
  GuardianRun(const GuardianRun&) = delete;
  GuardianRun& operator=(const GuardianRun&) = delete;

  pid_t pid() const { return pid_; }
  int input() const { return input_; }
  int output() const { return output_; }
  int lifeline() const { return lifeline_; }
  void closeLifeline();
  std::optional<int> waitForExit(int timeoutMs = 5000);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int lifeline_ = -1;
  bool reaped_ = false;
};

// Paths of the programs under test, set by the build.
const char* guardianPath();
const char* probePath();

}  // namespace kwtest
