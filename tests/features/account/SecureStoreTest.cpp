#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "features/account/SecureStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

using std::chrono::milliseconds;

// Holds the operation's job so that the test decides whether it has started.
struct HeldJobs {
  std::shared_ptr<std::deque<std::function<void()>>> jobs = std::make_shared<std::deque<std::function<void()>>>();
  WorkLauncher launcher() {
    return [jobs = jobs](std::function<void()> job) { jobs->push_back(std::move(job)); };
  }
};

class SecureStoreTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }

  // Starts a call with a held operation that records whether it ran.
  TaskHandle<std::string> startHeld(double timeout) {
    auto ran = ran_;
    return spawn(executor, SecureStore::execute(
                               timeout, [ran] { return *ran = true, std::string("secret"); }, held.launcher()));
  }

  ManualExecutor executor;
  HeldJobs held;
  std::shared_ptr<bool> ran_ = std::make_shared<bool>(false);
};

TEST_F(SecureStoreTest, OperationValueAndErrorPassUnchanged) {
  auto value = spawn(executor, SecureStore::execute(30, [] { return 42; }));
  ASSERT_TRUE(executor.runUntil([&] { return value.isDone(); }));
  EXPECT_EQ(value.get(), 42);

  auto failing = spawn(
      executor, SecureStore::execute(30, []() -> int { throw NativeError("migration_secure_state_unavailable"); }));
  ASSERT_TRUE(executor.runUntil([&] { return failing.isDone(); }));
  try {
    failing.get();
    ADD_FAILURE() << "expected the operation's error";
  } catch (const NativeError& e) {
    EXPECT_EQ(e.message(), "migration_secure_state_unavailable");
  }
}

TEST_F(SecureStoreTest, TimerFiresAfterTheLargerOfTimeoutAndOneMillisecond) {
  struct Case {
    double timeout;
    Clock::Duration firesAfter;
  };
  const Case cases[] = {
      {0, milliseconds(1)}, {-5, milliseconds(1)}, {0.0004, milliseconds(1)}, {2.5, milliseconds(2500)}};
  for (const auto& c : cases) {
    *ran_ = false;
    held.jobs->clear();
    auto handle = startHeld(c.timeout);
    executor.runUntilIdle();
    executor.advance(c.firesAfter - std::chrono::microseconds(500));
    EXPECT_FALSE(handle.isDone()) << c.timeout;
    executor.advance(milliseconds(1));
    ASSERT_TRUE(handle.isDone()) << c.timeout;
    EXPECT_THROW(handle.get(), NativeError) << c.timeout;
    // The operation had not started when the call settled: it is skipped.
    held.jobs->front()();
    EXPECT_FALSE(*ran_) << c.timeout;
  }
}

TEST_F(SecureStoreTest, TimeoutErrorIsTheLocalizedTextWithoutCode) {
  const std::pair<const char*, const char*> languages[] = {
      {"zh-CN", "Keychain 操作超时；请处理系统授权提示后重试。保存或删除的结果需要重新读取确认。"},
      {"en-US",
       "Keychain operation timed out. Handle the system permission prompt and retry. Read back the result to confirm a "
       "save or deletion."},
      {"ja-JP",
       "キーチェーンの操作がタイムアウトしました。システムの許可プロンプトに応答してから再試行してください。保存または"
       "削"
       "除の結果は、読み直して確認してください。"},
  };
  for (const auto& [language, text] : languages) {
    NativeLocalization::setLanguage(language);
    auto handle = startHeld(30);
    executor.runUntilIdle();
    executor.advance(std::chrono::seconds(30));
    ASSERT_TRUE(handle.isDone()) << language;
    try {
      handle.get();
      ADD_FAILURE() << language;
    } catch (const NativeError& e) {
      EXPECT_EQ(e.message(), text) << language;
      EXPECT_FALSE(e.code().has_value()) << language;
    }
  }
}

TEST_F(SecureStoreTest, CancellationGivesCancellationErrorAndSkipsTheUnstartedOperation) {
  auto handle = startHeld(30);
  executor.runUntilIdle();
  handle.cancel();
  executor.runUntilIdle();
  EXPECT_THROW(handle.get(), CancellationError);
  held.jobs->front()();
  EXPECT_FALSE(*ran_);

  // A running operation is not interrupted: the caller leaves at once, the
  // operation goes on to its end, and its value is dropped.
  std::promise<void> entered, release;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto running = spawn(executor, SecureStore::execute(30, [&, finished] {
                         entered.set_value();
                         release.get_future().wait();
                         *finished = true;
                         return std::string("late");
                       }));
  executor.runUntilIdle();
  entered.get_future().wait();
  running.cancel();
  executor.runUntilIdle();
  EXPECT_THROW(running.get(), CancellationError);
  EXPECT_FALSE(*finished);
  release.set_value();
  while (!*finished) std::this_thread::yield();
  EXPECT_EQ(executor.runUntilIdle(), 0u);
}

}  // namespace
}  // namespace kw
