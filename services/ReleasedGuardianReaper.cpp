#include "services/ReleasedGuardianReaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kw {

namespace {

struct Reaper {
  std::mutex mutex;
  std::vector<pid_t> pending;
  bool running = false;

  void run() {
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(mutex);
        std::erase_if(pending, [](pid_t pid) {
          const pid_t done = waitpid(pid, nullptr, WNOHANG);
          return done == pid || (done < 0 && errno == ECHILD);
        });
        if (pending.empty()) {
          running = false;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
};

// Never destroyed: the detached thread may still use it while the program
// exits.
Reaper& reaper() {
  static Reaper* shared = new Reaper;
  return *shared;
}

}  // namespace

void reapWhenExited(pid_t guardian) {
  Reaper& shared = reaper();
  std::lock_guard<std::mutex> guard(shared.mutex);
  shared.pending.push_back(guardian);
  if (!shared.running) {
    try {
      std::thread([&shared] { shared.run(); }).detach();
      shared.running = true;
    } catch (const std::system_error&) {
      // No thread now: the pid stays pending and the next hand-over retries.
    }
  }
}

}  // namespace kw
