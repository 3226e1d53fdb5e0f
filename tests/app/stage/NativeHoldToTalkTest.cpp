// The microphone button's press and release in virtual time, over a device
// host whose recording start takes a second.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/stage/NativeHoldToTalk.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

class HoldToTalk : public ::testing::Test {
 protected:
  HoldToTalk()
      : handler(
            executor,
            [this](std::string name, kw::JSONValue::Object params) -> kw::Task<kw::JSONValue> {
              commands.push_back(name + (params.empty() ? "" : " with parameters"));
              if (name == "voice.record.start") {
                co_await kw::sleep(1s);
                if (startFails) throw kw::NativeError("microphone_unavailable");
              } else if (stopFails) {
                throw kw::NativeError("no_recording");
              }
              co_return kw::JSONValue(true);
            },
            [this](std::exception_ptr error, const std::string& stage) {
              try {
                std::rethrow_exception(error);
              } catch (const kw::NativeError& native) {
                errors.push_back(stage + " " + native.message());
              }
            }) {}

  kw::ManualExecutor executor;
  bool startFails = false;
  bool stopFails = false;
  std::vector<std::string> commands;
  std::vector<std::string> errors;
  NativeHoldToTalk handler;
};

TEST_F(HoldToTalk, AQuickClickCancelsTheStartSilentlyAndStillStops) {
  handler(true);
  executor.runUntilIdle();
  const auto start = handler.pendingStart();
  handler(false);
  executor.advance(2s);
  EXPECT_EQ(commands, (std::vector<std::string>{"voice.record.start", "voice.record.stop"}));
  EXPECT_TRUE(errors.empty());
  ASSERT_TRUE(start.isDone());
  EXPECT_FALSE(start.get()) << "the start yields false";
  EXPECT_FALSE(handler.pendingStart());
}

TEST_F(HoldToTalk, FailuresOfTheStartAndTheStopAreShownUnderTheHandlersStage) {
  startFails = true;
  stopFails = true;
  handler(true);
  executor.advance(2s);
  EXPECT_FALSE(handler.pendingStart().get());
  handler(false);
  executor.runUntilIdle();
  EXPECT_EQ(commands, (std::vector<std::string>{"voice.record.start", "voice.record.stop"}));
  EXPECT_EQ(errors, (std::vector<std::string>{"microphone_button_handler microphone_unavailable",
                                              "microphone_button_handler no_recording"}));
}

TEST_F(HoldToTalk, ASecondPressLeavesTheFirstStartRunning) {
  handler(true);
  executor.runUntilIdle();
  const auto first = handler.pendingStart();
  handler(true);
  executor.advance(2s);
  EXPECT_EQ(commands, (std::vector<std::string>{"voice.record.start", "voice.record.start"}));
  EXPECT_FALSE(first.isCancelled());
  EXPECT_TRUE(first.get()) << "the first recording started";
  EXPECT_TRUE(handler.pendingStart().get());
}

}  // namespace

}  // namespace kw
