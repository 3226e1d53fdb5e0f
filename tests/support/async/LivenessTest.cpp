#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "support/async/Async.h"
#include "support/async/Liveness.h"
#include "support/async/ManualExecutor.h"

namespace kw {
namespace {

using std::chrono::seconds;

// A session that applies a reply only when it still holds the state the
// request was made for.
struct Session {
  Liveness liveness;
  std::optional<int> applied;

  Task<void> refresh(int reply) {
    auto current = liveness.token();
    co_await sleep(seconds(1));  // stands for the request
    if (!current) co_return;
    applied = reply;
  }
};

TEST(LivenessTest, TokensEndWithTheirGenerationOrTheirOwner) {
  EXPECT_FALSE(LivenessToken());
  auto owner = std::make_unique<Liveness>();
  const LivenessToken first = owner->token();
  EXPECT_TRUE(first);
  owner->invalidate();
  EXPECT_FALSE(first);
  const LivenessToken second = owner->token();
  EXPECT_TRUE(second);
  owner.reset();
  EXPECT_FALSE(second);
}

TEST(LivenessTest, AReplyIsAppliedOnlyIfStillCurrentAfterTheAwait) {
  ManualExecutor executor;
  Session session;
  auto stale = spawn(executor, session.refresh(1));
  executor.runUntilIdle();
  session.liveness.invalidate();  // moved on while the first request waited
  auto fresh = spawn(executor, session.refresh(2));
  executor.advance(seconds(1));
  ASSERT_TRUE(stale.isDone() && fresh.isDone());
  EXPECT_EQ(session.applied, 2);

  // Nor after the owner is gone: the task then touches nothing of it.
  auto gone = std::make_unique<Session>();
  auto orphan = spawn(executor, gone->refresh(3));
  executor.runUntilIdle();
  gone.reset();
  executor.advance(seconds(1));
  EXPECT_TRUE(orphan.isDone());
}

}  // namespace
}  // namespace kw
