#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/async/Async.h"
#include "support/async/BlockOn.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Readiness.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/files/UniqueFd.h"

namespace kw {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Two connected sockets: the test writes to `peer`, tasks wait on `end`.
struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    end = UniqueFd(fds[0]);
    peer = UniqueFd(fds[1]);
  }
  void send() const { ASSERT_EQ(write(peer.get(), "x", 1), 1); }
  UniqueFd end;
  UniqueFd peer;
};

Task<bool> waitReadable(int fd, Clock::Duration within, Cancellable cancellable = Cancellable::yes) {
  Executor& executor = co_await currentExecutor();
  co_return co_await readable(fd, executor.now() + within, cancellable);
}

class ReadinessTest : public ::testing::Test {
 protected:
  // A descriptor carries one watch at a time, so waiting on it again shows
  // that the earlier wait forgot its watch.
  bool waitAgainSucceeds(int fd) {
    sockets.send();
    auto again = spawn(executor, waitReadable(fd, seconds(1)));
    return executor.runUntil([&] { return again.isDone(); }) && again.get();
  }

  ManualExecutor executor;
  SocketPair sockets;
};

TEST_F(ReadinessTest, DataWakesTheTaskBeforeItsDeadlineAndTheTimerIsForgotten) {
  auto wait = spawn(executor, waitReadable(sockets.end.get(), seconds(1)));
  executor.runUntilIdle();
  EXPECT_EQ(executor.pendingTimers(), 1u);
  sockets.send();
  ASSERT_TRUE(executor.runUntil([&] { return wait.isDone(); }));
  EXPECT_TRUE(wait.get());
  EXPECT_EQ(executor.pendingTimers(), 0u);
}

TEST_F(ReadinessTest, DeadlineEndsTheWaitInVirtualTimeAndTheWatchIsForgotten) {
  auto wait = spawn(executor, waitReadable(sockets.end.get(), seconds(1)));
  executor.advance(milliseconds(999));
  EXPECT_FALSE(wait.isDone());
  executor.advance(milliseconds(1));
  ASSERT_TRUE(wait.isDone());
  EXPECT_FALSE(wait.get());
  EXPECT_TRUE(waitAgainSucceeds(sockets.end.get()));
}

TEST_F(ReadinessTest, CancelEndsACancellableWaitOnly) {
  auto cancellable = spawn(executor, waitReadable(sockets.end.get(), seconds(1)));
  executor.runUntilIdle();
  cancellable.cancel();
  executor.runUntilIdle();
  ASSERT_TRUE(cancellable.isDone());
  EXPECT_THROW(cancellable.get(), CancellationError);
  EXPECT_EQ(executor.pendingTimers(), 0u);

  auto steadfast = spawn(executor, waitReadable(sockets.end.get(), seconds(1), Cancellable::no));
  executor.runUntilIdle();
  steadfast.cancel();
  executor.runUntilIdle();
  EXPECT_FALSE(steadfast.isDone());
  sockets.send();
  ASSERT_TRUE(executor.runUntil([&] { return steadfast.isDone(); }));
  EXPECT_TRUE(steadfast.get());
}

TEST_F(ReadinessTest, NegativeDescriptorWaitsForTheDeadlineAlone) {
  auto wait = spawn(executor, waitReadable(-1, milliseconds(20), Cancellable::no));
  executor.advance(milliseconds(19));
  EXPECT_FALSE(wait.isDone());
  executor.advance(milliseconds(1));
  ASSERT_TRUE(wait.isDone());
  EXPECT_FALSE(wait.get());
}

TEST_F(ReadinessTest, WritableAndErrors) {
  auto room = spawn(executor, [](int fd) -> Task<bool> { co_return co_await writable(fd); }(sockets.end.get()));
  ASSERT_TRUE(executor.runUntil([&] { return room.isDone(); }));
  EXPECT_TRUE(room.get());

  // A peer that hangs up makes the descriptor readable: the read that
  // follows sees the end of stream.
  auto hangUp = spawn(executor, waitReadable(sockets.end.get(), seconds(1)));
  executor.runUntilIdle();
  sockets.peer.reset();
  ASSERT_TRUE(executor.runUntil([&] { return hangUp.isDone(); }));
  EXPECT_TRUE(hangUp.get());

  auto closed = spawn(executor, waitReadable(1000000, seconds(1)));
  executor.runUntilIdle();
  ASSERT_TRUE(closed.isDone());
  EXPECT_THROW(closed.get(), std::system_error);
}

// Readiness and the deadline race on other threads while the task resumes on
// the pool: every wait ends exactly once and leaves nothing behind.
TEST(ReadinessRaceTest, ReadinessRacingTheDeadlineOnAPoolResumesOnce) {
  ThreadPoolExecutor pool(4);
  constexpr int kRounds = 100;
  std::vector<SocketPair> pairs(kRounds);
  std::vector<TaskHandle<bool>> waits;
  for (int i = 0; i < kRounds; ++i) {
    waits.push_back(spawn(pool, waitReadable(pairs[i].end.get(), milliseconds(i % 3))));
    pairs[i].send();
  }
  for (auto& wait : waits) {
    auto joined = [](TaskHandle<bool> handle) -> Task<bool> {
      auto joining = handle.join();
      co_return co_await joining;
    }(wait);
    EXPECT_NO_THROW(blockOn(std::move(joined)));
  }
  // Every watch was forgotten: each descriptor can be watched again.
  for (auto& pair : pairs) {
    auto again = [](int fd) -> Task<bool> { co_return co_await readable(fd); }(pair.end.get());
    EXPECT_TRUE(blockOn(std::move(again)));
  }
}

TEST(BlockOnTest, GivesTheResultOrRethrowsOnTheCallingThread) {
  auto value = []() -> Task<int> {
    auto work = onWorker([] { return 6; });
    int got = co_await work;
    co_return got + 1;
  };
  EXPECT_EQ(blockOn(value()), 7);
  auto failing = []() -> Task<void> {
    co_await sleep(milliseconds(1));
    throw std::runtime_error("no");
  };
  EXPECT_THROW(blockOn(failing()), std::runtime_error);
}

}  // namespace
}  // namespace kw
