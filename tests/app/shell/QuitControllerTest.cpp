// The quit sequence in virtual time: the answers, a refusal, a late request.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/shell/NativeQuitController.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Reply = NativeQuitController::Reply;

class QuitSequence : public ::testing::Test {
 protected:
  QuitSequence() {
    hooks.stopActivity = [this] { events.push_back("stop-activity"); };
    hooks.prepare = [this](Clock::TimePoint until) -> Task<bool> {
      events.push_back("prepare " + std::to_string((until - executor.now()) / 1ms));
      co_await kw::sleep(prepareTime);
      co_return storeAgrees;
    };
    hooks.restoreAfterRefusal = [this] { events.push_back("restore"); };
    hooks.stopServices = [this] { events.push_back("stop-services"); };
    hooks.reply = [this](bool answer) {
      replies.push_back(std::string(answer ? "true" : "false") + "@" + std::to_string(elapsed()));
    };
    hooks.phase = [this](std::string_view phase) { events.push_back(std::string(phase)); };
    hooks.diagnostic = [this](std::string_view line) { lines.emplace_back(line); };
    hooks.liveOwners = [] { return std::vector<std::shared_ptr<SharedEngineProcess>>{}; };
    quit = std::make_unique<NativeQuitController>(executor, hooks);
    start = executor.now();
  }

  long elapsed() const { return static_cast<long>((executor.now() - start) / 1ms); }

  ManualExecutor executor;
  Clock::TimePoint start;
  Clock::Duration prepareTime = 100ms;
  bool storeAgrees = true;
  std::vector<std::string> events;
  std::vector<std::string> lines;
  std::vector<std::string> replies;
  NativeQuitController::Hooks hooks;
  std::unique_ptr<NativeQuitController> quit;
};

TEST_F(QuitSequence, TwoRequestsGetTwoAnswers50msApart) {
  EXPECT_EQ(quit->request(), Reply::terminateLater);
  EXPECT_EQ(quit->request(), Reply::terminateLater);
  executor.advance(1s);
  EXPECT_EQ(events, (std::vector<std::string>{"shutdown-requested", "stop-activity", "prepare 5000", "stop-services",
                                              "shutdown-drained"}));
  EXPECT_EQ(lines, (std::vector<std::string>{"quit-request pending=1 stopping=false",
                                             "quit-request pending=2 stopping=true", "quit-cleanup drained=true",
                                             "quit-reply true remaining=1", "quit-reply true remaining=0"}));
  EXPECT_EQ(replies, (std::vector<std::string>{"true@100", "true@150"}));
  EXPECT_TRUE(quit->finished());

  EXPECT_EQ(quit->request(), Reply::terminateNow);
  EXPECT_EQ(lines.back(), "quit-request after-shutdown");
}

// A controller that goes away mid-cleanup (its owner torn down) ends the
// cleanup: nothing of it runs afterwards, wherever it was waiting.
TEST_F(QuitSequence, AControllerGoneMidCleanupRunsNothingMore) {
  struct Case {
    const char* name;
    Clock::Duration goneAfter;
    std::vector<std::string> repliesBefore;
  };
  const std::vector<Case> cases = {
      {"while the store prepares", 50ms, {}},
      {"between two answers", 120ms, {"true@100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    replies.clear();
    quit = std::make_unique<NativeQuitController>(executor, hooks);
    start = executor.now();
    quit->request();
    quit->request();
    executor.advance(c.goneAfter);
    EXPECT_EQ(replies, c.repliesBefore);
    const auto recorded = events;
    quit.reset();
    executor.advance(1s);
    EXPECT_EQ(replies, c.repliesBefore);
    EXPECT_EQ(events, recorded);
  }
}

TEST_F(QuitSequence, ARefusalAnswersFalseAndANewRequestStartsOver) {
  storeAgrees = false;
  quit->request();
  executor.advance(1s);
  EXPECT_EQ(replies, (std::vector<std::string>{"false@100"}));
  EXPECT_FALSE(quit->stopping());
  EXPECT_FALSE(quit->finished());
  EXPECT_EQ(events.back(), "restore");
  for (const auto& line : lines) EXPECT_EQ(line.find("quit-cleanup"), std::string::npos) << line;

  storeAgrees = true;
  events.clear();
  quit->request();
  executor.runUntilIdle();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[2], "prepare 5000") << "a new deadline";
  executor.advance(1s);
  EXPECT_EQ(replies.back(), "true@1100");
}

TEST_F(QuitSequence, APreparationThatFailsStillQuits) {
  NativeQuitController::Hooks failingHooks;
  failingHooks.prepare = [](Clock::TimePoint) -> Task<bool> {
    throw std::runtime_error("store broke");
    co_return false;
  };
  std::vector<bool> answers;
  failingHooks.reply = [&](bool answer) { answers.push_back(answer); };
  failingHooks.liveOwners = [] { return std::vector<std::shared_ptr<SharedEngineProcess>>{}; };
  NativeQuitController failing(executor, std::move(failingHooks));
  failing.request();
  executor.advance(1s);
  EXPECT_EQ(answers, std::vector<bool>{true});
}

}  // namespace
}  // namespace kw
