#include "app/design/BrannockPerform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "store/NativePageCommands.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

// A store that answers each command after a delay with a result or a
// failure, and logs what the helper asked of it, in order.
class FakeCommands final : public NativePageCommands {
 public:
  struct Answer {
    JSONValue result = JSONValue(JSONValue::Object{});
    std::exception_ptr failure;
    Clock::Duration delay = 1s;
  };
  std::map<std::string, Answer> answers;
  Clock::Duration refreshDuration = 5s;
  std::vector<std::string> log;

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    log.push_back("invoke " + name + " " + writeJSON(JSONValue(params)));
    const Answer answer = answers[name];
    try {
      co_await sleep(answer.delay);
    } catch (const CancellationError&) {
      // A call cut short by the caller's cancellation fails as the store's
      // would: with the failure the interruption caused, when it has one.
      if (answer.failure) std::rethrow_exception(answer.failure);
      throw;
    }
    if (answer.failure) std::rethrow_exception(answer.failure);
    co_return answer.result;
  }
  Task<void> refresh(bool invalidateWorkspace) override {
    log.push_back(invalidateWorkspace ? "refresh begins (invalidating)" : "refresh begins");
    co_await sleep(refreshDuration);
    log.push_back("refresh ends");
  }
  void showError(const std::exception_ptr& error, const std::string& stage) override {
    std::string what;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    }
    log.push_back("show " + stage + ": " + what);
  }
};

using Log = std::vector<std::string>;

class BrannockPerformTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeCommands store;

  TaskHandle<std::optional<JSONValue>> perform(std::string name, const char* params, bool refresh) {
    return spawn(executor, brannockPerform(store, std::move(name), parseJSON(params).dictionary(), refresh));
  }
  // Runs the helper to its end in virtual time.
  std::optional<JSONValue> run(std::string name, const char* params, bool refresh) {
    auto handle = perform(std::move(name), params, refresh);
    executor.advance(1min);
    EXPECT_TRUE(handle.isDone());
    return handle.get();
  }
};

TEST_F(BrannockPerformTest, TheVoicePreviewTogglesOnItsStatus) {
  struct Row {
    const char* status;
    const char* sent;
  };
  const Row rows[] = {
      {R"({"status": "playing"})", "voice.preview.stop"},
      {R"({"status": "idle"})", "voice.preview"},
      {R"({"status": "Playing"})", "voice.preview"},
      {R"({"status": true})", "voice.preview"},
      {R"({"status": ["playing"]})", "voice.preview"},
      {R"({})", "voice.preview"},
      {R"("playing")", "voice.preview"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    store.log.clear();
    store.answers["voice.preview.status"].result = parseJSON(row.status);
    store.answers[row.sent].result = parseJSON(R"({"ok": 1})");
    EXPECT_EQ(run("voice.preview", R"({"voice": "b"})", false), parseJSON(R"({"ok": 1})"));
    EXPECT_EQ(store.log,
              (Log{"invoke voice.preview.status {}", std::string("invoke ") + row.sent + R"( {"voice":"b"})"}));
  }
}

TEST_F(BrannockPerformTest, NamesThatOnlyBeginWithTheVoicePreviewAreSentUnchanged) {
  for (const char* name : {"voice.preview.stop", "voice.preview.status", "voice.previews", "Voice.preview"}) {
    store.log.clear();
    run(name, "{}", false);
    EXPECT_EQ(store.log, (Log{std::string("invoke ") + name + " {}"}));
  }
}

TEST_F(BrannockPerformTest, AFailingStatusShowsUnderTheCallersNameAndSendsNothingElse) {
  store.answers["voice.preview.status"].failure = std::make_exception_ptr(BackendFailure("voice_unavailable"));
  EXPECT_EQ(run("voice.preview", "{}", true), std::nullopt);
  EXPECT_EQ(store.log, (Log{"invoke voice.preview.status {}", "show perform.voice.preview: voice_unavailable"}));
}

TEST_F(BrannockPerformTest, AFailureOfTheToggledCommandShowsUnderTheCallersNameToo) {
  store.answers["voice.preview.status"].result = parseJSON(R"({"status": "playing"})");
  store.answers["voice.preview.stop"].failure = std::make_exception_ptr(std::runtime_error("no player"));
  EXPECT_EQ(run("voice.preview", "{}", false), std::nullopt);
  EXPECT_EQ(store.log.back(), "show perform.voice.preview: no player");
}

TEST_F(BrannockPerformTest, RefreshFollowsOnlySuccessAndTheResultWaitsForIt) {
  store.answers["logs.reveal"].result = parseJSON(R"({"path": "/tmp/x"})");
  auto handle = perform("logs.reveal", R"({"a": 1})", true);
  executor.advance(1s);  // the command has answered; the refresh runs
  EXPECT_EQ(store.log, (Log{R"(invoke logs.reveal {"a":1})", "refresh begins (invalidating)"}));
  executor.advance(4s);
  EXPECT_FALSE(handle.isDone()) << "returned before the refresh finished";
  executor.advance(1s);
  ASSERT_TRUE(handle.isDone());
  EXPECT_EQ(handle.get(), parseJSON(R"({"path": "/tmp/x"})"));
  EXPECT_EQ(store.log.back(), "refresh ends");

  store.log.clear();
  store.answers["token.rotate"].failure = std::make_exception_ptr(BackendFailure("rotate_refused", 409));
  EXPECT_EQ(run("token.rotate", "{}", true), std::nullopt);
  EXPECT_EQ(store.log, (Log{"invoke token.rotate {}", "show perform.token.rotate: rotate_refused"}));

  store.log.clear();
  EXPECT_EQ(run("token.rotate2", "{}", false), JSONValue(JSONValue::Object{}));
  EXPECT_EQ(store.log, (Log{"invoke token.rotate2 {}"})) << "no refresh unless asked";
}

TEST_F(BrannockPerformTest, CancellationIsSilentUnlessTheBackendOutcomeIsUnknown) {
  struct Row {
    const char* name;
    std::exception_ptr failure;
    bool shown;
  };
  const Row rows[] = {
      {"a cancellation", std::make_exception_ptr(CancellationError()), false},
      {"a backend failure with a known outcome", std::make_exception_ptr(BackendFailure("cancelled_request")), false},
      {"a backend failure with an unknown outcome",
       std::make_exception_ptr(BackendFailure("transport_lost", std::nullopt, true)), true},
      {"any other failure", std::make_exception_ptr(std::runtime_error("disk full")), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    store.log.clear();
    store.answers["data.export"].failure = row.failure;
    auto handle = perform("data.export", "{}", true);
    executor.runUntilIdle();
    // The page's task is cancelled while the command waits.
    handle.cancel();
    executor.advance(1min);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), std::nullopt);
    EXPECT_EQ(store.log.size(), row.shown ? 2u : 1u);
    if (row.shown) {
      EXPECT_EQ(store.log.back().rfind("show perform.data.export: ", 0), 0u) << store.log.back();
    }
  }
}

TEST_F(BrannockPerformTest, TheSameFailuresInATaskThatWasNotCancelledAreShown) {
  for (bool unknown : {false, true}) {
    store.log.clear();
    store.answers["data.export"].failure = std::make_exception_ptr(BackendFailure("export_failed", 500, unknown));
    EXPECT_EQ(run("data.export", "{}", false), std::nullopt);
    EXPECT_EQ(store.log.back(), "show perform.data.export: export_failed");
  }
}

}  // namespace

}  // namespace kw
