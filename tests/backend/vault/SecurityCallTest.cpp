#include <deque>
#include <string>

#include "platform/fake/FakeItemStore.h"
#include "tests/backend/vault/VaultTesting.h"

namespace kw::testing {
namespace {

using platform::FakeItemStore;
using std::chrono::seconds;

// The vault's watched keychain calls, in virtual time: the store blocks a
// call at a gate until the test releases it.
class SecurityCallTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeItemStore> store = std::make_shared<FakeItemStore>();
  VaultHarness harness{store};
  KeychainBackendStore& vault = harness.vault();
  ManualExecutor& executor = harness.executor();
  BackendBinding binding = bindingFor("gen1");

  // Spawns a call and lets it run up to its keychain work.
  template <class T>
  TaskHandle<T> start(Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    return handle;
  }
};

TEST_F(SecurityCallTest, AnswerAtOneSecondAndTimeoutAtThirtyWithTheMutationFlag) {
  // A read that answers after a second.
  {
    auto gate = store->block(FakeItemStore::Call::read);
    auto call = start(vault.session(binding));
    gate->waitUntilEntered();
    executor.advance(seconds(1));
    EXPECT_FALSE(call.isDone());
    gate->release();
    ASSERT_TRUE(executor.runUntil([&] { return call.isDone(); }));
    EXPECT_EQ(call.get(), std::nullopt);
    EXPECT_EQ(executor.pendingTimers(), 0u);
  }
  // Calls stalled for 40 s: "vault_timeout" at 30 s, outcome unknown for
  // writes only; the late write still lands.
  struct Case {
    const char* name;
    FakeItemStore::Call blocked;
    std::function<TaskHandle<void>()> call;
    bool outcomeUnknown;
  };
  const Case cases[] = {
      {"write", FakeItemStore::Call::add, [&] { return start(vault.saveSession(binding, "token")); }, true},
      {"read", FakeItemStore::Call::read,
       [&] {
         return start([](KeychainBackendStore& v, BackendBinding b) -> Task<void> {
           auto read = v.session(b);
           co_await read;
         }(vault, binding));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gate = store->block(c.blocked);
    auto call = c.call();
    gate->waitUntilEntered();
    executor.advance(seconds(29));
    EXPECT_FALSE(call.isDone());
    executor.advance(seconds(1));
    ASSERT_TRUE(call.isDone());
    try {
      call.get();
      ADD_FAILURE() << "expected a timeout";
    } catch (const BackendFailure& e) {
      EXPECT_EQ(e.code(), "vault_timeout");
      EXPECT_EQ(e.outcomeUnknown(), c.outcomeUnknown);
    }
    executor.advance(seconds(10));
    gate->release();
    store->waitUntilIdle();
  }
  // The abandoned write ran to its end: the token may have been stored.
  auto stored = start(vault.session(binding));
  ASSERT_TRUE(executor.runUntil([&] { return stored.isDone(); }));
  EXPECT_EQ(stored.get(), "token");
}

TEST_F(SecurityCallTest, CancellationBeforeAndDuringTheCall) {
  // Before: the plain cancellation, and no keychain work at all.
  auto early = spawn(executor, vault.saveSession(binding, "t"));
  early.cancel();
  executor.runUntilIdle();
  EXPECT_THROW(early.get(), CancellationError);
  EXPECT_TRUE(store->calls().empty());

  // While the work runs: "cancelled" at once, outcome unknown for a write;
  // the timer changes nothing afterwards.
  auto gate = store->block(FakeItemStore::Call::add);
  auto during = start(vault.saveSession(binding, "t"));
  gate->waitUntilEntered();
  during.cancel();
  ASSERT_TRUE(executor.runUntil([&] { return during.isDone(); }));
  try {
    during.get();
    ADD_FAILURE() << "expected the cancellation";
  } catch (const BackendFailure& e) {
    EXPECT_EQ(e.code(), "cancelled");
    EXPECT_TRUE(e.outcomeUnknown());
  }
  executor.advance(seconds(60));
  gate->release();
  store->waitUntilIdle();
}

// Cancelled between the entry check and the wait: "cancelled" at once, and
// the keychain work still runs once.
TEST(SecurityCallLaunchTest, CancelBetweenCheckAndInstall) {
  auto store = std::make_shared<FakeItemStore>();
  std::deque<std::function<void()>> jobs;
  TaskHandle<void> handle;
  VaultHarness harness(store, [&](std::function<void()> job) {
    jobs.push_back(std::move(job));
    handle.cancel();
  });
  handle = spawn(harness.executor(), harness.vault().saveSession(bindingFor("gen1"), "t"));
  harness.executor().runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  try {
    handle.get();
    ADD_FAILURE();
  } catch (const BackendFailure& e) {
    EXPECT_EQ(e.code(), "cancelled");
    EXPECT_TRUE(e.outcomeUnknown());
  }
  ASSERT_EQ(jobs.size(), 1u);
  jobs.front()();
  EXPECT_EQ(store->writeCount(), 1);
}

TEST_F(SecurityCallTest, AFinishRacingACancelResumesOnce) {
  for (int round = 0; round < 200; ++round) {
    auto gate = store->block(FakeItemStore::Call::read);
    auto call = start(vault.session(binding));
    gate->waitUntilEntered();
    std::thread releaser([&] { gate->release(); });
    call.cancel();
    releaser.join();
    ASSERT_TRUE(executor.runUntil([&] { return call.isDone(); }));
    std::string got;
    try {
      got = call.get() ? "token" : "none";
    } catch (const BackendFailure& e) {
      got = e.code();
    }
    ASSERT_TRUE(got == "none" || got == "cancelled") << got;
    store->waitUntilIdle();
    EXPECT_EQ(executor.runUntilIdle(), 0u);
  }
}

}  // namespace
}  // namespace kw::testing
