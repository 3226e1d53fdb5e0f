#include "support/async/Watchdog.h"

#include <pthread.h>

namespace kw {

void launchOnOwnThread(std::function<void()> job) {
  // Detached: nobody joins a thread that may stay blocked in a system call
  // long after its caller has moved on. The job owns everything it uses.
  std::thread thread(std::move(job));
  pthread_setname_np(thread.native_handle(), "kw-watched-call");
  thread.detach();
}

}  // namespace kw
