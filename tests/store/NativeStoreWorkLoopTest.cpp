#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The work loop of a bound store against the fake backend, with this
// machine's device methods scripted and time virtual.
class StoreWorkLoop : public StoreTest {
 protected:
  StoreWorkLoop() { analyticsEnabled = false; }

  void start(std::vector<std::string> capabilities, bool suspended = false) {
    stop();
    calls.clear();
    rounds.clear();
    store = makeStore();
    store->onDeviceCall = [this](std::string method, NativeStore::Params) -> Task<JSONValue> {
      calls.push_back(method);
      if (method == "device.system") rounds.push_back(backend.requests().size());
      if (auto failure = failing.find(method); failure != failing.end()) throw BackendFailure(failure->second);
      if (method == "device.system" && !idleSamples.empty()) {
        const double idle = idleSamples.front();
        idleSamples.pop_front();
        JSONValue facts(JSONValue::Object{{"systemIdleSec", JSONValue(idle)}});
        co_return facts;
      }
      co_return answers[method];
    };
    OnboardingView finished;
    finished.completedAt = 1;
    store->onboardingState.set(finished);
    store->surfaceVisibility["pet"] = true;
    bound = connect(*store, std::move(capabilities));
    store->captureSuspended = suspended;
    store->startDeviceReads(bound);
  }

  // Ends the loop of the store before, so that only the new one sleeps.
  void stop() {
    if (!store) return;
    if (store->deviceReadTask) store->deviceReadTask->cancel();
    if (store->localPresenceTask) store->localPresenceTask->cancel();
    executor.runUntilIdle();
  }

  // The rounds (counted by their "device.system" reads) in which the
  // backend saw a request of `method` to `route`.
  std::vector<std::size_t> roundsOf(const std::string& method, const std::string& route) {
    std::vector<std::size_t> found;
    const std::vector<fake::FakeRequest> seen = backend.requests();
    for (std::size_t index = 0; index < seen.size(); ++index) {
      if (seen[index].method != method || seen[index].route != route) continue;
      std::size_t round = 0;
      while (round + 1 < rounds.size() && rounds[round + 1] <= index) ++round;
      found.push_back(round);
    }
    return found;
  }

  std::vector<JSONValue> reportBodies() {
    std::vector<JSONValue> bodies;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method == "POST" && request.route == "v1/presence") bodies.push_back(parseJSON(request.body));
    }
    return bodies;
  }

  std::size_t count(const std::string& method) const { return std::count(calls.begin(), calls.end(), method); }
  std::size_t logged(const std::string& entry) const {
    return std::count(helpers.log->begin(), helpers.log->end(), entry);
  }

  std::map<std::string, JSONValue> answers{
      {"device.capabilities", JSONValue::object({{"methods", JSONValue::array({"device.system", "browser.read"})}})},
      {"window.state", JSONValue::object({{"brannockAvailable", true}})},
      {"device.system", JSONValue::object({{"systemIdleSec", 5}})}};
  // Methods that fail, with the code of their failure.
  std::map<std::string, std::string> failing;
  std::deque<double> idleSamples;
  std::vector<std::string> calls;
  // The number of requests the backend had seen at each "device.system"
  // read: in sessions without observation, one per round.
  std::vector<std::size_t> rounds;
  std::unique_ptr<NativeStore> store;
  std::shared_ptr<NativeBackendSession> bound;
};

TEST_F(StoreWorkLoop, QuietMinutesReportEveryThirtyRoundsAndBackOffThePageReads) {
  start({"presence"});
  driveFor(615.5, 1);

  std::vector<std::size_t> due;
  for (std::size_t round = 0; round <= 615; round += 30) due.push_back(round);
  EXPECT_EQ(roundsOf("POST", "v1/presence"), due);

  // One poll a second in the fast window after the start, then 2, 4, 8, 8...
  std::vector<std::size_t> polls{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 14};
  for (std::size_t round = 22; round <= 615; round += 8) polls.push_back(round);
  EXPECT_EQ(roundsOf("GET", "v1/device/reads"), polls);

  // The user touches the character: the report goes out in the next round.
  store->noteBrannockInteraction();
  driveFor(1, 1);
  EXPECT_EQ(roundsOf("POST", "v1/presence").back(), 616u);
  const std::vector<JSONValue> reports = reportBodies();
  const JSONValue* reported = reports.back().find("explicitAt");
  ASSERT_TRUE(reported);
  EXPECT_EQ(reported->number(), store->explicitAt);
  EXPECT_EQ(count("window.state"), 617u);
}

