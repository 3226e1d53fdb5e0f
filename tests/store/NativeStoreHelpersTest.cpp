#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "platform/fake/FakeNowPlayingSource.h"
#include "store/NativeModelConfiguration.h"
#include "support/music/NativeMusicEvent.h"
#include "support/music/NativeMusicListener.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

// The helpers a bound store makes, with the functions it hands them, on
// the fake backend.
class StoreHelpers : public StoreTest {
 protected:
  StoreHelpers() { analyticsEnabled = false; }

  void SetUp() override {
    store = makeStore();
    bound = connect(*store, {"presence", "integrations.webhook", "music.listening"});
    OnboardingView finished;
    finished.completedAt = 1;
    store->onboardingState.set(finished);
  }

  std::size_t sent(const std::string& route) {
    const auto all = backend.requests();
    return std::count_if(all.begin(), all.end(), [&](const fake::FakeRequest& r) { return r.route == route; });
  }
  bool logged(const std::string& entry) const {
    return std::find(helpers.log->begin(), helpers.log->end(), entry) != helpers.log->end();
  }
  void accountAllowsAgents(bool allowed) {
    backend.withActivity([&](fake::FakeActivityPlane& plane) { plane.externalAgentEnabled = allowed; });
  }

  std::unique_ptr<NativeStore> store;
  std::shared_ptr<NativeBackendSession> bound;
};

TEST_F(StoreHelpers, TheHookReceiverResumesOnlyWhenItsSavedSwitchIsTrueAndSmallEnough) {
  struct Case {
    const char* name;
    std::optional<std::string> saved;  // none: no file
    bool started;
    std::optional<std::string> error;
  };
  const std::string prefix = R"({"enabled":true,"x":")";
  const std::string largest = prefix + std::string(65536 - prefix.size() - 2, 'a') + R"("})";
  const std::vector<Case> cases{
      {"no file", std::nullopt, false, std::nullopt},
      {"65,536 bytes", largest, true, std::nullopt},
      {"65,537 bytes", prefix + std::string(65536 - prefix.size() - 1, 'a') + R"("})", false, "invalid_hook_settings"},
      {"a string", R"({"enabled":"true"})", false, std::nullopt},
  };
  accountAllowsAgents(true);
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    SetUp();
    helpers.log->clear();
    const std::filesystem::path folder = store->captureDirectory() / "agent-hooks";
    std::filesystem::remove_all(folder);
    if (one.saved) {
      std::filesystem::create_directories(folder);
      writeFile(folder / "state.json", *one.saved);
    }
    run(store->resumeAgentHooks(bound));
    EXPECT_EQ(store->agentHooks != nullptr, one.started);
    EXPECT_EQ(logged("hooks.start"), one.started);
    EXPECT_EQ(*store->error(), one.error);
    if (one.started) {
      EXPECT_FALSE(helpers.hooks->token.empty());
    }
  }
  EXPECT_EQ(failures().back(), "invalid_hook_settings/resume_agent_hooks");
}

TEST_F(StoreHelpers, TheAccountsAgentPermissionWinsOverTheLocalSwitch) {
  const auto hooks = runToEnd(executor, store->requireAgentHooks());
  // Allowed on the account, off here: out of step, and left off.
  accountAllowsAgents(true);
  helpers.hooks->enabled = false;
  run(store->startAgentHooks(hooks, bound));
  EXPECT_TRUE(store->externalAgentSyncPending);
  EXPECT_FALSE(helpers.hooks->enabled);
  EXPECT_EQ(*store->settings->find("externalAgentActivity")->find("permissionSyncPending"), JSONValue(true));

  // Refused on the account, on here: the waits go and the switch is saved off.
  accountAllowsAgents(false);
  helpers.hooks->enabled = true;
  helpers.log->clear();
  run(store->startAgentHooks(hooks, bound));
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"hooks.clearWaits", R"(hooks.save {"enabled":false,"port":4318})",
                                                    "hooks.start"}));
  EXPECT_FALSE(store->externalAgentSyncPending);

  // While capture is suspended nothing is asked or started.
  store->captureSuspended = true;
  helpers.log->clear();
  const std::size_t reads = sent("v1/activity/capture");
  auto locked = failureOf<BackendFailure>(executor, store->startAgentHooks(hooks, bound));
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->code(), "local_device_locked");
  EXPECT_EQ(sent("v1/activity/capture"), reads);
  EXPECT_TRUE(helpers.log->empty());
}

