// The lock and sleep gate on a manual executor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/device/NativeDeviceLifecycle.h"
#include "support/async/ManualExecutor.h"

namespace kw {
namespace {

class Gate : public ::testing::Test {
 protected:
  // Feeds `steps`, one raw event per entry; "|" lets the main executor run.
  std::vector<std::string> play(const std::vector<std::string>& steps) {
    calls.clear();
    for (const std::string& step : steps) {
      if (step == "|") {
        executor.runUntilIdle();
      } else if (step == "stop") {
        gate->stop();
      } else {
        gate->receive(*nativeDeviceLifecycleEvent(step));
      }
    }
    executor.runUntilIdle();
    return calls;
  }

  ManualExecutor executor;
  std::vector<std::string> calls;
  std::unique_ptr<NativeDeviceLifecycleGate> gate = std::make_unique<NativeDeviceLifecycleGate>(
      executor, [this] { calls.push_back("blocked"); },
      [this]() -> Task<void> {
        calls.push_back("resumed");
        co_return;
      });
};

TEST_F(Gate, BlocksOnEveryBlockingEventAndResumesOnlyWhenNeitherLockedNorAsleep) {
  using Calls = std::vector<std::string>;
  const struct {
    std::vector<std::string> steps;
    Calls calls;
  } cases[] = {
      {{"lock-screen", "|", "unlock-screen"}, {"blocked", "resumed"}},
      {{"suspend", "|", "resume"}, {"blocked", "resumed"}},
      // Still asleep after the unlock: every event that leaves it blocked
      // blocks again.
      {{"lock-screen", "suspend", "unlock-screen", "|", "resume"}, {"blocked", "blocked", "blocked", "resumed"}},
      // A resume overtaken by a later event never runs.
      {{"unlock-screen", "lock-screen", "|", "unlock-screen"}, {"blocked", "resumed"}},
      {{"resume", "unlock-screen"}, {"resumed"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(play(c.steps), c.calls) << ::testing::PrintToString(c.steps);
    EXPECT_FALSE(gate->locked());
    EXPECT_FALSE(gate->suspended());
  }
}

TEST_F(Gate, StopDropsThePendingResumeAndEverythingAfter) {
  EXPECT_EQ(play({"lock-screen", "unlock-screen", "stop", "|", "lock-screen", "unlock-screen"}),
            std::vector<std::string>{"blocked"});
  EXPECT_FALSE(gate->locked());

  // A gate that goes away with a resume pending leaves it undone.
  gate = std::make_unique<NativeDeviceLifecycleGate>(
      executor, [] {},
      [this]() -> Task<void> {
        calls.push_back("resumed");
        co_return;
      });
  calls.clear();
  gate->receive(NativeDeviceLifecycleEvent::unlockScreen);
  gate.reset();
  executor.runUntilIdle();
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(nativeDeviceLifecycleEvent("Lock-Screen"));
}

}  // namespace
}  // namespace kw