TEST_F(StoreWorkLoop, WorkAConversationOrQuietKeepPollsFrequent) {
  start({"presence"});
  driveFor(30, 1);
  EXPECT_EQ(store->devicePollInterval, 8);
  EXPECT_EQ(store->deliveryPollInterval, 8);

  helpers.ambient->hadWork = true;
  driveFor(9, 1);
  EXPECT_EQ(store->deliveryPollInterval, 1);
  helpers.ambient->hadWork = false;

  store->isBusy.set(true);
  driveFor(20, 1);
  EXPECT_EQ(store->devicePollInterval, 1);
  EXPECT_EQ(store->deliveryPollInterval, 1);
  store->isBusy.set(false);

  // While quiet, deliveries are looked at every 3 s though the interval
  // itself backs off to 8.
  store->quietSignals = {"screen_shared"};
  driveFor(30, 1);
  const std::size_t before = logged("ambient.poll hold");
  driveFor(30, 1);
  EXPECT_EQ(store->deliveryPollInterval, 8);
  EXPECT_EQ(logged("ambient.poll hold") - before, 10u);
}

TEST_F(StoreWorkLoop, AResetDuringAnAwaitedPollIsKept) {
  start({"presence"});
  driveFor(30.5, 1);
  helpers.reads->pollTakes = std::chrono::seconds(3);
  store->devicePollAt = 0;
  driveFor(1, 1);  // the poll of the round at 31 s is under way
  const std::size_t polls = logged("reads.poll");
  store->resetWorkPolling();
  driveFor(2.7, 1);  // it ended at 34 s
  EXPECT_EQ(store->devicePollAt, 0);
  driveFor(1, 1);
  EXPECT_EQ(logged("reads.poll"), polls + 1);
}

TEST_F(StoreWorkLoop, ASuspendedLoopRunsOneRoundThatReportsTheDeviceBlocked) {
  start({"presence", "presence.observation"}, /*suspended=*/true);
  driveFor(5, [&] { return store->deviceReadTask->isDone(); });
  EXPECT_THAT(calls, ElementsAre("device.system"));
  const std::vector<JSONValue> reports = reportBodies();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(*reports[0].find("deviceBlocked"), JSONValue(true));
  EXPECT_EQ(*reports[0].find("available"), JSONValue(false));
  EXPECT_TRUE(store->deviceReadTask->isDone());
  EXPECT_FALSE(store->localPresenceTask);
  EXPECT_FALSE(store->deviceReadRunner);
  EXPECT_FALSE(store->localUserActive);
}

// A quit's preparation holds capture under a loop that already runs: the
// next round tells the backend that the character is not available here,
// and the loop does no more device work.
TEST_F(StoreWorkLoop, AQuitsPreparationTurnsPresenceUnavailableOnTheRunningLoop) {
  start({"presence", "presence.observation"});
  store->captureSampler = helpers.sampler;
  driveFor(3.5, 2);
  ASSERT_FALSE(reportBodies().empty());
  EXPECT_EQ(*reportBodies().back().find("available"), JSONValue(true));
  const std::size_t reports = reportBodies().size();
  const std::size_t polls = logged("reads.poll");

  const TaskHandle<bool> quitting = spawn(executor, store->prepareForShutdown(executor.clock().uptimeSeconds() + 5));
  driveFor(1, 1);
  ASSERT_TRUE(quitting.isDone());
  EXPECT_TRUE(quitting.get());
  const std::vector<JSONValue> after = reportBodies();
  ASSERT_GT(after.size(), reports);
  EXPECT_EQ(*after.back().find("available"), JSONValue(false));
  driveFor(10, 1);
  EXPECT_EQ(logged("reads.poll"), polls);
}