// The needs-attention summary follows the agents waiting for approval and
// the analysis that needs the AI connection, whichever changes.
TEST_F(StoreHelpers, WaitingAgentsAndTheAIConnectionMakeTheNeedsAttentionSummary) {
  const auto summary = [&] {
    const JSONValue* t1 = store->snapshot->find("persistentT1");
    return t1 ? *t1 : JSONValue();
  };
  const auto hooks = runToEnd(executor, store->requireAgentHooks());
  EXPECT_EQ(summary(), parseJSON(R"({"agentPendingCount": 0, "count": 0})"));

  helpers.hooks->workspaces = parseJSON(R"([{"rootPath": "/w/a", "status": "pending"},
      {"rootPath": "/w/b", "status": "allowed"}, {"rootPath": "/w/c", "status": "pending"},
      {"rootPath": "/w/d", "status": "Pending"}, {"rootPath": "/w/e"}])");
  ASSERT_TRUE(hooks->onChange);
  hooks->onChange(hooks->publicSettings());
  EXPECT_EQ(summary(), parseJSON(R"({"agentPendingCount": 2, "count": 1})"));

  backend.withDomain([](fake::FakeDomainPlane& plane) {
    plane.documents.at("v1/activity/matters")
        .mutableObject()
        ->insert_or_assign("analysisHealth", parseJSON(R"({"status": "failing", "reason": "provider_down",
            "failingSince": null, "failedBatches": 1})"));
  });
  ASSERT_TRUE(invoke(*store, "matters.distribution").starts_with("{"));
  EXPECT_EQ(summary(), parseJSON(R"({"agentPendingCount": 2, "aiNeedsAttention": true, "count": 2})"));

  // A refresh keeps the summary; the agents' approval lowers it.
  run(store->refresh(false));
  EXPECT_EQ(summary(), parseJSON(R"({"agentPendingCount": 2, "aiNeedsAttention": true, "count": 2})"));
  helpers.hooks->workspaces = parseJSON(R"([{"rootPath": "/w/a", "status": "allowed"}])");
  hooks->onChange(hooks->publicSettings());
  EXPECT_EQ(summary(), parseJSON(R"({"agentPendingCount": 0, "aiNeedsAttention": true, "count": 1})"));
}

TEST_F(StoreHelpers, AgentFactsAndWaitsReachOnlyTheActiveSession) {
  runToEnd(executor, store->requireAgentHooks());
  const NativeAgentHooks::Operations& operations = helpers.hooks->operations;
  // A wait that reaches the backend brings the work polling back to its
  // fast pace.
  const JSONValue wait = parseJSON(R"({"action":"waiting","operationId":"op","waitId":"w1","sessionId":"s1",
      "actor":"Claude Code","kind":"permission","workspaceLabel":"r","actionSummary":"","occurredAt":1000})");
  const std::int64_t revision = store->pollRevision;
  run(operations.submitWait(wait));
  EXPECT_EQ(sent("v1/agent-waits"), 1u);
  EXPECT_EQ(store->pollRevision, revision + 1);

  const auto refused = [&](bool fact) {
    const std::size_t requests = backend.requests().size();
    auto failure = fact ? failureOf<BackendFailure>(
                              executor, operations.submit(NativeExternalAgentFact::make(
                                            "agent_7", 99, "Claude Code", "stop", "summary", std::nullopt, "ws", "w")))
                        : failureOf<BackendFailure>(executor, operations.submitWait(wait));
    EXPECT_EQ(backend.requests().size(), requests);
    return failure ? failure->code() : "";
  };
  for (const bool fact : {true, false}) {
    SCOPED_TRACE(fact ? "fact" : "wait");
    store->captureSuspended = true;
    EXPECT_EQ(refused(fact), "backend_not_connected");
    store->captureSuspended = false;
  }
  connect(*store);  // rebound
  EXPECT_EQ(refused(true), "backend_not_connected");
  EXPECT_EQ(refused(false), "backend_not_connected");
}

