#include <atomic>
#include <barrier>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Watchdog.h"
#include "support/base/NativeError.h"

namespace kw {
namespace {

using std::chrono::seconds;

std::exception_ptr error(const std::string& message) { return std::make_exception_ptr(NativeError(message)); }

// Holds the jobs a call launches so the test decides when the work runs.
struct HeldJobs {
  std::shared_ptr<std::deque<std::function<void()>>> jobs = std::make_shared<std::deque<std::function<void()>>>();
  WorkLauncher launcher() {
    return [jobs = jobs](std::function<void()> job) { jobs->push_back(std::move(job)); };
  }
  void runNext() {
    auto job = std::move(jobs->front());
    jobs->pop_front();
    job();
  }
};

// What a finished task ended with: its value, or its error's text.
template <class T>
std::string outcomeOf(const TaskHandle<T>& handle) {
  try {
    if constexpr (std::is_void_v<T>) {
      handle.get();
      return "done";
    } else {
      return std::to_string(handle.get());
    }
  } catch (const NativeError& e) {
    return e.message();
  } catch (const CancellationError&) {
    return "CancellationError";
  }
}

class WatchdogTest : public ::testing::Test {
 protected:
  Watchdog limits(WorkLauncher launch, bool skipUnstarted = false) {
    Watchdog w;
    w.timeout = seconds(30);
    w.timedOut = [] { return error("timeout"); };
    w.cancelled = [] { return error("cancelled"); };
    w.skipUnstarted = skipUnstarted;
    w.launch = std::move(launch);
    return w;
  }

  // A call whose work counts its runs and answers 7.
  TaskHandle<int> start(Watchdog watchdog) {
    auto runs = runs_;
    return spawn(executor, runWatched([runs] { return ++*runs, 7; }, std::move(watchdog)));
  }

