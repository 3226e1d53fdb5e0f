#include "app/surface/NativeQuietMonitor.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/fake/FakeDeviceUse.h"
#include "platform/fake/FakeWindowSource.h"
#include "support/async/ManualExecutor.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using kw::platform::WindowEntry;
using Reasons = std::set<std::string>;

constexpr std::int32_t ownPID = 100;
constexpr std::int32_t otherPID = 200;

struct RecordingStore final : NativeQuietSignalSink {
  kw::JSONValue settingsDocument = kw::JSONValue::object({});
  std::vector<Reasons> samples;
  const kw::JSONValue& settings() const override { return settingsDocument; }
  void updateQuietSignals(const Reasons& reasons) override { samples.push_back(reasons); }
};

// The monitor over a fake desktop with one 1920×1080 display, its probes
// running on a second virtual-time executor that the test drains by hand.
class QuietMonitorFixture : public ::testing::Test {
 protected:
  QuietMonitorFixture() {
    windows.displayList = {{1, {0, 0, 1920, 1080}}};
    monitor = std::make_unique<NativeQuietMonitor>(
        NativeQuietMonitor::Inputs{store, [this] { return recording; }, windows, ownPID, mainExecutor,
                                   std::make_unique<NativeInUseProbe>(probeQueue, [this] { return microphoneRunning; }),
                                   std::make_unique<NativeInUseProbe>(probeQueue, [this] { return cameraHeld; })});
  }

  Reasons sampleNow() {
    monitor->poll();
    return store.samples.back();
  }

  kw::ManualExecutor mainExecutor;
  kw::ManualExecutor probeQueue;
  RecordingStore store;
  kw::platform::FakeWindowSource windows;
  bool recording = false;
  bool microphoneRunning = false;
  bool cameraHeld = false;
  std::unique_ptr<NativeQuietMonitor> monitor;
};

TEST_F(QuietMonitorFixture, FullScreenWindowsThatCount) {
  monitor->start();
  struct Case {
    const char* name;
    WindowEntry window;
    bool fullscreen;
  };
  const Case cases[] = {
      {"another program", {otherPID, 0, std::nullopt, {0, 0, 1920, 1080}}, true},
      {"this program", {ownPID, 0, std::nullopt, {0, 0, 1920, 1080}}, false},
      {"no owner", {std::nullopt, 0, std::nullopt, {0, 0, 1920, 1080}}, false},
      {"another layer", {otherPID, 8, std::nullopt, {0, 0, 1920, 1080}}, false},
      {"transparent", {otherPID, 0, 0.0, {0, 0, 1920, 1080}}, false},
      {"translucent", {otherPID, 0, 0.5, {0, 0, 1920, 1080}}, true},
      {"a normal window", {otherPID, 0, std::nullopt, {10, 10, 800, 600}}, false},
  };
  for (const Case& c : cases) {
    windows.windowList = {c.window};
    EXPECT_EQ(sampleNow().contains("fullscreen"), c.fullscreen) << c.name;
  }

  // The first window that counts is enough, behind windows that do not.
  windows.windowList = {cases[1].window, cases[3].window, cases[0].window};
  EXPECT_EQ(sampleNow(), Reasons{"fullscreen"});
  windows.displayList = {};
  EXPECT_EQ(sampleNow(), Reasons{}) << "no display, nothing to cover";
}

TEST_F(QuietMonitorFixture, DevicesShowUpOneOrTwoSamplesLater) {
  monitor->start();
  cameraHeld = true;
  microphoneRunning = true;
  EXPECT_EQ(sampleNow(), Reasons{}) << "the probes have not run yet";
  probeQueue.runUntilIdle();
  EXPECT_EQ(sampleNow(), (Reasons{"camera", "microphone"}));

  recording = true;  // our own push-to-talk holds the microphone
  EXPECT_EQ(sampleNow(), Reasons{"camera"});

  cameraHeld = false;
  probeQueue.runUntilIdle();
  EXPECT_EQ(sampleNow(), Reasons{});
}