TEST_F(StoreHelpers, AfterAFailedFlushTheNextOneStartsTheReceiverAgain) {
  accountAllowsAgents(true);
  runToEnd(executor, store->requireAgentHooks());
  helpers.hooks->enabled = true;
  backend.script("v1/activity/capture", fake::FakeAnswer::error(503, "backend_unavailable"));
  run(store->flushAgentHooksNow());
  EXPECT_TRUE(logged("hooks.stop"));
  EXPECT_TRUE(failures().back().ends_with("/flush_agent_hooks"));

  helpers.log->clear();
  run(store->flushAgentHooksNow());
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"hooks.flush", "hooks.start"}));
  // An ordinary tick only flushes.
  helpers.log->clear();
  run(store->flushAgentHooksNow());
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"hooks.flush"});

  // Withdrawn on the account while it runs: the waits are settled and the
  // switch saved off; the receiver keeps listening, to answer as off.
  accountAllowsAgents(false);
  helpers.log->clear();
  run(store->flushAgentHooksNow());
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"hooks.clearWaits", R"(hooks.save {"enabled":false,"port":4318})",
                                                    "hooks.flushWaits"}));
  EXPECT_FALSE(store->externalAgentSyncPending);
  const JSONValue* published = store->settings->find("externalAgentActivity");
  ASSERT_TRUE(published);
  EXPECT_EQ(*published->find("enabled"), JSONValue(false));
  EXPECT_EQ(*published->find("permissionSyncPending"), JSONValue(false));
}

class StoreMusic : public StoreHelpers {
 protected:
  StoreMusic() { nowPlaying = &center; }
  // The listener observes the source: it goes first.
  void TearDown() override { store.reset(); }

  // The "listening" member of each track report, in the order sent.
  std::vector<JSONValue> reports() {
    std::vector<JSONValue> found;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.route == "v1/music") found.push_back(*parseJSON(request.body).find("listening"));
    }
    return found;
  }
  void settle() {
    ASSERT_TRUE(executor.runUntil([&] { return store->musicUploadTask && store->musicUploadTask->isDone(); }));
  }

  platform::FakeNowPlayingSource center;
};

TEST_F(StoreMusic, ReportsReachTheBackendInTheOrderOfTheEvents) {
  store->localPreferences["musicListeningEnabled"] = true;
  run(store->syncMusic(bound));
  ASSERT_TRUE(store->musicListener);
  EXPECT_TRUE(store->musicListener->isListening());
  backend.withMusic([](fake::FakeMusicPlane& plane) { EXPECT_TRUE(plane.enabled); });

  store->reportMusicEvent(bound, NativeMusicEvent::started(NativeMusicTrack{"First", "Band", "spotify", 1000}));
  store->reportMusicEvent(bound, NativeMusicEvent::started(NativeMusicTrack{"Second", "Band", "spotify", 2000}));
  store->reportMusicEvent(bound, NativeMusicEvent::ended());
  settle();
  const std::vector<JSONValue> sentTracks = reports();
  ASSERT_EQ(sentTracks.size(), 3u);
  EXPECT_EQ(sentTracks[0].text("title", ""), "First");
  EXPECT_EQ(sentTracks[1].text("title", ""), "Second");
  EXPECT_TRUE(sentTracks[2].isNull());
}

