#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/async/ThreadPoolExecutor.h"

namespace kw {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Records its destruction, to see which frames were freed.
struct Witness {
  explicit Witness(std::shared_ptr<int> destroyed) : counter(std::move(destroyed)) {}
  ~Witness() { ++*counter; }
  std::shared_ptr<int> counter;
};

class TaskTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
};

Task<int> add(int a, int b) { co_return a + b; }

Task<int> sleepThenReturn(Clock::Duration delay, int value, std::string* trace = nullptr) {
  co_await sleep(delay);
  if (trace) *trace += "woke" + std::to_string(value) + ";";
  co_return value;
}

Task<void> failAfter(Clock::Duration delay) {
  co_await sleep(delay);
  throw std::runtime_error("broken pipe");
}

TEST_F(TaskTest, StartsOnlyWhenSpawnedAndNeverInsideSpawn) {
  bool started = false;
  auto body = [&]() -> Task<int> {
    started = true;
    auto sum = add(2, 3);
    int five = co_await sum;
    co_return five * 2;
  };
  Task<int> task = body();
  EXPECT_FALSE(started);
  auto handle = spawn(executor, std::move(task));
  EXPECT_FALSE(started);
  EXPECT_FALSE(handle.isDone());
  EXPECT_THROW(handle.get(), std::logic_error);
  executor.runUntilIdle();
  EXPECT_TRUE(started);
  ASSERT_TRUE(handle.isDone());
  EXPECT_EQ(handle.get(), 10);
}

