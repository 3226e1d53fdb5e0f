#include "platform/linux/X11InputState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"

namespace {

using namespace std::chrono_literals;

// Waits up to ten seconds of real time for the listener thread to see what
// the server delivered.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(X11InputState, WithoutAServerTheTimesStayAtTheStart) {
  kw::platform::X11InputState state(":9999");
  EXPECT_FALSE(state.listening());
  EXPECT_EQ(state.lastInputUptime(), state.lastKeyDownUptime());
}

TEST(X11InputState, RawEventsFromAnyWindowSetTheTimes) {
  kwtest::XServer server;
  kw::platform::X11InputState state(server.display());
  ASSERT_TRUE(state.listening());
  const double keyDown = state.lastKeyDownUptime();
  const double input = state.lastInputUptime();

  auto xdotool = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    kwtest::ProgramRun run(arguments, server.environment());
    ASSERT_EQ(run.wait(10000), 0);
  };
  xdotool({"click", "1"});
  ASSERT_TRUE(eventually([&] { return state.lastInputUptime() > input; }));
  EXPECT_EQ(state.lastKeyDownUptime(), keyDown);  // a click is no typing

  const double clicked = state.lastInputUptime();
  xdotool({"key", "a"});
  ASSERT_TRUE(eventually([&] { return state.lastKeyDownUptime() > keyDown; }));
  EXPECT_GE(state.lastInputUptime(), state.lastKeyDownUptime());
  EXPECT_GT(state.lastInputUptime(), clicked);
}

}  // namespace