TEST_F(StoreMusic, AConsentWithdrawnWhileThePermissionIsSentLeavesListeningOff) {
  store->localPreferences["musicListeningEnabled"] = true;
  fake::FakeAnswer held = fake::FakeAnswer::withJSON(JSONValue::object({{"enabled", true}, {"listening", nullptr}}));
  held.generation = fake::FakeAnswer::Generation::echo;
  held.held = true;
  backend.script("v1/music/permission", held);
  auto syncing = spawn(executor, store->syncMusic(bound));
  ASSERT_TRUE(awaitRequests(backend.requests().size() + 1));
  store->localPreferences["musicListeningEnabled"] = false;
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return syncing.isDone(); }));
  EXPECT_FALSE(store->musicListener);
  EXPECT_FALSE(store->error()->has_value());

  // A start queued now is dropped by the consent; an end is still told.
  store->reportMusicEvent(bound, NativeMusicEvent::started(NativeMusicTrack{"First", "Band", "spotify", 1000}));
  store->reportMusicEvent(bound, NativeMusicEvent::ended());
  settle();
  EXPECT_EQ(reports(), std::vector<JSONValue>{JSONValue()});
}

TEST_F(StoreHelpers, TheAmbientFetchKeepsWhatCanBeShownAndWithdrawsTheRest) {
  backend.withDeliveries([](fake::FakeDeliveryPlane& plane) {
    // A record that does not read.
    plane.deliveries.push_back(JSONValue::object({{"candidateId", "cand-8"}, {"deliveryId", "del-8"}}));
  });
  store->requireAmbientDelivery(bound);
  store->agentHooks = helpers.hooks;
  const auto fetchIDs = [&] {
    std::vector<std::string> ids;
    for (const BackendDelivery& kept : runToEnd(executor, helpers.ambient->operations.fetch())) {
      ids.push_back(kept.candidateId);
    }
    return ids;
  };
  // A millisecond before the wait expires it is shown.
  executor.virtualClock().setWallTime(Clock::WallTime(std::chrono::milliseconds(1700000600000 - 1)));
  EXPECT_EQ(fetchIDs(), (std::vector<std::string>{"cand-1", "cand-2", "cand-3"}));
  // At its expiry it is withdrawn.
  executor.virtualClock().setWallTime(Clock::WallTime(std::chrono::milliseconds(1700000600000)));
  EXPECT_EQ(fetchIDs(), (std::vector<std::string>{"cand-1", "cand-2"}));

  std::vector<std::string> cancelled;
  std::set<std::string> operations;
  for (const fake::FakeRequest& request : backend.requests()) {
    if (request.route != "v1/deliveries/cancel") continue;
    const JSONValue body = parseJSON(request.body);
    cancelled.push_back(body.text("candidateId", ""));
    operations.insert(body.text("operationId", ""));
  }
  EXPECT_EQ(cancelled, std::vector<std::string>{"cand-3"});
  EXPECT_EQ(operations.size(), 1u);
  // The skipped record is logged by each fetch, at a level the runtime log
  // keeps.
  const std::vector<JSONValue> skipped = records("ambient.delivery_skipped");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped.front().text("levelLabel", ""), "warn");
}

TEST_F(StoreHelpers, AmbientPlaybackWaitsForAFreeUserAndTheAttentionMirrorPublishesChangesOnly) {
  store->requireAmbientDelivery(bound);
  int played = 0;
  store->onAmbientPlayback = [&](BackendDelivery, std::function<bool()>) -> Task<std::string> {
    ++played;
    co_return "completed";
  };
  const auto play = [&] {
    return runToEnd(executor, helpers.ambient->operations.play(BackendDelivery{}, [] { return true; }));
  };
  struct Case {
    const char* name;
    std::function<void(bool)> set;
  } cases[] = {
      {"busy", [&](bool on) { store->isBusy.set(on); }},
      {"quiet",
       [&](bool on) { store->quietSignals = on ? std::set<std::string>{"screen_shared"} : std::set<std::string>{}; }},
      {"suspended", [&](bool on) { store->captureSuspended = on; }},
      {"disconnected", [&](bool on) { store->isConnected.set(!on); }},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    one.set(true);
    EXPECT_EQ(play(), "cancelled");
    one.set(false);
  }
  EXPECT_EQ(played, 0);
  EXPECT_EQ(play(), "completed");
  EXPECT_EQ(played, 1);

  int published = 0;
  auto subscription = store->snapshot.subscribe([&](const JSONValue&) { ++published; });
  published = 0;
  helpers.ambient->waiting = "cand-1";
  store->publishAmbientAttention(*helpers.ambient);
  store->publishAmbientAttention(*helpers.ambient);
  EXPECT_EQ(*store->snapshot->find("proactiveAttention"), JSONValue::object({{"id", "cand-1"}}));
  EXPECT_EQ(published, 1);
  store->quietSignals = {"screen_shared"};
  store->publishAmbientAttention(*helpers.ambient);
  EXPECT_TRUE(store->snapshot->find("proactiveAttention")->isNull());
}

