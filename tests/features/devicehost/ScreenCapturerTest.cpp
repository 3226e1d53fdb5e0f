// The capture kit's rules around one grab: the permission and privacy
// checks before and after, the time limit, stopping and cancellation. The
// grab is scripted and runs on a second manual executor standing for the
// worker, so a test decides when (and whether) it runs.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/devicehost/NativeScreenCapturer.h"
#include "features/sensing/NativeCaptureSkipped.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

class ScreenCapturer : public ::testing::Test {
 public:
  ScreenCapturer() {
    NativeScreenCapturer::Inputs inputs;
    inputs.permission = [this] { return permitted; };
    inputs.privacy = [this] {
      NativeCapturePrivacy privacy;
      privacy.bundleIDs = excluded;
      privacy.titleMarkers = markers;
      return privacy;
    };
    inputs.grab = [this](const NativeCapturePrivacy& privacy) {
      grabbedWith.push_back(privacy.bundleIDs);
      if (duringGrab) duringGrab();
      if (grabFailure) std::rethrow_exception(grabFailure);
      return NativeCaptureFrame{
          JSONValue::object({{"imageBase64", "iVBORw0KGgo="}, {"visualHash", "0000000000000000"}}), {}, {}};
    };
    inputs.worker = &worker;
    capturer = std::make_unique<NativeScreenCapturer>(main, std::move(inputs));
  }

  // Starts a capture and lets the main executor and the worker run.
  TaskHandle<NativeCaptureFrame> start() {
    auto handle = spawn(main, capturer->capture());
    main.runUntilIdle();
    return handle;
  }
  void settle() {
    while (worker.runUntilIdle() + main.runUntilIdle() > 0) {
    }
  }
  // What the capture ended with: "captured", "cancelled", a skip's code or
  // a NativeError's message and code.
  static std::string outcome(TaskHandle<NativeCaptureFrame>& handle) {
    try {
      handle.get();
    } catch (const NativeError& error) {
      return error.message() + " " + error.code().value_or("");
    } catch (const NativeCaptureSkipped& skipped) {
      return "skipped " + skipped.code();
    } catch (const CancellationError&) {
      return "cancelled";
    }
    return "captured";
  }
  std::string capture() {
    auto handle = start();
    settle();
    return outcome(handle);
  }

  ManualExecutor main;
  ManualExecutor worker;
  bool permitted = true;
  std::set<std::string> excluded{"keepassxc"};
  std::vector<std::string> markers{"private browsing"};
  std::vector<std::set<std::string>> grabbedWith;
  std::function<void()> duringGrab;
  std::exception_ptr grabFailure;
  std::unique_ptr<NativeScreenCapturer> capturer;
};

TEST_F(ScreenCapturer, TheGrabRunsOnTheWorkerWithTheRulesOfTheMoment) {
  auto handle = start();
  EXPECT_TRUE(grabbedWith.empty()) << "nothing is grabbed on the main executor";
  settle();
  EXPECT_EQ(outcome(handle), "captured");
  EXPECT_EQ(handle.get().description.text("visualHash", ""), "0000000000000000");
  ASSERT_EQ(grabbedWith.size(), 1U);
  EXPECT_EQ(grabbedWith[0], excluded);
}

TEST_F(ScreenCapturer, PermissionAndPrivacyAreCheckedBeforeAndAfterTheGrab) {
  const struct {
    const char* name;
    bool permittedBefore;
    std::function<void(ScreenCapturer&)> duringGrab;
    std::string outcome;
    std::size_t grabs;
  } cases[] = {
      {"not permitted", false, nullptr, "device-unavailable capture_permission_denied", 0},
      {"revoked while grabbing", true, [](ScreenCapturer& t) { t.permitted = false; },
       "device-unavailable capture_permission_revoked", 1},
      {"an application excluded meanwhile", true, [](ScreenCapturer& t) { t.excluded.insert("firefox"); },
       "skipped privacy_changed", 1},
      // What was painted over stays right when only the title markers move.
      {"a title marker added meanwhile", true, [](ScreenCapturer& t) { t.markers.push_back("incognito"); },
       "captured", 1},
  };
  for (const auto& c : cases) {
    permitted = c.permittedBefore;
    excluded = {"keepassxc"};
    grabbedWith.clear();
    duringGrab = c.duringGrab ? std::function<void()>([this, &c] { c.duringGrab(*this); }) : nullptr;
    EXPECT_EQ(capture(), c.outcome) << c.name;
    EXPECT_EQ(grabbedWith.size(), c.grabs) << c.name;
  }
}

TEST_F(ScreenCapturer, TheGrabsOwnSkipsAndFailuresPassOn) {
  grabFailure = std::make_exception_ptr(NativeCaptureSkipped("no_foreground_window"));
  EXPECT_EQ(capture(), "skipped no_foreground_window");
  grabFailure = std::make_exception_ptr(NativeError("device-unavailable", "capture_png_too_large"));
  EXPECT_EQ(capture(), "device-unavailable capture_png_too_large");
  grabFailure = nullptr;
  EXPECT_EQ(capture(), "captured") << "a failed capture leaves nothing behind";
}

TEST_F(ScreenCapturer, AGrabPastTheTimeLimitFailsAndItsLateImageIsDropped) {
  auto handle = start();
  main.advance(19999ms);
  EXPECT_FALSE(handle.isDone());
  main.advance(1ms);
  main.runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  EXPECT_EQ(outcome(handle), "device-unavailable capture_timeout");
  // The worker's turn comes after the end: the screen is not read at all.
  settle();
  EXPECT_TRUE(grabbedWith.empty());

  // A grab that finishes late changes nothing either.
  duringGrab = [this] { main.advance(21s); };
  auto late = start();
  settle();
  EXPECT_EQ(outcome(late), "device-unavailable capture_timeout");
  EXPECT_EQ(grabbedWith.size(), 1U);
}

TEST_F(ScreenCapturer, StoppingFailsTheWaitingCapturesAndRefusesLaterOnes) {
  auto waiting = start();
  capturer->stop();
  settle();
  EXPECT_EQ(outcome(waiting), "cancelled");
  EXPECT_TRUE(grabbedWith.empty());
  EXPECT_EQ(capture(), "cancelled");
  EXPECT_TRUE(grabbedWith.empty());
}

TEST_F(ScreenCapturer, ACancelledCallerStopsWaiting) {
  auto handle = start();
  handle.cancel();
  main.runUntilIdle();
  EXPECT_EQ(outcome(handle), "cancelled");

  // Ending the capturer ends the capture that still waits, safely.
  auto orphan = start();
  capturer.reset();
  settle();
  EXPECT_EQ(outcome(orphan), "cancelled");
}

}  // namespace
}  // namespace kw