TEST_F(TaskTest, SleepsInVirtualTimeAndExceptionsReachTheAwaiter) {
  std::string trace;
  auto body = [&]() -> Task<std::string> {
    auto first = sleepThenReturn(seconds(2), 1, &trace);
    int a = co_await first;
    auto broken = failAfter(seconds(1));
    try {
      co_await broken;
    } catch (const std::runtime_error& e) {
      trace += std::string("caught ") + e.what() + ";";
    }
    co_return trace + std::to_string(a);
  };
  auto handle = spawn(executor, body());
  executor.advance(milliseconds(1999));
  EXPECT_EQ(trace, "");
  executor.advance(milliseconds(1));
  EXPECT_EQ(trace, "woke1;");
  executor.advance(seconds(1));
  ASSERT_TRUE(handle.isDone());
  EXPECT_EQ(handle.get(), "woke1;caught broken pipe;1");

  auto failing = spawn(executor, failAfter(seconds(0)));
  executor.runUntilIdle();
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST_F(TaskTest, CancelEndsTheSleepLaterWithCancellationErrorInTheAwaitedTask) {
  std::string trace;
  auto inner = [&]() -> Task<int> {
    try {
      co_await sleep(seconds(3600));
    } catch (const CancellationError&) {
      trace += "inner cancelled;";
      throw;
    }
    co_return 1;
  };
  auto outer = [&]() -> Task<int> {
    auto child = inner();
    int value = co_await child;
    trace += "outer continued;";
    co_return value;
  };
  auto handle = spawn(executor, outer());
  executor.runUntilIdle();
  EXPECT_EQ(executor.pendingTimers(), 1u);

  handle.cancel();
  EXPECT_EQ(trace, "");  // nothing resumed inside cancel()
  EXPECT_TRUE(handle.isCancelled());
  EXPECT_EQ(executor.pendingTimers(), 0u);  // the timer is forgotten
  executor.runUntilIdle();
  EXPECT_EQ(trace, "inner cancelled;");
  ASSERT_TRUE(handle.isDone());
  EXPECT_THROW(handle.get(), CancellationError);

  handle.cancel();  // after the end: no effect
  EXPECT_TRUE(handle.isDone());
}

TEST_F(TaskTest, CancellationIsCooperativeBetweenWaits) {
  std::vector<std::string> seen;
  auto body = [&]() -> Task<void> {
    seen.push_back((co_await isCancelled()) ? "cancelled" : "running");
    co_await sleep(seconds(1));  // cancel arrives during this sleep
  };
  auto sleeping = spawn(executor, body());
  executor.runUntilIdle();
  sleeping.cancel();
  executor.runUntilIdle();
  EXPECT_THROW(sleeping.get(), CancellationError);

  // Cancelled before it ever ran: it still starts, sees the flag, and its
  // first wait throws without suspending.
  auto early = [&]() -> Task<int> {
    seen.push_back((co_await isCancelled()) ? "cancelled" : "running");
    int steps = 0;
    try {
      co_await sleep(seconds(1));
    } catch (const CancellationError&) {
      steps += 1;
    }
    try {
      co_await checkCancellation();
    } catch (const CancellationError&) {
      steps += 10;
    }
    co_return steps;
  };
  auto handle = spawn(executor, early());
  handle.cancel();
  executor.runUntilIdle();
  EXPECT_EQ(handle.get(), 11);
  EXPECT_EQ(seen, (std::vector<std::string>{"running", "cancelled"}));
  EXPECT_EQ(executor.pendingTimers(), 0u);
}

TEST_F(TaskTest, SeveralJoinersBeforeAndAfterTheEndGetTheResult) {
  auto worker = spawn(executor, sleepThenReturn(seconds(5), 42));
  std::vector<int> results;
  auto joiner = [&](TaskHandle<int> target) -> Task<void> {
    auto join = target.join();
    results.push_back(co_await join);
  };
  spawn(executor, joiner(worker));
  spawn(executor, joiner(worker));
  executor.advance(seconds(4));
  EXPECT_TRUE(results.empty());
  executor.advance(seconds(1));
  EXPECT_EQ(results, (std::vector<int>{42, 42}));

  // A join on a task that has already finished completes without waiting.
  auto late = spawn(executor, joiner(worker));
  executor.runUntilIdle();
  EXPECT_TRUE(late.isDone());
  EXPECT_EQ(results, (std::vector<int>{42, 42, 42}));

  // Errors reach every joiner too.
  auto failing = spawn(executor, failAfter(seconds(1)));
  int errors = 0;
  auto errorJoiner = [&]() -> Task<void> {
    try {
      auto join = failing.join();
      co_await join;
    } catch (const std::runtime_error&) {
      ++errors;
    }
  };
  spawn(executor, errorJoiner());
  spawn(executor, errorJoiner());
  executor.advance(seconds(1));
  EXPECT_EQ(errors, 2);
}

TEST_F(TaskTest, CancellingAJoinerLeavesTheJoinedTaskRunning) {
  auto worker = spawn(executor, sleepThenReturn(seconds(5), 7));
  auto joiner = [&]() -> Task<int> {
    auto join = worker.join();
    co_return co_await join;
  };
  auto waiting = spawn(executor, joiner());
  executor.advance(seconds(1));
  waiting.cancel();
  executor.runUntilIdle();
  EXPECT_THROW(waiting.get(), CancellationError);
  EXPECT_FALSE(worker.isDone());
  executor.advance(seconds(4));
  EXPECT_EQ(worker.get(), 7);
}

TEST_F(TaskTest, JoinResumesOnTheJoinersExecutor) {
  ManualExecutor other;
  auto worker = spawn(other, sleepThenReturn(seconds(1), 3));
  bool resumed = false;
  auto joiner = [&]() -> Task<void> {
    auto join = worker.join();
    co_await join;
    resumed = true;
  };
  spawn(executor, joiner());
  executor.runUntilIdle();
  other.advance(seconds(1));
  EXPECT_TRUE(worker.isDone());
  EXPECT_FALSE(resumed);  // the wake-up waits on the joiner's executor
  executor.runUntilIdle();
  EXPECT_TRUE(resumed);
}

TEST_F(TaskTest, TaskDestroyedWhileSuspendedFreesItsFramesAndIsNeverResumed) {
  auto destroyed = std::make_shared<int>(0);
  auto inner = [](std::shared_ptr<int> counter) -> Task<void> {
    Witness witness(counter);
    co_await sleep(seconds(10));
    ADD_FAILURE() << "resumed after destruction";
  };
  auto outer = [&](std::shared_ptr<int> counter) -> Task<void> {
    Witness witness(counter);
    auto child = inner(counter);
    co_await child;
  };
  std::string joinerSaw;
  auto joiner = [&](TaskHandle<void> target) -> Task<void> {
    try {
      auto join = target.join();
      co_await join;
      joinerSaw = "result";
    } catch (const CancellationError&) {
      joinerSaw = "cancelled";
    }
  };
  TaskHandle<void> sleeping, neverStarted, joining;
  {
    ManualExecutor doomed;
    sleeping = spawn(doomed, outer(destroyed));
    doomed.runUntilIdle();
    neverStarted = spawn(doomed, outer(destroyed));
    // A task on another executor waits for the one that will be lost.
    joining = spawn(executor, joiner(sleeping));
    executor.runUntilIdle();
    EXPECT_EQ(*destroyed, 0);
  }
  // Its executor held the only thing that could wake the sleeping task: the
  // task's frames are gone, and so is the one that never started.
  EXPECT_EQ(*destroyed, 2);
  EXPECT_THROW(sleeping.get(), CancellationError);
  EXPECT_THROW(neverStarted.get(), CancellationError);
  executor.runUntilIdle();
  EXPECT_EQ(joinerSaw, "cancelled");
  EXPECT_TRUE(joining.isDone());
}

TEST_F(TaskTest, OnWorkerRunsOffTheExecutorAndResumesOnIt) {
  const auto testThread = std::this_thread::get_id();
  std::thread::id workThread, resumeThread;
  auto body = [&]() -> Task<int> {
    auto work = onWorker([&] {
      workThread = std::this_thread::get_id();
      return 21;
    });
    int value = co_await work;
    resumeThread = std::this_thread::get_id();
    auto failing = onWorker([]() -> int { throw std::runtime_error("io"); });
    try {
      co_await failing;
    } catch (const std::runtime_error&) {
      value *= 2;
    }
    co_return value;
  };
  auto handle = spawn(executor, body());
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  EXPECT_EQ(handle.get(), 42);
  EXPECT_NE(workThread, testThread);
  EXPECT_EQ(resumeThread, testThread);
}

TEST_F(TaskTest, OnWorkerFinishesItsWorkBeforeACancelledTaskGoesOn) {
  std::atomic<bool> release{false};
  std::atomic<bool> workEnded{false};
  ThreadPoolExecutor pool(1);
  auto body = [&]() -> Task<int> {
    std::vector<int> owned(1000, 1);  // the work reads the frame's data
    auto work = onWorker(
        [&] {
          while (!release) std::this_thread::yield();
          int sum = 0;
          for (int v : owned) sum += v;
          workEnded = true;
          return sum;
        },
        pool);
    int sum = co_await work;
    co_await checkCancellation();
    co_return sum;
  };
  auto handle = spawn(executor, body());
  executor.runUntilIdle();
  handle.cancel();
  executor.runUntilIdle();
  EXPECT_FALSE(handle.isDone());
  release = true;
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  EXPECT_TRUE(workEnded);
  EXPECT_THROW(handle.get(), CancellationError);
}

TEST_F(TaskTest, TasksOnThePoolResumeOnThePool) {
  ThreadPoolExecutor pool(2);
  std::atomic<int> done{0};
  constexpr int kTasks = 50;
  auto body = [&](int i) -> Task<int> {
    co_await sleep(Clock::Duration::zero());
    auto work = onWorker([i] { return i; }, pool);
    int value = co_await work;
    Executor& here = co_await currentExecutor();
    if (&here == &pool) ++done;
    co_return value;
  };
  std::vector<TaskHandle<int>> handles;
  for (int i = 0; i < kTasks; ++i) handles.push_back(spawn(pool, body(i)));
  auto collector = [&]() -> Task<int> {
    int sum = 0;
    for (auto& h : handles) {
      auto join = h.join();
      sum += co_await join;
    }
    co_return sum;
  };
  auto total = spawn(executor, collector());
  ASSERT_TRUE(executor.runUntil([&] { return total.isDone(); }));
  EXPECT_EQ(total.get(), kTasks * (kTasks - 1) / 2);
  EXPECT_EQ(done, kTasks);
}

TEST_F(TaskTest, DetachedTaskRunsOnTheSharedPoolWithNobodyWaiting) {
  std::atomic<bool> resumedOnPool{false};
  std::atomic<bool> finished{false};
  auto body = [&]() -> Task<void> {
    co_await sleep(Clock::Duration::zero());
    Executor& here = co_await currentExecutor();
    resumedOnPool = &here == &ThreadPoolExecutor::shared();
    executor.post([&] { finished = true; });
  };
  spawnDetached(body());
  ASSERT_TRUE(executor.runUntil([&] { return finished.load(); }));
  EXPECT_TRUE(resumedOnPool);
}

}  // namespace
}  // namespace kw