class StoreCapture : public StoreHelpers {
 protected:
  void SetUp() override {
    StoreHelpers::SetUp();
    store->onCaptureScreen = []() -> Task<std::shared_ptr<NativeCapturedScreen>> { co_return nullptr; };
    backend.withActivity([](fake::FakeActivityPlane& plane) { plane.captureEnabled = true; });
  }
  void sample(JSONValue debug) {
    JSONValue::Object current = store->settings->dictionary();
    current.insert_or_assign("debug", std::move(debug));
    store->settings.set(JSONValue(std::move(current)));
    helpers.log->clear();
    run(store->resumeCapture());
  }
};

TEST_F(StoreCapture, TheSamplerTakesItsSettingsWithinTheirBounds) {
  sample(parseJSON(R"({"activitySamplingEnabled":true,"activitySamplingIntervalSeconds":5})"));
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"artifacts.prune", R"(sampler.start [30,0.2,15,"none",3])"}));
  EXPECT_EQ(helpers.sampler->settings.rotationMinutes, 15);

  // Whole numbers only where they fit; a fraction is cut toward zero.
  sample(parseJSON(R"({"activitySamplingEnabled":true,"activityAutoOrganizeIntervalMinutes":1e300,)"
                   R"("activitySamplingArtifactRetentionDays":2.9,"activitySamplingArtifactMode":"keep"})"));
  EXPECT_EQ(*helpers.log, std::vector<std::string>{R"(sampler.start [30,0.2,15,"keep",2])"});

  // A policy the sampler refuses leaves it as it was and blocks capture.
  helpers.sampler->isRunning = false;
  sample(parseJSON(R"({"activitySamplingEnabled":true,"activitySamplingIntervalSeconds":2000})"));
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"sampler.handleFailure"});
  EXPECT_FALSE(helpers.sampler->running());
  EXPECT_EQ(store->captureFailureCode, "invalid_capture_policy");
  EXPECT_EQ(store->captureHealthStatus(), "blocked");
}

TEST_F(StoreCapture, SamplingStopsWithoutItsSwitchItsOnboardingOrTheAccountsConsent) {
  const std::size_t reads = sent("v1/activity/capture");
  sample(parseJSON(R"({"activitySamplingEnabled":"true"})"));
  EXPECT_EQ(*helpers.log, std::vector<std::string>{});  // no sampler was made yet
  store->captureSampler = helpers.sampler;
  sample(parseJSON(R"({"activitySamplingEnabled":"true"})"));
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"sampler.stop"});

  OnboardingView unfinished;
  store->onboardingState.set(unfinished);
  sample(parseJSON(R"({"activitySamplingEnabled":true})"));
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"sampler.stop"});
  EXPECT_EQ(sent("v1/activity/capture"), reads);

  OnboardingView finished;
  finished.completedAt = 1;
  store->onboardingState.set(finished);
  backend.withActivity([](fake::FakeActivityPlane& plane) { plane.captureEnabled = false; });
  sample(parseJSON(R"({"activitySamplingEnabled":true})"));
  EXPECT_EQ(helpers.log->front(), "sampler.stop");
  EXPECT_EQ(*store->settings->find("debug")->find("activitySamplingEnabled"), JSONValue(false));
}