  ManualExecutor executor;
  std::shared_ptr<int> runs_ = std::make_shared<int>(0);
};

TEST_F(WatchdogTest, FirstOutcomeWinsInVirtualTime) {
  struct Case {
    const char* name;
    Clock::Duration workAt;  // when the held work runs
    std::string expected;
    Clock::Duration settledAt;
  };
  const Case cases[] = {
      {"work answers at 1 s", seconds(1), "7", seconds(1)},
      {"work stalls past the limit", seconds(40), "timeout", seconds(30)},
  };
  for (const auto& c : cases) {
    HeldJobs held;
    *runs_ = 0;
    Clock::TimePoint begin = executor.now();
    auto handle = start(limits(held.launcher()));
    executor.runUntilIdle();
    ASSERT_EQ(held.jobs->size(), 1u) << c.name;

    Clock::TimePoint settled{};
    auto watch = [&] {
      if (handle.isDone() && settled == Clock::TimePoint{}) settled = executor.now();
    };
    if (c.workAt < seconds(30)) {
      executor.advance(c.workAt);
      held.runNext();
      executor.runUntilIdle();
      watch();
      executor.advance(seconds(40) - c.workAt);
    } else {
      executor.advance(seconds(30));
      watch();
      executor.advance(c.workAt - seconds(30));
      held.runNext();  // the late outcome is dropped
      executor.runUntilIdle();
    }
    ASSERT_TRUE(handle.isDone()) << c.name;
    EXPECT_EQ(outcomeOf(handle), c.expected) << c.name;
    EXPECT_EQ(settled - begin, c.settledAt) << c.name;
    EXPECT_EQ(*runs_, 1) << c.name;
    EXPECT_EQ(executor.pendingTimers(), 0u) << c.name;
  }
}

TEST_F(WatchdogTest, CancellationAtEachMoment) {
  struct Case {
    const char* name;
    bool skipUnstarted;
    std::string expected;
    int runs;  // after the held work is offered to run
  };
  // Cancelled before the call: no work at all, plain CancellationError.
  {
    HeldJobs held;
    auto handle = start(limits(held.launcher()));
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(outcomeOf(handle), "CancellationError");
    EXPECT_TRUE(held.jobs->empty());
  }
  // Cancelled between the entry check and the wait (the launch is the moment
  // in between): the call's own cancellation error at once; the work still
  // runs unless unstarted work is skipped.
  const Case between[] = {
      {"runs anyway", false, "cancelled", 1},
      {"skipped", true, "cancelled", 0},
  };
  for (const auto& c : between) {
    *runs_ = 0;
    HeldJobs held;
    TaskHandle<int> handle;
    auto launch = [&](std::function<void()> job) {
      held.launcher()(std::move(job));
      handle.cancel();
    };
    handle = start(limits(launch, c.skipUnstarted));
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone()) << c.name;
    EXPECT_EQ(outcomeOf(handle), c.expected) << c.name;
    held.runNext();
    EXPECT_EQ(*runs_, c.runs) << c.name;
  }
  // Cancelled while the work runs: settled at once, before the work ends;
  // neither the late value nor the timer changes it.
  {
    *runs_ = 0;
    HeldJobs held;
    auto handle = start(limits(held.launcher()));
    executor.runUntilIdle();
    executor.advance(seconds(5));
    handle.cancel();
    EXPECT_FALSE(handle.isDone());  // never resumed inside cancel()
    executor.runUntilIdle();
    EXPECT_EQ(outcomeOf(handle), "cancelled");
    held.runNext();
    executor.advance(seconds(60));
    EXPECT_EQ(outcomeOf(handle), "cancelled");
    EXPECT_EQ(*runs_, 1);
  }
}

TEST_F(WatchdogTest, UnstartedWorkIsSkippedOnceTheTimerSettledTheCall) {
  HeldJobs held;
  auto handle = start(limits(held.launcher(), true));
  executor.runUntilIdle();
  executor.advance(seconds(30));
  EXPECT_EQ(outcomeOf(handle), "timeout");
  held.runNext();
  EXPECT_EQ(*runs_, 0);
}

TEST_F(WatchdogTest, ErrorsPassUnchangedAndVoidWorkAnswers) {
  auto failing =
      spawn(executor, runWatched([]() -> int { throw NativeError("vault_access_failed"); }, limits(launchOnOwnThread)));
  ASSERT_TRUE(executor.runUntil([&] { return failing.isDone(); }));
  EXPECT_EQ(outcomeOf(failing), "vault_access_failed");

  std::thread::id workThread;
  auto nothing = spawn(executor, runWatched([&] { workThread = std::this_thread::get_id(); }, limits({})));
  ASSERT_TRUE(executor.runUntil([&] { return nothing.isDone(); }));
  EXPECT_EQ(outcomeOf(nothing), "done");
  EXPECT_NE(workThread, std::this_thread::get_id());
}

// A stalled call must not hold back the next one: each gets its own thread.
TEST_F(WatchdogTest, AStalledCallDoesNotDelayTheNext) {
  std::atomic<bool> release{false};
  std::mutex m;
  std::condition_variable cv;
  auto stalled = spawn(executor, runWatched(
                                     [&] {
                                       std::unique_lock lock(m);
                                       cv.wait(lock, [&] { return release.load(); });
                                       return 1;
                                     },
                                     limits({})));
  auto next = spawn(executor, runWatched([] { return 2; }, limits({})));
  ASSERT_TRUE(executor.runUntil([&] { return next.isDone(); }));
  EXPECT_EQ(outcomeOf(next), "2");
  EXPECT_FALSE(stalled.isDone());
  executor.advance(seconds(30));
  EXPECT_EQ(outcomeOf(stalled), "timeout");
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
}

TEST_F(WatchdogTest, AFinishRacingACancelResumesOnce) {
  constexpr int kRounds = 500;
  int values = 0, cancels = 0;
  for (int i = 0; i < kRounds; ++i) {
    HeldJobs held;
    auto handle = start(limits(held.launcher()));
    executor.runUntilIdle();
    std::barrier both(2);
    std::thread work([&] {
      both.arrive_and_wait();
      held.runNext();
    });
    both.arrive_and_wait();
    handle.cancel();
    work.join();
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    std::string got = outcomeOf(handle);
    ASSERT_TRUE(got == "7" || got == "cancelled") << got;
    (got == "7" ? values : cancels) += 1;
    EXPECT_EQ(executor.runUntilIdle(), 0u);  // nothing resumes it a second time
  }
  EXPECT_EQ(values + cancels, kRounds);
}

}  // namespace
}  // namespace kw
