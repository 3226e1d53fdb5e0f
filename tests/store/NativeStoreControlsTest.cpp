#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/async/Sleep.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;
using Signals = std::set<std::string>;

class Controls : public StoreTest {
 protected:
  Controls() : store(makeStore()) {}

  std::size_t count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(helpers.log->begin(), helpers.log->end(), call));
  }
  // A connected store with a sampler, a delivery player, hooks and a webhook runner.
  void connectWithHelpers() {
    connect(*store);
    store->captureSampler = helpers.sampler;
    store->ambientDelivery = helpers.ambient;
    store->agentHooks = helpers.hooks;
    store->webhookRunner = helpers.webhookRunner;
    helpers.log->clear();
  }
  std::vector<std::string> quietEvents() {
    std::vector<std::string> seen;
    for (const char* event : {"quiet.entered", "quiet.exited"}) {
      for (const JSONValue& record : records(event)) {
        const JSONValue* fields = record.find("fields");
        seen.push_back(std::string(event) + " " + (fields ? *fields : record).text("code", "?"));
      }
    }
    return seen;
  }

  // The answer of a quit request, with virtual time running meanwhile.
  bool shutdownAnswer(double deadlineIn) {
    auto answer = spawn(executor, store->prepareForShutdown(executor.clock().uptimeSeconds() + deadlineIn));
    while (!answer.isDone()) executor.advance(10ms);
    return answer.get();
  }

  std::unique_ptr<NativeStore> store;
};

// --- Quiet ---

TEST_F(Controls, AutomaticReasonsOutliveTheirSignalsByThirtySeconds) {
  int changes = 0;
  store->onQuietChanged = [&] { changes += 1; };
  store->updateQuietSignals({"camera"});
  store->updateQuietSignals({"camera", "microphone"});
  EXPECT_EQ(quietEvents(), (std::vector<std::string>{"quiet.entered camera", "quiet.entered microphone"}));
  store->updateQuietSignals({"camera"});
  for (int second = 0; second <= 20; second += 10) {
    store->updateQuietSignals({});
    EXPECT_EQ(store->quietState()->automaticReasons, Signals{"camera"}) << second;
    executor.advance(10s);
  }
  const std::int64_t revision = store->pollRevision;
  store->updateQuietSignals({});
  EXPECT_TRUE(store->quietState()->automaticReasons.empty());
  EXPECT_FALSE(store->quietState()->isQuiet());
  EXPECT_EQ(store->pollRevision, revision + 1);
  EXPECT_EQ(quietEvents(), (std::vector<std::string>{"quiet.entered camera", "quiet.entered microphone",
                                                     "quiet.exited microphone", "quiet.exited camera"}));

  // Nothing changes: nothing published, logged, polled or called.
  const int before = changes;
  store->updateQuietSignals({});
  EXPECT_EQ(changes, before);
  EXPECT_EQ(store->pollRevision, revision + 1);
}

TEST_F(Controls, PreferencesDecideManualAndAutomaticQuiet) {
  store->ambientDelivery = helpers.ambient;
  helpers.ambient->quietFails = true;
  const double now = std::chrono::duration<double>(executor.clock().wallNow().time_since_epoch()).count();
  store->localPreferences = {{"quietUntil", JSONValue(now + 60)}, {"quietAutomaticEnabled", JSONValue(false)}};
  store->updateQuietSignals({"fullscreen"});
  EXPECT_TRUE(store->quietState()->manualUntil);
  EXPECT_TRUE(store->quietState()->automaticReasons.empty());
  EXPECT_EQ(count("ambient.quietBegan"), 1u);
  EXPECT_EQ(failures(), std::vector<std::string>{"ambient_quiet_failed/update_quiet_signals"});

  executor.advance(61s);
  store->updateQuietSignals({"fullscreen"});
  EXPECT_FALSE(store->quietState()->manualUntil);
  EXPECT_EQ(quietEvents(), (std::vector<std::string>{"quiet.entered manual", "quiet.exited manual"}));

  store->localPreferences = {{"quietUntil", JSONValue("soon")}, {"quietAutomaticEnabled", JSONValue("no")}};
  store->updateQuietSignals({"fullscreen"});
  EXPECT_EQ(store->quietState()->automaticReasons, Signals{"fullscreen"});
  EXPECT_FALSE(store->quietState()->manualUntil);
}