TEST_F(StoreCapture, ADisconnectDuringThePermissionReadChangesNothing) {
  fake::FakeAnswer held = fake::FakeAnswer::withJSON(
      JSONValue::object({{"revision", 0}, {"enabled", true}, {"externalAgentEnabled", false}}));
  held.generation = fake::FakeAnswer::Generation::echo;
  held.held = true;
  backend.script("v1/activity/capture", held);
  JSONValue::Object current = store->settings->dictionary();
  current.insert_or_assign("debug", parseJSON(R"({"activitySamplingEnabled":true})"));
  store->settings.set(JSONValue(std::move(current)));
  auto resuming = spawn(executor, store->resumeCapture());
  ASSERT_TRUE(awaitRequests(backend.requests().size() + 1));
  store->isConnected.set(false);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return resuming.isDone(); }));
  EXPECT_FALSE(store->captureSampler);
  EXPECT_TRUE(helpers.log->empty());
}

TEST_F(StoreCapture, SamplerFailuresAreRecordedOncePerCodeUntilItRecovers) {
  store->requireCaptureSampler();
  FakeCaptureSampler& sampler = *helpers.sampler;
  const auto fail = [&](const char* code) { sampler.onFailure(std::make_exception_ptr(BackendFailure(code))); };
  fail("ocr_unavailable");
  fail("ocr_unavailable");
  fail("capture_denied");
  EXPECT_EQ(failures("capture.blocked"), (std::vector<std::string>{"ocr_unavailable/sample", "capture_denied/sample"}));
  EXPECT_EQ(store->captureFailureCode, "capture_denied");
  EXPECT_EQ(store->captureHealthStatus(), "blocked");

  sampler.onRecovered();
  sampler.onRecovered();
  EXPECT_EQ(failures("capture.recovered"), std::vector<std::string>{"capture_denied/sample"});
  EXPECT_FALSE(store->captureFailure);
  EXPECT_FALSE(store->captureFailureCode);
  EXPECT_NE(store->captureHealthStatus(), "blocked");
  // After a recovery the same code is news again.
  fail("ocr_unavailable");
  EXPECT_EQ(failures("capture.blocked").size(), 3u);

  // Skipped samples are logged, not failures; only automatic quiet skips.
  ASSERT_TRUE(sampler.skipReason);
  store->localPreferences["quietUntil"] = 4e9;
  EXPECT_EQ(sampler.skipReason(), std::nullopt);
  store->quietSignals = {"screen_shared"};
  EXPECT_EQ(sampler.skipReason(), "automatic_quiet");
  sampler.onSkipped("automatic_quiet");
  EXPECT_EQ(failures("capture.skipped"), std::vector<std::string>{"automatic_quiet/?"});
  EXPECT_EQ(store->captureFailureCode, "ocr_unavailable");
}

TEST_F(StoreCapture, TheWindowInFrontIsReadOnlyWithItsCapabilityAndAfterTheNotice) {
  int reads = 0;
  store->onForegroundIdentity = [&]() -> std::optional<JSONValue> {
    ++reads;
    return JSONValue::object({{"id", "org.example.editor"}});
  };
  store->requireCaptureSampler();
  EXPECT_FALSE(helpers.sampler->foregroundProbe);

  store->captureSampler.reset();
  connect(*store, {"activity.foreground"});
  store->requireCaptureSampler();
  ASSERT_TRUE(helpers.sampler->foregroundProbe);
  EXPECT_EQ(helpers.sampler->foregroundProbe(), std::nullopt);
  EXPECT_EQ(reads, 0);
  store->markForegroundNoticeShown();
  EXPECT_EQ(helpers.sampler->foregroundProbe(), JSONValue::object({{"id", "org.example.editor"}}));
  EXPECT_EQ(reads, 1);
}

