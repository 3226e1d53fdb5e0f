#include "services/ReleasedGuardianReaper.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <vector>

#include "services/ProcessExit.h"
#include "support/async/DescriptorWatcher.h"

namespace kw {

namespace {

bool reaped(pid_t pid) {
  const pid_t done = waitpid(pid, nullptr, WNOHANG);
  return done == pid || (done < 0 && errno == ECHILD);
}

// Guardians that could not be watched (no descriptor left at the time):
// tried again at every later hand-over.
struct Unwatched {
  std::mutex mutex;
  std::vector<pid_t> pids;
};

// Never destroyed: handles may be released while the program exits.
Unwatched& unwatched() {
  static Unwatched* shared = new Unwatched;
  return *shared;
}

bool watchExit(pid_t guardian) {
  const int exited = openProcessExit(guardian);
  if (exited < 0) return errno == ESRCH;  // gone already: someone reaped it
  try {
    DescriptorWatcher::shared().watch(exited, false, [guardian, exited] {
      waitpid(guardian, nullptr, WNOHANG);
      close(exited);
    });
    return true;
  } catch (const std::exception&) {
    close(exited);
    return false;
  }
}

}  // namespace

void reapWhenExited(pid_t guardian) {
  Unwatched& later = unwatched();
  std::lock_guard guard(later.mutex);
  std::erase_if(later.pids, [](pid_t pid) { return reaped(pid) || watchExit(pid); });
  if (!watchExit(guardian)) later.pids.push_back(guardian);
}

}  // namespace kw
