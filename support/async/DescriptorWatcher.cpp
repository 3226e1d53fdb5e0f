#include "support/async/DescriptorWatcher.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace kw {

DescriptorWatcher& DescriptorWatcher::shared() {
  // Never destroyed: its thread blocks for the life of the process, and
  // watches may still end while static objects are torn down at exit.
  static DescriptorWatcher* watcher = new DescriptorWatcher;
  return *watcher;
}

DescriptorWatcher::DescriptorWatcher() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_ < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
  thread_ = std::thread([this] { run(); });
  pthread_setname_np(thread_.native_handle(), "kw-descriptors");
}

DescriptorWatcher::Id DescriptorWatcher::watch(int fd, bool forWriting, Callback ready) {
  std::lock_guard lock(mutex_);
  const Id id = nextId_++;
  // One-shot: a level-triggered descriptor that stays ready would otherwise
  // wake the thread again and again until the watch is removed.
  epoll_event event{};
  event.events = (forWriting ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
  event.data.u64 = id;
  // Registered under the lock, so the thread cannot look the event up
  // before the entry exists.
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    throw std::system_error(errno, std::generic_category(), "epoll_ctl");
  }
  entries_.emplace(id, Entry{fd, std::move(ready)});
  return id;
}

void DescriptorWatcher::remove(Id id) {
  Callback doomed;  // declared first, so it is destroyed after the lock is released
  std::unique_lock lock(mutex_);
  auto found = entries_.find(id);
  if (found != entries_.end()) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, found->second.fd, nullptr);
    doomed = std::move(found->second.ready);
    entries_.erase(found);
    return;
  }
  if (std::this_thread::get_id() == thread_.get_id()) return;
  callbackEnded_.wait(lock, [&] { return running_ != id; });
}

void DescriptorWatcher::run() {
  epoll_event events[16];
  for (;;) {
    const int count = epoll_wait(epoll_, events, 16, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      // Only a broken epoll descriptor gets here; every wait would hang.
      std::perror("kelwick: descriptor watcher");
      std::abort();
    }
    for (int i = 0; i < count; ++i) {
      const Id id = events[i].data.u64;
      Callback ready;
      {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(id);
        if (found == entries_.end()) continue;  // removed after the event was collected
        epoll_ctl(epoll_, EPOLL_CTL_DEL, found->second.fd, nullptr);
        ready = std::move(found->second.ready);
        entries_.erase(found);
        running_ = id;
      }
      // Outside the lock: the callback may finish a wait whose task then
      // removes watches of its own.
      ready();
      ready = nullptr;
      {
        std::lock_guard lock(mutex_);
        running_ = 0;
      }
      callbackEnded_.notify_all();
    }
  }
}

}  // namespace kw