// Quiet stops a delivery already playing, even when the player could not
// note that quiet began; quiet that ends leaves playback alone.
TEST_F(Controls, QuietThatBeginsEndsTheDeliveryPlaying) {
  struct Case {
    const char* name;
    bool playing;
    bool quietFails;
    std::vector<std::string> calls;
  } cases[] = {
      {"playing", true, false, {"ambient.quietBegan", "ambient.cancelPlayback"}},
      {"nothing playing", false, false, {"ambient.quietBegan"}},
      {"the player fails", true, true, {"ambient.quietBegan", "ambient.cancelPlayback"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = makeStore();
    store->ambientDelivery = helpers.ambient;
    helpers.ambient->isPlaying = c.playing;
    helpers.ambient->quietFails = c.quietFails;
    helpers.log->clear();
    store->updateQuietSignals({"camera"});
    EXPECT_EQ(*helpers.log, c.calls);
    EXPECT_FALSE(helpers.ambient->isPlaying);
    EXPECT_EQ(store->error()->has_value(), c.quietFails);

    // Switching automatic quiet off ends quiet: a new playback goes on.
    helpers.ambient->isPlaying = true;
    helpers.log->clear();
    store->localPreferences = {{"quietAutomaticEnabled", JSONValue(false)}};
    store->updateQuietSignals({"camera"});
    EXPECT_FALSE(store->quietState()->isQuiet());
    EXPECT_EQ(*helpers.log, std::vector<std::string>{});
    EXPECT_TRUE(helpers.ambient->isPlaying);
  }
}

TEST_F(Controls, ToggleWritesAnHourOfQuietAndThenZero) {
  run(store->toggleManualQuiet());
  ASSERT_TRUE(store->quietState()->manualUntil);
  const double now = std::chrono::duration<double>(executor.clock().wallNow().time_since_epoch()).count();
  EXPECT_NEAR(store->localPreferences.at("quietUntil").number().value_or(0), now + 3600, 0.001);
  run(store->toggleManualQuiet());
  EXPECT_EQ(store->localPreferences.at("quietUntil"), JSONValue(0));
  EXPECT_FALSE(store->quietState()->manualUntil);
}

// --- Capture hold ---

TEST_F(Controls, SuspendTwiceThenUnlockOnce) {
  connectWithHelpers();
  store->suspendCapture();
  store->suspendCapture();
  executor.runUntilIdle();
  EXPECT_EQ(count("sampler.pause"), 1u);
  EXPECT_EQ(count("sampler.settle"), 1u);
  EXPECT_EQ(count("sampler.finish"), 1u);
  EXPECT_EQ(count("ambient.stop"), 1u) << "the player is released by the first suspension";
  EXPECT_EQ(count("hooks.stop"), 2u);
  EXPECT_EQ(store->ambientDelivery, nullptr);
  EXPECT_EQ(store->agentHooks, helpers.hooks);
  EXPECT_TRUE(store->captureSuspended);

  // Held: a flush does nothing.
  store->flushWebhook(true);
  executor.runUntilIdle();
  EXPECT_EQ(count("webhook.readCurrent"), 0u);

  store->webhookRunner = helpers.webhookRunner;
  run(store->unlockCapture());
  EXPECT_FALSE(store->captureSuspended);
  EXPECT_FALSE(store->captureSuspensionTask);
  ASSERT_TRUE(executor.runUntil([&] { return count("webhook.poll") == 1; }));
  EXPECT_EQ(count("webhook.readCurrent"), 1u);
}

TEST_F(Controls, UnlockFromACancelledTaskKeepsTheHold) {
  connectWithHelpers();
  store->suspendCapture();
  auto unlock = spawn(executor, store->unlockCapture());
  unlock.cancel();
  executor.runUntilIdle();
  EXPECT_TRUE(store->captureSuspended);
  EXPECT_TRUE(store->captureSuspensionTask);
}

TEST_F(Controls, CaptureFailuresAreRecordedOncePerCode) {
  connectWithHelpers();
  helpers.sampler->pauseFailure = std::make_exception_ptr(BackendFailure("capture_paused_badly"));
  helpers.sampler->settleFailure = std::make_exception_ptr(NativeOCRUnavailable("ocr_language_missing"));
  store->suspendCapture();
  executor.runUntilIdle();
  EXPECT_EQ(failures("capture.blocked"),
            (std::vector<std::string>{"capture_paused_badly/suspend.pause", "ocr_language_missing/suspend.settle"}));
  EXPECT_EQ(store->captureFailureKind, "ocr_language_missing");

  store->setCaptureFailure(std::make_exception_ptr(NativeError("first text", "same_code")), "sample");
  store->setCaptureFailure(std::make_exception_ptr(NativeError("second text", "same_code")), "sample");
  EXPECT_EQ(failures("capture.blocked").size(), 3u);
  EXPECT_EQ(store->captureFailure, "second text");
  EXPECT_EQ(store->captureFailureKind, std::nullopt);

  store->clearCaptureFailure("sample");
  store->clearCaptureFailure("sample");
  EXPECT_EQ(failures("capture.recovered"), std::vector<std::string>{"same_code/sample"});
  EXPECT_EQ(store->captureFailureCode, std::nullopt);
}

// --- Shutdown ---

TEST_F(Controls, ShutdownWaitsForThePreparationUntilShortOfTheDeadline) {
  struct Case {
    const char* name;
    std::optional<Clock::Duration> preparation;
    double deadlineIn;
    bool failing;
    double waited;
  } cases[] = {
      {"done at 2 s of 5", 2s, 5, false, 2},
      {"fails at once", std::nullopt, 5, true, 0},
      {"hangs", 60s, 5, false, 4.75},
      {"deadline already too close", 60s, 0.2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = makeStore();
    connectWithHelpers();
    helpers.sampler->shutdownTakes = c.preparation;
    helpers.sampler->shutdownFailure = c.failing ? std::make_exception_ptr(BackendFailure("offline")) : nullptr;
    const double start = executor.clock().uptimeSeconds();
    EXPECT_TRUE(shutdownAnswer(c.deadlineIn));
    EXPECT_NEAR(executor.clock().uptimeSeconds() - start, c.waited, 0.025);
    EXPECT_EQ(count("sampler.finish"), 1u);
    EXPECT_TRUE(store->captureSuspended);
    EXPECT_TRUE(store->captureShutdownPending);
  }
  store = makeStore();
  EXPECT_TRUE(shutdownAnswer(5));
  EXPECT_TRUE(store->captureSuspended) << "capture stays held without a sampler too";
}

// Unsent activity refuses the quit; the program keeps running, so the
// hold is released unless a lock or sleep holds capture as well.
TEST_F(Controls, RefusedQuitReleasesTheHoldUnlessLocked) {
  const std::string language = NativeLocalization::language();
  NativeLocalization::setLanguage("en-US");
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    store = makeStore();
    connectWithHelpers();
    helpers.sampler->unsubmitted = true;
    if (locked) store->suspendCapture();
    executor.runUntilIdle();
    EXPECT_FALSE(shutdownAnswer(5));
    executor.runUntilIdle();
    ASSERT_TRUE(store->error().get());
    EXPECT_NE(store->error().get()->find("Restore the connection"), std::string::npos);
    EXPECT_EQ(store->captureSuspended, locked);
    EXPECT_EQ(store->captureShutdownPending, locked);
  }
  EXPECT_EQ(failures(), (std::vector<std::string>{"shutdown_activity_pending/prepare_for_shutdown",
                                                  "shutdown_activity_pending/prepare_for_shutdown"}));
  NativeLocalization::setLanguage(language);
}

TEST_F(Controls, StopEndsTheConnectionAndTheIntegration) {
  auto official = std::make_shared<FakeOfficial>();
  store = makeStore(official);
  connectWithHelpers();
  store->profileImporter = helpers.importer;
  store->settingsVisible.set(true);
  // Both the quit sequence and the program's end call it.
  store->stop();
  store->stop();
  EXPECT_FALSE(store->isConnected.get());
  EXPECT_FALSE(store->settingsVisible.get());
  EXPECT_EQ(count("importer.stop"), 1u);
  EXPECT_EQ(official->stops, 1);
  EXPECT_EQ(records("client.stopped").size(), 1u);
}

// --- Polling and webhooks ---

TEST_F(Controls, ActivationPollsAndRefreshesOnlyWhenConnected) {
  store->pollingDidActivate();
  executor.runUntilIdle();
  EXPECT_EQ(store->pollRevision, 1);
  EXPECT_TRUE(backend.requests().empty());

  connectWithHelpers();
  store->periodicRefreshElapsed = 45;
  store->pollingDidActivate();
  EXPECT_EQ(store->periodicRefreshElapsed, 0);
  ASSERT_TRUE(executor.runUntil([&] { return store->snapshot->find("refreshStatus") && !store->refreshTask; }));
  EXPECT_EQ(count("webhook.readCurrent"), 1u);
  EXPECT_EQ(store->activityDataRevision.get(), 1);
}

TEST_F(Controls, OneFlushAtATimeAndAStopDetachesIt) {
  connectWithHelpers();
  helpers.webhook->readTakes = 5s;
  helpers.webhook->readFailure = std::make_exception_ptr(BackendFailure("webhook_read_failed"));
  store->flushWebhook(true);
  store->flushWebhook(true);
  executor.runUntilIdle();
  EXPECT_EQ(count("webhook.readCurrent"), 1u);

  store->stopWebhook();
  store->flushWebhook(true);  // a newer flush, whose handle the old one leaves alone
  executor.advance(1s);
  EXPECT_EQ(count("webhook.readCurrent"), 2u);
  EXPECT_TRUE(store->webhookTask);
  executor.advance(5s);
  EXPECT_EQ(failures(), std::vector<std::string>{"webhook_read_failed/flush_webhook"}) << "only the newer one reports";
  EXPECT_FALSE(store->webhookTask);
}

}  // namespace
}  // namespace kw::testing
