#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kw {

// The one thread of the program that blocks waiting for descriptors: sockets
// that have data or a connection, processes that have exited (pidfd). It
// sleeps in epoll_wait and wakes only when a watched descriptor is ready, so
// nothing polls on a timer. Tasks reach it through kw::readable and
// kw::writable (Readiness.h); code that is not a task may watch directly.
class DescriptorWatcher {
 public:
  using Id = std::uint64_t;
  using Callback = std::function<void()>;

  // The program's watcher, started on first use. It lives until the process
  // ends, so descriptors may be watched at any time.
  static DescriptorWatcher& shared();

  DescriptorWatcher(const DescriptorWatcher&) = delete;
  DescriptorWatcher& operator=(const DescriptorWatcher&) = delete;

  // Calls `ready` once, on the watcher's thread, when `fd` can be read (or
  // written, with `forWriting`) without blocking, or has an error or a
  // hang-up. `ready` must be short and must not call the watcher. The
  // descriptor must stay open until the call or until remove(), and carries
  // one watch at a time. Throws std::system_error when it cannot be watched
  // (not open, watched already, out of memory).
  Id watch(int fd, bool forWriting, Callback ready);

  // Forgets a watch. Once it returns, the watch's callback is not running
  // (unless remove() is called from it) and never will; a watch that has
  // fired or is unknown is ignored.
  void remove(Id id);

 private:
  DescriptorWatcher();
  [[noreturn]] void run();

  struct Entry {
    int fd;
    Callback ready;
  };

  int epoll_ = -1;
  std::mutex mutex_;
  std::condition_variable callbackEnded_;
  std::unordered_map<Id, Entry> entries_;
  Id nextId_ = 1;
  Id running_ = 0;  // the watch whose callback runs now
  std::thread thread_;
};

}  // namespace kw
