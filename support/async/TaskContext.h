#pragma once

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/async/Executor.h"

namespace kw::detail {

class WaitState;

// What one spawned task and every task it awaits share: the executor they
// resume on, the cancellation flag, the wait they are suspended in (only the
// innermost awaited task is ever suspended), and, once the root coroutine has
// ended, its result for the joiners.
class TaskContext : public std::enable_shared_from_this<TaskContext> {
 public:
  explicit TaskContext(Executor& executor);
  virtual ~TaskContext();

  TaskContext(const TaskContext&) = delete;
  TaskContext& operator=(const TaskContext&) = delete;

  Executor& executor() const { return *executor_; }
  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  bool isDone() const;

  // Sets the flag and ends the current wait with a cancellation, which
  // resumes the task later on its executor. Safe from any thread.
  void cancel();

  // Posts the first resumption of the root coroutine.
  void start();

  void registerWait(const std::shared_ptr<WaitState>& wait);
  void unregisterWait(const WaitState* wait);

  // Wakes `joiner` when the root has ended (at once if it has).
  void addJoiner(const std::shared_ptr<WaitState>& joiner);
  void removeJoiner(const WaitState* joiner);

  // From the root coroutine's final suspension.
  void markRootEnded();
  // After every resumption of one of this task's coroutines: once the root
  // has ended, keep its result, free its frame and wake the joiners.
  void afterResume();
  // Nothing can resume the task any more (whatever held its wait let go of
  // it without resuming it, as when an executor is destroyed with the task's
  // timer): free its frames and end it with CancellationError.
  void abandon();

 protected:
  virtual std::coroutine_handle<> rootHandle() const = 0;
  // Moves the root's result out and destroys its frame.
  virtual void collectResult() = 0;
  // Destroys the root's frame and makes CancellationError the result.
  virtual void abandonResult() = 0;

 private:
  Executor* executor_;
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::weak_ptr<WaitState> wait_;
  std::vector<std::shared_ptr<WaitState>> joiners_;
  bool rootEnded_ = false;
  // The thread whose resumption ran the root to its end; only it may free
  // the frame, once that resumption has returned.
  std::thread::id endedOn_;
  bool collecting_ = false;
  bool done_ = false;

  void finishCollecting();
};

// One suspension of a task's coroutine, shared by whoever may end it: the
// completion (a timer, a worker, a one-shot result, a joined task) and the
// cancellation. Exactly one of them claims it; the coroutine is resumed once,
// on its task's executor, and never if its frame was destroyed meanwhile.
// Holding a wait keeps its task alive.
class WaitState : public std::enable_shared_from_this<WaitState> {
 public:
  WaitState(std::coroutine_handle<> handle, std::shared_ptr<TaskContext> context);
  // A wait dropped while its coroutine is still suspended in it can never be
  // resumed: its task is abandoned.
  ~WaitState();

  // Ends the wait normally; the resumption is posted to the executor. False
  // when the wait had already ended.
  bool complete();
  // The same, handing the caller's reference over to the posted resumption:
  // a worker thread that ends a wait this way keeps nothing of the task, so
  // the task's frame and result (an exception among them) are freed on its
  // executor and not on the worker, racing the task's last use of them.
  static bool complete(std::shared_ptr<WaitState> wait);
  // Ends the wait normally and resumes at once; only on the task's executor.
  bool completeHere();
  // Ends the wait with a cancellation: runs the cancel hook, posts the
  // resumption. Never resumes inline.
  bool cancel();
  // The frame is being destroyed, or the suspension did not happen: nothing
  // may resume it any more.
  void abandon();

  // Work to undo the wait's arrangements on cancellation (forget a timer,
  // leave a joiner list). Runs at once when the wait is cancelled already.
  void setCancelHook(std::function<void()> hook);

  bool wasCancelled() const;

 private:
  enum class State { waiting, completed, cancelled, abandoned };
  bool claim(State to);
  void resumeNow();

  mutable std::mutex mutex_;
  State state_ = State::waiting;
  std::coroutine_handle<> handle_;
  std::function<void()> cancelHook_;
  std::shared_ptr<TaskContext> context_;
};

// The part of an awaiter that suspends a task: creates and registers the wait,
// tells at resumption whether it was cancelled, and makes sure a destroyed
// frame is never resumed.
class Suspension {
 public:
  Suspension() = default;
  Suspension(Suspension&&) = default;
  Suspension& operator=(Suspension&&) = delete;
  ~Suspension();

  // The wait for `handle`, or null when the task is cancelled already (the
  // awaiter then does not suspend, and end() throws). A wait that is not
  // cancellable runs to its completion whatever happens to the task.
  std::shared_ptr<WaitState> begin(std::coroutine_handle<> handle, TaskContext& context, bool cancellable = true);
  // At resumption: throws CancellationError when the wait was cancelled.
  void end();

 private:
  TaskContext* context_ = nullptr;
  std::weak_ptr<WaitState> wait_;
  bool cancelledBefore_ = false;
};

}  // namespace kw::detail
