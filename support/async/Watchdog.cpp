#include "support/async/Watchdog.h"

namespace kw {

void launchOnOwnThread(std::function<void()> job) {
  // Detached: nobody joins a thread that may stay blocked in a system call
  // long after its caller has moved on. The job owns everything it uses.
  std::thread(std::move(job)).detach();
}

}  // namespace kw
