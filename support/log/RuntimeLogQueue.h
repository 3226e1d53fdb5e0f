#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kw {

// The one serial queue on which every runtime log does its file work. It is
// a worker thread of its own, so a log can be written before any application
// object (or executor) exists, and a caller never waits for file I/O.
//
// The queue lives for the whole process: it is made on first use and never
// destroyed, so a record written from a static destructor still has a queue
// to go to. Records still queued when the process exits are lost; the
// shutdown path drains the queue first.
class RuntimeLogQueue {
 public:
  static RuntimeLogQueue& shared();

  // Runs `work` after everything posted before it. Exceptions are swallowed:
  // queued work reports its own failures.
  void post(std::function<void()> work);

  // Runs `work` on the queue after everything posted before it and waits for
  // it; its exception is rethrown here. Called from work already running on
  // the queue it runs `work` at once instead of waiting on itself forever.
  void sync(const std::function<void()>& work);

  // Waits until everything posted so far has run.
  void drain();

  RuntimeLogQueue(const RuntimeLogQueue&) = delete;
  RuntimeLogQueue& operator=(const RuntimeLogQueue&) = delete;

 private:
  RuntimeLogQueue();
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::thread thread_;
};

}  // namespace kw
