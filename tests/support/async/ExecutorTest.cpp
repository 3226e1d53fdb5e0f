#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/async/ManualExecutor.h"
#include "support/async/RunLoopExecutor.h"
#include "support/async/ThreadPoolExecutor.h"

namespace kw {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ManualExecutorTest, RunsReadyWorkInOrderIncludingWorkPostedByWork) {
  ManualExecutor executor;
  std::string trace;
  executor.post([&] {
    trace += "a";
    executor.post([&] { trace += "c"; });
  });
  executor.post([&] { trace += "b"; });
  EXPECT_EQ(trace, "");
  EXPECT_EQ(executor.runUntilIdle(), 3u);
  EXPECT_EQ(trace, "abc");
}

TEST(ManualExecutorTest, AdvanceFiresTimersAtTheirDeadlinesInOrder) {
  ManualExecutor executor;
  const Clock::TimePoint start = executor.now();
  std::vector<std::pair<std::string, Clock::Duration>> fired;
  auto record = [&](std::string name) { return [&, name] { fired.emplace_back(name, executor.now() - start); }; };
  executor.postAfter(seconds(3), record("late"));
  executor.postAfter(seconds(1), record("early"));
  executor.postAfter(seconds(1), record("early-second"));
  // A timer set by a timer, due inside the same advance.
  executor.postAfter(seconds(2), [&] {
    fired.emplace_back("middle", executor.now() - start);
    executor.postAfter(milliseconds(500), record("chained"));
  });
  executor.postAfter(seconds(10), record("beyond"));

  executor.advance(seconds(3));

  std::vector<std::pair<std::string, Clock::Duration>> expected = {{"early", seconds(1)},
                                                                   {"early-second", seconds(1)},
                                                                   {"middle", seconds(2)},
                                                                   {"chained", milliseconds(2500)},
                                                                   {"late", seconds(3)}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(executor.now() - start, seconds(3));
  EXPECT_EQ(executor.pendingTimers(), 1u);
}

TEST(ManualExecutorTest, CancelledTimerNeverRunsAndDueTimersRunWithoutAdvancing) {
  ManualExecutor executor;
  int ran = 0;
  auto timer = executor.postAfter(seconds(1), [&] { ran += 1; });
  executor.postAfter(seconds(0), [&] { ran += 10; });
  executor.cancelTimer(timer);
  executor.cancelTimer(timer);  // twice is harmless
  executor.runUntilIdle();
  EXPECT_EQ(ran, 10);
  executor.advance(seconds(5));
  EXPECT_EQ(ran, 10);
}

TEST(ManualExecutorTest, WallTimeMovesWithVirtualTime) {
  VirtualClock clock;
  ManualExecutor executor(clock);
  const auto wall = clock.wallNow();
  executor.advance(seconds(90));
  EXPECT_EQ(clock.wallNow() - wall, seconds(90));
  clock.setWallTime(wall);  // the user sets the system time back
  EXPECT_EQ(clock.wallNow(), wall);
  EXPECT_EQ(executor.now().time_since_epoch(), seconds(1090));
}

TEST(ManualExecutorTest, RunUntilWaitsForWorkPostedByAnotherThread) {
  ManualExecutor executor;
  bool done = false;
  std::thread other([&] { executor.post([&] { done = true; }); });
  EXPECT_TRUE(executor.runUntil([&] { return done; }));
  other.join();
}

TEST(ClockTest, DurationFromSecondsRejectsWhatIsNotATime) {
  struct Case {
    double seconds;
    Clock::Duration expected;
  };
  const Case cases[] = {
      {1.5, milliseconds(1500)},
      {0.001, milliseconds(1)},
      {0, Clock::Duration::zero()},
      {-3, Clock::Duration::zero()},
      {std::nan(""), Clock::Duration::zero()},
      {1e300, Clock::Duration(std::chrono::seconds(9000000000LL))},
      {std::numeric_limits<double>::infinity(), Clock::Duration(std::chrono::seconds(9000000000LL))},
  };
  for (const auto& c : cases) EXPECT_EQ(durationFromSeconds(c.seconds), c.expected) << c.seconds;
  EXPECT_DOUBLE_EQ(secondsFromDuration(milliseconds(250)), 0.25);
}

TEST(RunLoopExecutorTest, RunsWorkFromOtherThreadsUntilStopped) {
  RunLoopExecutor loop;
  std::vector<int> seen;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) loop.post([&, i] { seen.push_back(i); });
    loop.post([&] { loop.stop(); });
  });
  loop.run();
  poster.join();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(RunLoopExecutorTest, DueTimersFireAndCancelledOnesDoNot) {
  RunLoopExecutor loop;
  std::string trace;
  // Deadlines in the past: due at once, in deadline order, after ready work.
  // One reading of the clock: the real time between the calls must not
  // change which deadline is earlier.
  const Clock::TimePoint now = loop.now();
  loop.postAt(now - milliseconds(1), [&] { trace += "2"; });
  auto cancelled = loop.postAt(now - milliseconds(5), [&] { trace += "x"; });
  loop.postAt(now - milliseconds(2), [&] { trace += "1"; });
  loop.post([&] { trace += "0"; });
  loop.cancelTimer(cancelled);
  loop.postAt(now, [&] { loop.stop(); });
  loop.run();
  EXPECT_EQ(trace, "012");
}