// The account's AI model configuration, changed through the store's
// command and settled by its refresh.
class StoreModel : public StoreHelpers {
 protected:
  static constexpr const char* change = R"({"credentialDestinationConfirmed":true,"provider":"openai","model":"m",
      "baseURL":"https://api.example","selectSource":true,"apiKey":"sk-secret"})";

  std::filesystem::path journal() const { return store->captureDirectory() / "model" / "model-configuration.json"; }
  std::size_t changesSent() {
    std::size_t posts = 0;
    for (const fake::FakeRequest& request : backend.requests()) {
      posts += request.route == "v1/model/configuration" && request.method == "POST";
    }
    return posts;
  }
  const JSONValue& published(const char* key) const {
    static const JSONValue missing;
    const JSONValue* value = store->settings->find(key);
    return value ? *value : missing;
  }
  // Runs the command until the read that comes before its change waits at
  // the backend, which then answers the current view.
  TaskHandle<JSONValue> heldRead() {
    fake::FakeAnswer held;
    backend.withActivity([&](fake::FakeActivityPlane& plane) {
      held = fake::FakeAnswer::withJSON(plane.modelView(bound->binding().generation));
    });
    held.held = true;
    backend.script("v1/model/configuration", held);
    auto running = spawn(executor, store->invoke("provider.configure", parseJSON(change).dictionary()));
    const auto waiting = [&] {
      const auto all = backend.requests();
      return std::any_of(all.begin(), all.end(),
                         [](const fake::FakeRequest& r) { return r.route == "v1/model/configuration"; });
    };
    for (std::size_t seen = backend.requests().size(); !waiting(); ++seen) {
      if (!awaitRequests(seen + 1)) {
        ADD_FAILURE() << "the configuration was never read";
        break;
      }
    }
    return running;
  }
};

TEST_F(StoreModel, AChangeWhoseAnswerWasLostIsSettledByTheRefreshOfTheNextStart) {
  // The read, then the change, whose answer is lost after it took effect.
  backend.dropAnswerOfRequest(2);
  EXPECT_EQ(invoke(*store, "provider.configure", change).rfind("backend:", 0), 0u);
  EXPECT_EQ(published("modelConfigurationPending"), JSONValue(true));
  ASSERT_TRUE(std::filesystem::exists(journal()));

  // The next start of the same profile.
  store = makeStore();
  bound = connect(*store);
  // A failed read keeps the change journaled and publishes nothing.
  backend.script("v1/model/configuration", fake::FakeAnswer::error(503, "backend_unavailable"));
  run(store->refresh(false));
  EXPECT_TRUE(std::filesystem::exists(journal()));
  EXPECT_EQ(published("aiProvider"), JSONValue());

  run(store->refresh(false));
  EXPECT_FALSE(std::filesystem::exists(journal()));
  EXPECT_EQ(published("modelConfigurationPending"), JSONValue(false));
  EXPECT_EQ(published("aiProvider"), JSONValue("openai"));
  EXPECT_EQ(published("hasAiApiKey"), JSONValue(true));
  EXPECT_EQ(changesSent(), 1u);
  EXPECT_EQ(writeJSON(*store->settings).find("sk-secret"), std::string::npos);
  EXPECT_EQ(writeJSON(*store->snapshot).find("sk-secret"), std::string::npos);
}

TEST_F(StoreModel, OneChangeRunsAtATimeAndARefreshMeanwhileLeavesItAlone) {
  TaskHandle<JSONValue> first = heldRead();
  const std::size_t requests = backend.requests().size();
  EXPECT_EQ(invoke(*store, "provider.configure", change), "backend:model_configuration_busy");
  run(store->refresh(false));
  for (std::size_t i = requests; i < backend.requests().size(); ++i) {
    EXPECT_NE(backend.requests()[i].route, "v1/model/configuration");
  }
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  EXPECT_EQ(parseJSON(outcome([&] { return first.get(); })).text("aiProvider", ""), "openai");
  EXPECT_EQ(changesSent(), 1u);
}

TEST_F(StoreModel, AChangeReachesTheBackendOnlyForTheSessionItWasMadeFor) {
  // Suspended capture does not hold a change back.
  store->captureSuspended = true;
  EXPECT_EQ(parseJSON(invoke(*store, "provider.configure", change)).text("aiProvider", ""), "openai");
  EXPECT_EQ(changesSent(), 1u);
  store->captureSuspended = false;

  // Rebound while the configuration is read before the change: the
  // change is refused here, without a request.
  TaskHandle<JSONValue> running = heldRead();
  connect(*store);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return running.isDone(); }));
  EXPECT_EQ(outcome([&] { return running.get(); }), "backend:binding_mismatch");
  EXPECT_EQ(changesSent(), 1u);
}

