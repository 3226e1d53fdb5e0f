#include <atomic>
#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/base/NativeError.h"

namespace kw {
namespace {

using std::chrono::seconds;
using Box = NativeAsyncResult<int>;

std::exception_ptr error(const std::string& code) { return std::make_exception_ptr(NativeError(code)); }

// What a waiter was resumed with: the value, or the error's message.
std::string describe(const Box::Outcome& outcome) {
  if (outcome.index() == 0) return std::to_string(std::get<0>(outcome));
  try {
    std::rethrow_exception(std::get<1>(outcome));
  } catch (const NativeError& e) {
    return e.message();
  }
}

struct RecordingWaiter {
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  Box::Waiter waiter() {
    return [calls = calls](Box::Outcome outcome) { calls->push_back(describe(outcome)); };
  }
};

TEST(NativeAsyncResultTest, FirstResultWinsWhicheverSideComesFirst) {
  struct Case {
    const char* name;
    bool installFirst;
    std::vector<Box::Outcome> results;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"finish then install", false, {5}, "5"},
      {"install then finish", true, {5}, "5"},
      {"timer error then late value", true, {error("timeout"), 9}, "timeout"},
      {"error then value before install", false, {error("failed"), 9}, "failed"},
      {"value then error", true, {3, error("timeout")}, "3"},
  };
  for (const auto& c : cases) {
    Box box;
    RecordingWaiter waiter;
    EXPECT_FALSE(box.finished()) << c.name;
    if (c.installFirst) {
      box.install(waiter.waiter());
      EXPECT_TRUE(waiter.calls->empty()) << c.name;
    }
    for (const auto& result : c.results) {
      box.finish(result);
      EXPECT_TRUE(box.finished()) << c.name;
    }
    if (!c.installFirst) box.install(waiter.waiter());
    EXPECT_EQ(*waiter.calls, std::vector<std::string>{c.expected}) << c.name;
  }
}

TEST(NativeAsyncResultTest, UnwaitedBoxKeepsItsOutcomeAndWaitersRunOutsideTheLock) {
  Box box;
  box.finish(11);
  // Much later, a waiter arrives and gets the stored outcome.
  RecordingWaiter first;
  box.install(first.waiter());
  EXPECT_EQ(*first.calls, std::vector<std::string>{"11"});

  // A waiter may call back into the box: it is never resumed under the lock.
  auto reentrant = std::make_shared<Box>();
  std::vector<bool> seenFinished;
  reentrant->install([&](Box::Outcome) {
    seenFinished.push_back(reentrant->finished());
    reentrant->finish(99);  // ignored, and no deadlock
  });
  reentrant->finish(1);
  EXPECT_EQ(seenFinished, std::vector<bool>{true});
  RecordingWaiter later;
  reentrant->install(later.waiter());
  EXPECT_EQ(*later.calls, std::vector<std::string>{"1"});
}

TEST(NativeAsyncResultTest, ASecondParkedWaiterIsRefused) {
  Box box;
  RecordingWaiter first, second;
  box.install(first.waiter());
  EXPECT_THROW(box.install(second.waiter()), std::logic_error);
  box.finish(4);
  EXPECT_EQ(*first.calls, std::vector<std::string>{"4"});
  EXPECT_TRUE(second.calls->empty());
}

TEST(NativeAsyncResultTest, InstallAndFinishRacingOnTwoThreadsResumeExactlyOnce) {
  constexpr int kRounds = 3000;
  struct Round {
    Box box;
    std::atomic<int> calls{0};
    std::atomic<int> received{-1};
  };
  std::vector<Round> rounds(kRounds);
  // Each round starts the waiter, the work and the timer together.
  std::barrier start(3);
  std::thread installer([&] {
    for (auto& r : rounds) {
      start.arrive_and_wait();
      r.box.install([&r](Box::Outcome outcome) {
        r.received = outcome.index() == 0 ? std::get<0>(outcome) : -2;
        ++r.calls;
      });
    }
  });
  std::thread work([&] {
    for (int i = 0; i < kRounds; ++i) {
      start.arrive_and_wait();
      rounds[i].box.finish(i);
    }
  });
  std::thread timer([&] {
    for (auto& r : rounds) {
      start.arrive_and_wait();
      r.box.finish(error("timeout"));
    }
  });
  installer.join();
  work.join();
  timer.join();
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(rounds[i].calls, 1) << "round " << i;
    // The waiter got the one stored outcome, whichever finish won.
    RecordingWaiter check;
    rounds[i].box.install(check.waiter());
    ASSERT_EQ(check.calls->front(), rounds[i].received == -2 ? "timeout" : std::to_string(i)) << "round " << i;
  }
}

