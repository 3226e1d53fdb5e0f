#include "ui/qt/QtMainExecutor.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kw {

QtMainExecutor::QtMainExecutor() : receiver_(std::make_unique<QObject>()) {
  if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread()) {
    std::fputs("QtMainExecutor: made outside Qt's main thread\n", stderr);
    std::abort();
  }
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, receiver_.get(), [this] { turn(); });
}

QtMainExecutor::~QtMainExecutor() {
  timer_.stop();
  receiver_.reset();  // drops the turn a wake may have queued
  discardAll();
}

void QtMainExecutor::post(Work work) {
  QueuedExecutor::post(std::move(work));
  wake();
}

Executor::TimerId QtMainExecutor::postAt(Clock::TimePoint deadline, Work work) {
  const TimerId id = QueuedExecutor::postAt(deadline, std::move(work));
  // A turn re-arms the Qt timer for the earliest deadline as it ends: a
  // timer set by the work of a running turn (a frame timer's next tick)
  // needs no turn of its own.
  if (!(inTurn_ && QThread::currentThread() == receiver_->thread())) wake();
  return id;
}

void QtMainExecutor::wake() {
  if (wakePending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      receiver_.get(), [this] { turn(); }, Qt::QueuedConnection);
}

void QtMainExecutor::turn() {
  wakePending_.store(false);
  inTurn_ = true;
  std::unique_lock lock(mutex_);
  // What was ready when the turn began, and the timers due by then; what
  // that work posts waits for the next turn.
  const std::size_t budget = ready_.size();
  const Clock::TimePoint now = clock().now();
  auto run = [&lock](Work& work) {
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
  };
  Work work;
  for (std::size_t i = 0; i < budget && !ready_.empty(); ++i) {
    work = std::move(ready_.front());
    ready_.pop_front();
    run(work);
  }
  while (timers_.popDue(now, work)) run(work);
  inTurn_ = false;
  const bool more = !ready_.empty();
  const std::optional<Clock::TimePoint> next = timers_.nextDeadline();
  lock.unlock();
  if (more) wake();
  if (next) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - clock().now());
    timer_.start(std::max(wait, std::chrono::milliseconds(0)));
  } else {
    timer_.stop();
  }
}

}  // namespace kw