TEST(RunLoopExecutorTest, AnEarlierTimerAddedWhileWaitingFiresFirst) {
  RunLoopExecutor loop;
  std::string trace;
  // The later timer is far out, so the loop is asleep waiting for it however
  // slowly the other thread starts; a loop that did not wake for the new,
  // earlier timer would run "L" first.
  loop.postAfter(std::chrono::seconds(30), [&] {
    trace += "L";
    loop.stop();
  });
  std::thread other([&] {
    loop.postAfter(milliseconds(1), [&] {
      trace += "E";
      loop.stop();
    });
  });
  loop.run();
  other.join();
  EXPECT_EQ(trace, "E");
}

TEST(RunLoopExecutorTest, StopBeforeRunReturnsAtOnce) {
  RunLoopExecutor loop;
  loop.stop();
  loop.run();
  bool ran = false;
  loop.post([&] { ran = true; });
  loop.runPending();
  EXPECT_TRUE(ran);
}

TEST(ThreadPoolExecutorTest, RunsEveryItemOnWorkerThreads) {
  ManualExecutor back;  // outlives the pool, whose threads post to it
  ThreadPoolExecutor pool(3);
  EXPECT_EQ(pool.threadCount(), 3u);
  std::atomic<int> count{0};
  std::atomic<bool> onCaller{false};
  const auto caller = std::this_thread::get_id();
  constexpr int kItems = 200;
  for (int i = 0; i < kItems; ++i) {
    pool.post([&] {
      if (std::this_thread::get_id() == caller) onCaller = true;
      if (++count == kItems) back.post([] {});
    });
  }
  pool.postAt(pool.now(), [&] { back.post([] {}); });
  EXPECT_TRUE(back.runUntil([&] { return count == kItems; }));
  EXPECT_FALSE(onCaller);
}

TEST(ThreadPoolExecutorTest, FutureTimersFireOnWorkersAndCancelledOnesDoNot) {
  ManualExecutor back;
  ThreadPoolExecutor pool(1);
  std::atomic<bool> release{false};
  std::atomic<int> fired{0};
  // The only worker is held until both timers are due, so the cancellation
  // cannot lose a race against the clock.
  pool.post([&] {
    while (!release) std::this_thread::yield();
  });
  auto cancelled = pool.postAfter(milliseconds(1), [&] { fired += 100; });
  pool.postAfter(milliseconds(2), [&] {
    fired += 1;
    back.post([] {});
  });
  pool.cancelTimer(cancelled);
  release = true;
  EXPECT_TRUE(back.runUntil([&] { return fired.load() != 0; }));
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace kw
