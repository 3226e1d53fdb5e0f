#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

#include "support/async/QueuedExecutor.h"

namespace kw {

// The program's main executor: work posted to it runs on Qt's main thread,
// between the events of the Qt event loop, and its timers fire on the
// machine's monotonic clock. Posting and timers are safe from any thread;
// the executor itself is made, run and destroyed on the main thread, after
// the QCoreApplication and before it goes.
//
// Timers are precise to the millisecond: one Qt precise timer is armed for
// the earliest deadline (rounded up, so work never runs before its time),
// and every due item runs when it fires. Each turn runs the work that was
// ready when it began (and the timers due by then), then returns to Qt, so
// work that keeps posting itself never starves input and painting.
class QtMainExecutor final : public QueuedExecutor {
 public:
  QtMainExecutor();
  ~QtMainExecutor() override;

  const Clock& clock() const override { return Clock::system(); }
  void post(Work work) override;
  TimerId postAt(Clock::TimePoint deadline, Work work) override;

 private:
  // Asks the Qt loop for a turn; coalesced, safe from any thread.
  void wake();
  // One turn on the main thread.
  void turn();

  std::unique_ptr<QObject> receiver_;
  QTimer timer_;
  std::atomic<bool> wakePending_{false};
  bool inTurn_ = false;  // main thread only: a turn is running
};

}  // namespace kw