class NativeAsyncResultAwaitTest : public ::testing::Test {
 protected:
  Task<int> await(std::shared_ptr<Box> box) {
    auto waiting = box->wait();
    co_return co_await waiting;
  }
  ManualExecutor executor;
};

TEST_F(NativeAsyncResultAwaitTest, FinishOnAnotherThreadResumesOnTheAwaitingExecutor) {
  auto box = std::make_shared<Box>();
  std::thread::id resumedOn;
  auto body = [&]() -> Task<int> {
    auto waiting = box->wait();
    int value = co_await waiting;
    resumedOn = std::this_thread::get_id();
    co_return value;
  };
  auto handle = spawn(executor, body());
  executor.runUntilIdle();
  std::thread work([&] { box->finish(17); });
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  work.join();
  EXPECT_EQ(handle.get(), 17);
  EXPECT_EQ(resumedOn, std::this_thread::get_id());

  // Finished before the await: the value is there at once; errors rethrow.
  auto done = std::make_shared<Box>();
  done->finish(error("helper_failed"));
  auto failing = spawn(executor, await(done));
  executor.runUntilIdle();
  try {
    failing.get();
    ADD_FAILURE() << "expected the box's error";
  } catch (const NativeError& e) {
    EXPECT_EQ(e.message(), "helper_failed");
  }
}

TEST_F(NativeAsyncResultAwaitTest, CancelledWaitThrowsLaterAndALateFinishIsDropped) {
  auto box = std::make_shared<Box>();
  auto handle = spawn(executor, await(box));
  executor.runUntilIdle();
  handle.cancel();
  EXPECT_FALSE(handle.isDone());  // not resumed inside cancel()
  executor.runUntilIdle();
  EXPECT_THROW(handle.get(), CancellationError);
  box->finish(3);
  EXPECT_TRUE(box->finished());
  EXPECT_EQ(executor.runUntilIdle(), 0u);
}

// The pattern callers use for a time limit: the work and a timer race to
// finish the box; the waiter sees whichever came first.
TEST_F(NativeAsyncResultAwaitTest, WorkRacingATimerGivesTheFirstResult) {
  struct Case {
    Clock::Duration workTakes;
    std::string expected;
  };
  const Case cases[] = {{seconds(2), "42"}, {seconds(8), "timeout"}};
  for (const auto& c : cases) {
    auto limited = [&](Clock::Duration workTakes) -> Task<int> {
      auto box = std::make_shared<Box>();
      auto work = [](std::shared_ptr<Box> result, Clock::Duration takes) -> Task<void> {
        co_await sleep(takes);
        result->finish(42);
      };
      auto timer = [](std::shared_ptr<Box> result) -> Task<void> {
        co_await sleep(seconds(5));
        result->finish(error("timeout"));
      };
      Executor& here = co_await currentExecutor();
      spawn(here, work(box, workTakes));
      auto timerHandle = spawn(here, timer(box));
      auto waiting = box->wait();
      int value = co_await waiting;
      timerHandle.cancel();
      co_return value;
    };
    auto handle = spawn(executor, limited(c.workTakes));
    executor.advance(seconds(10));
    ASSERT_TRUE(handle.isDone());
    std::string got;
    try {
      got = std::to_string(handle.get());
    } catch (const NativeError& e) {
      got = e.message();
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(executor.pendingTimers(), 0u);
  }
}

}  // namespace
}  // namespace kw