TEST_F(QuietMonitorFixture, SamplesAtStartAndEveryThreeSeconds) {
  monitor->start();
  EXPECT_EQ(store.samples.size(), 1u);
  mainExecutor.advance(2999ms);
  EXPECT_EQ(store.samples.size(), 1u);
  mainExecutor.advance(6001ms);
  EXPECT_EQ(store.samples.size(), 4u);
  monitor->stop();
  mainExecutor.advance(30s);
  EXPECT_EQ(store.samples.size(), 4u);

  // A monitor that is gone samples nothing either.
  monitor->start();
  monitor.reset();
  mainExecutor.advance(30s);
  EXPECT_EQ(store.samples.size(), 5u);
}

TEST_F(QuietMonitorFixture, AutomaticQuietOffStillReports) {
  windows.windowList = {{otherPID, 0, std::nullopt, {0, 0, 1920, 1080}}};
  cameraHeld = true;
  store.settingsDocument = kw::JSONValue::object({{"quietAutomaticEnabled", false}});
  monitor->start();
  probeQueue.runUntilIdle();
  mainExecutor.advance(6s);
  ASSERT_EQ(store.samples.size(), 3u);
  for (const Reasons& sample : store.samples) EXPECT_TRUE(sample.empty());
  EXPECT_EQ(windows.windowReads, 0);

  // Anything but the boolean false counts as on.
  store.settingsDocument = kw::JSONValue::object({{"quietAutomaticEnabled", "false"}});
  EXPECT_EQ(sampleNow(), Reasons{"fullscreen"});
}

TEST_F(QuietMonitorFixture, ProbeFinishingAfterStopLeavesNotInUse) {
  NativeInUseProbe probe(probeQueue, [this] { return cameraHeld; });
  cameraHeld = true;
  probe.refresh();
  EXPECT_EQ(probeQueue.runUntilIdle(), 0u) << "inactive: no probe";
  probe.activate();
  probe.refresh();
  probe.refresh();  // one in flight already
  EXPECT_EQ(probeQueue.runUntilIdle(), 1u);
  EXPECT_TRUE(probe.inUse());

  probe.refresh();
  probe.stop();
  probeQueue.runUntilIdle();
  EXPECT_FALSE(probe.inUse());
}

TEST_F(QuietMonitorFixture, DeviceIsAskedOnTheQueueAndReleasedThereAfterStop) {
  auto device = std::make_shared<kw::platform::FakeDeviceUse>();
  NativeInUseProbe probe(probeQueue, device);
  device->held = true;
  probe.activate();
  probe.refresh();
  EXPECT_EQ(device->questions, 0) << "not on the caller's thread";
  probeQueue.runUntilIdle();
  EXPECT_TRUE(probe.inUse());

  probe.refresh();
  probe.stop();
  EXPECT_EQ(device->releases, 0);
  probeQueue.runUntilIdle();
  // The release comes after the question still queued, which no longer counts.
  EXPECT_EQ(device->questions, 2);
  EXPECT_EQ(device->releases, 1);
  EXPECT_FALSE(probe.inUse());
}

TEST(NativeQuietMonitor, CoversDisplayWithinOnePoint) {
  const NativeRect left{0, 0, 1920, 1080};
  const NativeRect right{1920, 0, 1280, 1024};
  struct Case {
    const char* name;
    NativeRect window;
    bool covers;
  };
  const Case cases[] = {
      {"exact", {0, 0, 1920, 1080}, true},
      {"one point inside on every side", {1, 1, 1918, 1078}, true},
      {"two points inside on the left", {2, 0, 1918, 1080}, false},
      {"two points short at the bottom", {0, 0, 1920, 1078}, false},
      {"larger than the display", {-10, -10, 1940, 1100}, true},
      {"the second display", {1920, 0, 1280, 1024}, true},
      {"across both, covering neither", {960, 0, 1920, 1080}, false},
      {"a normal window", {100, 100, 800, 600}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeQuietMonitor::coversDisplay(c.window, {left, right}), c.covers) << c.name;
  }
  EXPECT_FALSE(NativeQuietMonitor::coversDisplay({0, 0, 1920, 1080}, {}));
}

}  // namespace

}  // namespace kw
