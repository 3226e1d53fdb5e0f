#include "support/log/RuntimeLogQueue.h"

#include <exception>
#include <future>
#include <memory>

namespace kw {

namespace {
thread_local bool onLogQueue = false;
}  // namespace

RuntimeLogQueue& RuntimeLogQueue::shared() {
  // Deliberately never destroyed: see the class comment.
  static RuntimeLogQueue* queue = new RuntimeLogQueue();
  return *queue;
}

RuntimeLogQueue::RuntimeLogQueue() {
  thread_ = std::thread([this] { run(); });
  thread_.detach();
}

void RuntimeLogQueue::post(std::function<void()> work) {
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasEmpty = work_.empty();
    work_.push_back(std::move(work));
  }
  // The worker only sleeps on an empty queue (and checks it under the lock
  // before sleeping), so only the first item of a batch needs to wake it.
  if (wasEmpty) wake_.notify_one();
}

void RuntimeLogQueue::sync(const std::function<void()>& work) {
  if (onLogQueue) {
    work();
    return;
  }
  // The promise is shared with the queued work so that it outlives the
  // moment the waiter wakes up and returns.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post([&work, done] {
    try {
      work();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  finished.get();
}

void RuntimeLogQueue::drain() {
  sync([] {});
}

void RuntimeLogQueue::run() {
  onLogQueue = true;
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !work_.empty(); });
      next = std::move(work_.front());
      work_.pop_front();
    }
    try {
      next();
    } catch (...) {
    }
  }
}

}  // namespace kw