TEST_F(StoreWorkLoop, TheSessionsCapabilitiesShapeTheLoop) {
  struct Case {
    std::vector<std::string> capabilities;
    JSONValue methods;
    bool loop, runner, player, idleTask;
    std::optional<bool> deviceBlocked;
  };
  const JSONValue pageReads = JSONValue::array({"browser.read"});
  const std::vector<Case> cases{
      {{"presence"}, pageReads, true, true, true, false, std::nullopt},
      {{"presence"}, JSONValue::array({"device.system"}), true, false, true, false, std::nullopt},
      {{"presence"}, JSONValue("browser.read"), true, false, true, false, std::nullopt},
      {{"presence.observation"}, pageReads, true, false, false, true, false},
      {{"memory.v2"}, pageReads, false, false, false, false, std::nullopt},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(writeJSON(one.methods) + " " + one.capabilities.front());
    helpers.ambient = std::make_shared<FakeAmbientDelivery>(helpers.log);
    helpers.reads.reset();
    helpers.readsDirectory.clear();
    backend.withDevices([](fake::FakeDevicePlane& plane) { plane.presenceUpdates.clear(); });
    answers["device.capabilities"] = JSONValue::object({{"methods", one.methods}});
    const std::size_t reportsBefore = reportBodies().size();
    start(one.capabilities);
    driveFor(0.5, one.idleTask ? 2 : one.loop ? 1 : 0);
    EXPECT_EQ(store->deviceReadTask.has_value(), one.loop);
    EXPECT_EQ(store->deviceReadRunner != nullptr, one.runner);
    EXPECT_EQ(store->ambientDelivery != nullptr, one.player);
    EXPECT_EQ(store->localPresenceTask.has_value(), one.idleTask);
    if (!one.loop) continue;
    EXPECT_EQ(helpers.readsDirectory.empty(), !one.runner);
    const std::vector<JSONValue> reports = reportBodies();
    ASSERT_EQ(reports.size(), reportsBefore + 1);
    EXPECT_EQ(*reports.back().find("deviceCapabilities"),
              one.runner ? JSONValue::array({"browser.read"}) : JSONValue(JSONValue::Array{}));
    const JSONValue* blocked = reports.back().find("deviceBlocked");
    EXPECT_EQ(blocked ? blocked->boolean() : std::nullopt, one.deviceBlocked);
  }
}

TEST_F(StoreWorkLoop, LosingAuthorityDisconnectsStopsTheSamplerAndEndsTheLoop) {
  for (const std::string code :
       {"unauthorized", "session_invalid", "device_revoked", "generation_mismatch", "binding_mismatch"}) {
    SCOPED_TRACE(code);
    failing = {{"window.state", code}};
    start({"presence"});
    store->captureSampler = helpers.sampler;
    const std::size_t stops = logged("sampler.stop");
    driveFor(3, [&] { return store->deviceReadTask->isDone(); });
    EXPECT_FALSE(*store->isConnected);
    EXPECT_EQ(*store->error(), code);
    EXPECT_EQ(failures().back(), code + "/device_reads.authority");
    EXPECT_EQ(logged("sampler.stop"), stops + 1);
    EXPECT_TRUE(store->deviceReadTask->isDone());
  }
  // Any other failure is shown and the rounds go on.
  failing = {{"window.state", "network_unavailable"}};
  start({"presence"});
  driveFor(3.5, 1);
  EXPECT_TRUE(*store->isConnected);
  EXPECT_EQ(failures().back(), "network_unavailable/device_reads.presence");
  EXPECT_EQ(count("window.state"), 4u);
}

TEST_F(StoreWorkLoop, ASystemReadFailingForMinutesIsRecordedOncePerStageWhileRoundsStayASecondApart) {
  failing = {{"device.system", "local_system_facts_unavailable"}};
  start({"presence", "presence.observation"});
  driveFor(300, 2);
  // Two seconds of waiting for a first sample, then one round a second.
  EXPECT_GE(count("window.state"), 290u);
  EXPECT_LE(count("window.state"), 520u);
  EXPECT_THAT(failures(), UnorderedElementsAre("local_system_facts_unavailable/device_reads.local_idle",
                                               "local_system_facts_unavailable/device_reads.presence"));

  // A success forgets the code, though the error stays shown; the next
  // failure of that code is recorded again.
  failing.clear();
  driveFor(3, 2);
  EXPECT_TRUE(store->error()->has_value());
  failing = {{"device.system", "local_system_facts_unavailable"}};
  driveFor(3, 2);
  EXPECT_EQ(failures().size(), 4u);
}

