#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "support/async/RunLoopExecutor.h"

namespace kw {

// Runs posted work one item at a time, in posting order, on a thread of its
// own: work that must not overlap and must not block its callers (the
// runtime log's file work). It needs nothing else of the program, so it can
// serve before any application object exists. Work must not throw.
class SerialQueue final : public Executor {
 public:
  explicit SerialQueue(std::string label);
  // Runs the work already posted, then ends the thread. Timers not yet due
  // are dropped. Must not run on the queue itself.
  ~SerialQueue() override;

  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Work work) override { loop_.post(std::move(work)); }
  TimerId postAt(Clock::TimePoint deadline, Work work) override { return loop_.postAt(deadline, std::move(work)); }
  void cancelTimer(TimerId timer) override { loop_.cancelTimer(timer); }
  const Clock& clock() const override { return loop_.clock(); }

  const std::string& label() const { return label_; }
  // Whether the calling code runs on this queue.
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Blocks until every item posted before the call has run. Called from the
  // queue's own work it returns at once (waiting there could never end).
  void drain();

  // Runs `fn` on the queue after the items posted before, waits, and gives
  // its result or rethrows its exception. On the queue itself it runs inline.
  template <class F>
  std::invoke_result_t<F&> sync(F fn) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      runAndWait(std::function<void()>(std::move(fn)));
    } else {
      std::optional<R> result;
      runAndWait([&] { result.emplace(fn()); });
      return std::move(*result);
    }
  }

 private:
  void runAndWait(std::function<void()> fn);

  std::string label_;
  RunLoopExecutor loop_;
  std::thread thread_;
};

}  // namespace kw
