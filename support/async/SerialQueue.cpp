#include "support/async/SerialQueue.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include <pthread.h>

namespace kw {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
  thread_ = std::thread([this] { loop_.run(); });
  // Thread names are limited to 15 bytes; they only help a debugger.
  pthread_setname_np(thread_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
  // The stop is queued like any work, so everything posted before it runs.
  loop_.post([this] { loop_.stop(); });
  thread_.join();
}

void SerialQueue::drain() {
  if (isCurrent()) return;
  runAndWait([] {});
}

void SerialQueue::runAndWait(std::function<void()> fn) {
  if (isCurrent()) {
    fn();
    return;
  }
  std::mutex mutex;
  std::condition_variable doneSignal;
  bool done = false;
  std::exception_ptr error;
  loop_.post([&] {
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    // Notify under the lock: the waiter's stack frame, which owns these
    // objects, may end as soon as it sees `done`.
    std::lock_guard lock(mutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock lock(mutex);
  doneSignal.wait(lock, [&] { return done; });
  if (error) std::rethrow_exception(error);
}

}  // namespace kw