TEST_F(StoreWorkLoop, TheLocalIdleTaskTellsFreshInputFromIdleness) {
  // The loop's presence fetch never comes back: only the idle task moves.
  fake::FakeAnswer held = fake::FakeAnswer::domain(JSONValue::object({}));
  held.held = true;
  backend.script("v1/presence", held);
  idleSamples = {5, 6, 40, 3, 0.4, 0.6, 130};
  start({"presence.observation"});
  store->presenceIdleThreshold = 120;
  std::vector<bool> woken;
  for (int pass = 0; pass < 7; ++pass) {
    driveFor(pass == 0 ? 0.5 : 1, 1);
    woken.push_back(store->localPresenceWake);
    store->localPresenceWake = false;
  }
  // The first sample has nothing to compare with; a smaller idle time, or
  // one below a second, is fresh input; the last is idle past the threshold.
  EXPECT_EQ(woken, (std::vector<bool>{false, false, false, true, true, true, false}));
  EXPECT_FALSE(store->localUserActive);
}

class StorePresence : public StoreTest {
 protected:
  void SetUp() override {
    store = makeStore();
    store->onBrannockPresenceChanged = [this] { ++changes; };
    store->onCharacterReaction = [this](const std::string& kind) { reactions.push_back(kind); };
  }
  std::unique_ptr<NativeStore> store;
  int changes = 0;
  std::vector<std::string> reactions;
};

TEST_F(StorePresence, TheIdleThresholdDecidesWhetherTheUserIsActiveHere) {
  const JSONValue none = JSONValue::object({});
  store->publishPresence(none, 10, false, false, false);
  EXPECT_FALSE(store->localUserActive);  // no threshold known yet

  const JSONValue document = JSONValue::object({{"idleThresholdSec", 120}, {"userPresence", "active"}});
  store->publishPresence(document, 119, false, false, false);
  EXPECT_TRUE(store->localUserActive);
  EXPECT_EQ(store->observedUserPresence, "active");
  store->localPresenceWake = true;
  store->publishPresence(document, 120, false, false, false);
  EXPECT_FALSE(store->localUserActive);
  EXPECT_FALSE(store->localPresenceWake);

  // Members of another type leave their fields alone; a suspended loop's
  // sample never counts as active.
  store->publishPresence(JSONValue::object({{"idleThresholdSec", "9"}, {"userPresence", 3}}), 10, false, false, false);
  EXPECT_EQ(store->presenceIdleThreshold, 120);
  EXPECT_EQ(store->observedUserPresence, "active");
  EXPECT_TRUE(store->localUserActive);
  store->publishPresence(none, 10, false, false, true);
  EXPECT_FALSE(store->localUserActive);
}

TEST_F(StorePresence, CallbacksFireOnChangeAndEachReactionOnce) {
  const JSONValue staged = JSONValue::object({{"surfaceRole", "pet"}, {"deviceId", "other"}});
  const JSONValue document = JSONValue::object(
      {{"brannockPresence", staged}, {"reaction", JSONValue::object({{"id", "r1"}, {"kind", "wave"}})}});
  store->publishPresence(document, std::nullopt, true, false, false);
  store->publishPresence(document, std::nullopt, true, false, false);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(reactions, std::vector<std::string>{"wave"});

  // A reaction without a text kind is ignored and its id not remembered.
  store->publishPresence(
      JSONValue::object({{"brannockPresence", staged}, {"reaction", JSONValue::object({{"id", "r2"}, {"kind", 1}})}}),
      std::nullopt, true, false, false);
  store->publishPresence(JSONValue::object({{"brannockPresence", staged},
                                            {"reaction", JSONValue::object({{"id", "r2"}, {"kind", "nod"}})}}),
                         std::nullopt, true, false, false);
  EXPECT_EQ(reactions, (std::vector<std::string>{"wave", "nod"}));
  EXPECT_EQ(changes, 1);
  // An idle sample alone never replaces the backend's presence.
  store->publishPresence(JSONValue(), 3, false, false, false);
  EXPECT_EQ(*store->brannockPresence, staged);
}

TEST_F(StoreWorkLoop, PageReadsGoThroughTheDeviceOnlyWhileItServes) {
  answers["browser.read"] = JSONValue::object({});
  start({"presence"});
  driveFor(0.5, 1);
  ASSERT_TRUE(helpers.reads);
  BackendDeviceReadTask task;
  task.url = "https://example.com/a";
  task.mode = "light";
  EXPECT_EQ(runToEnd(executor, helpers.reads->operations.read(task)),
            JSONValue::object({{"status", "complete"}, {"finalUrl", JSONValue()}, {"html", JSONValue()}}));
  store->captureSuspended = true;
  auto refused = failureOf<BackendFailure>(executor, helpers.reads->operations.read(task));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), "device_unavailable");
  EXPECT_EQ(count("browser.read"), 1u);
}

}  // namespace
}  // namespace kw::testing