TEST_F(StoreModel, TheConfigurationIsPublishedOnlyWhenItChangesTheSettings) {
  NativeModelConfiguration& model = store->requireModelConfiguration();
  run(model.recover());
  int told = 0;
  store->onSettingsChanged = [&](const JSONValue&) { ++told; };
  int settingsPublished = 0;
  auto subscription = store->settings.subscribe([&](const JSONValue&) { ++settingsPublished; });
  settingsPublished = 0;

  store->publishModelConfiguration(model);
  EXPECT_EQ(published("aiProvider"), JSONValue("ollama"));
  EXPECT_EQ(*store->snapshot->find("settings"), *store->settings);
  store->publishModelConfiguration(model);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(settingsPublished, 1);

  // Neither a disconnected store nor an object of an earlier connection
  // publishes.
  NativeModelConfiguration other(
      bound->binding(), profile.path() / "elsewhere",
      [](std::optional<std::string>) -> Task<JSONValue> { co_return JSONValue(); },
      [](JSONValue, std::int64_t, std::string) -> Task<JSONValue> { co_return JSONValue(); });
  backend.withActivity([](fake::FakeActivityPlane& plane) {
    plane.modelConfiguration.mutableObject()->insert_or_assign("model", "llama3.2");
  });
  run(model.recover());
  store->isConnected.set(false);
  store->publishModelConfiguration(model);
  store->isConnected.set(true);
  store->publishModelConfiguration(other);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(settingsPublished, 1);
}

TEST_F(StoreHelpers, OneWebhookFlushRunsAtATimeAndAStoppedOneEndsQuietly) {
  helpers.webhook->readTakes = std::chrono::seconds(5);
  store->flushWebhook(true);
  store->flushWebhook(true);
  executor.runUntilIdle();
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"webhook.readCurrent"});

  store->stopWebhook();
  store->flushWebhook(true);
  executor.runUntilIdle();
  ASSERT_TRUE(store->webhookTask);
  const TaskHandle<void> second = *store->webhookTask;
  executor.advance(std::chrono::seconds(6));
  EXPECT_TRUE(second.isDone());
  EXPECT_FALSE(store->webhookTask);
  EXPECT_FALSE(store->error()->has_value());
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"webhook.readCurrent", "webhook.readCurrent", "webhook.poll"}));

  // A refresh while the configuration is busy skips the read and still
  // drains the tasks.
  helpers.log->clear();
  helpers.webhook->busy = true;
  store->flushWebhook(true);
  executor.runUntilIdle();
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"webhook.poll"});
  helpers.webhook->busy = false;

  // Deliveries stop while capture is suspended; a stale configuration
  // publishes nothing.
  store->captureSuspended = true;
  const BackendWebhookTask task(JSONValue::object({{"generation", backend.account().generation},
                                                   {"taskId", "task-1"},
                                                   {"connectionId", "conn-1"},
                                                   {"eventId", "card:42"},
                                                   {"kind", "activity_card"},
                                                   {"body", "{}"},
                                                   {"timeoutMs", 25000},
                                                   {"status", "running"},
                                                   {"revision", 1},
                                                   {"attempts", 0},
                                                   {"createdAt", 1000},
                                                   {"nextAt", 1000},
                                                   {"attemptId", "att-1"},
                                                   {"deadline", nullptr},
                                                   {"result", nullptr}}));
  auto refused = failureOf<BackendFailure>(executor, helpers.webhookRunner->operations.deliver(task));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), "binding_mismatch");
  EXPECT_TRUE(helpers.sent.empty());
  const JSONValue before = *store->settings;
  FakeWebhookConfiguration stale(helpers.log);
  store->publishWebhook(stale);
  EXPECT_EQ(*store->settings, before);
}

}  // namespace
}  // namespace kw::testing
