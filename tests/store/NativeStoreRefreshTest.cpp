#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

// A connected store whose device host answers the permission read.
class Refresh : public StoreTest {
 protected:
  Refresh() : store(makeStore()) {
    store->onDeviceCall = [](std::string, NativeStore::Params) -> Task<JSONValue> {
      co_return JSONValue::object({{"screenRecording", "granted"}});
    };
    connect(*store);
    // A bound profile's session journals its activity jobs, which every pass reloads.
    store->backendSession = journaledSession({"memory.v2", "integrations.webhook"});
    store->webhookRunner = helpers.webhookRunner;
  }

  std::size_t count(const std::string& call) const {
    return static_cast<std::size_t>(std::count(helpers.log->begin(), helpers.log->end(), call));
  }
  std::size_t readsOf(const std::string& route) const {
    std::size_t count = 0;
    for (const auto& request : backend.requests()) count += request.route == route && request.method == "GET";
    return count;
  }
  JSONValue statusOf(const std::string& area) const {
    const JSONValue* status = store->snapshot->find("refreshStatus");
    const JSONValue* entry = status ? status->find(area) : nullptr;
    return entry ? *entry : JSONValue();
  }

  std::unique_ptr<NativeStore> store;
};

TEST_F(Refresh, CleanPassPublishesEveryAreaClearsTheErrorAndReadiesThePresentationOnce) {
  store->restoringError = true;
  store->setError("an earlier failure");
  store->restoringError = false;
  store->localPreferences["quietAutomaticEnabled"] = JSONValue(false);
  int ready = 0;
  store->onPresentationReady = [&] { ready += 1; };
  std::vector<JSONValue> characters;
  store->onCharacterChanged = [&](const JSONValue& character) { characters.push_back(character); };

  run(store->refresh(false));

  for (const char* area : {"settings", "modelConfiguration", "character", "permissions"}) {
    EXPECT_EQ(statusOf(area), parseJSON(R"({"stale":false})")) << area;
  }
  EXPECT_EQ(store->error().get(), std::nullopt);
  EXPECT_EQ(store->settingsRevision, 4);
  EXPECT_EQ(store->characterRevision, 9);
  EXPECT_EQ(store->settings->text("timeZone", ""), "Asia/Tokyo");
  EXPECT_EQ(store->settings->find("quietAutomaticEnabled")->boolean(), false);
  EXPECT_EQ(*store->snapshot->find("settings"), *store->settings);
  EXPECT_EQ(store->snapshot->find("permissions")->text("screenRecording", ""), "granted");
  EXPECT_TRUE(store->snapshot->find("analysisHealth")->isNull());
  EXPECT_EQ(ready, 1);
  ASSERT_EQ(characters.size(), 1u);
  EXPECT_EQ(characters[0].number("revision", 0), 9);
  EXPECT_EQ(store->activityDataRevision.get(), 0);

  run(store->refresh(true));
  EXPECT_EQ(ready, 1);
  EXPECT_FALSE(store->onPresentationReady);
  EXPECT_EQ(store->activityDataRevision.get(), 1);
  EXPECT_TRUE(failures().empty());
}

// Callers that arrive while a pass runs share exactly one more pass, which
// serves their workspace flag; all of them return when it has ended.
TEST_F(Refresh, CallersDuringAPassShareOneMorePass) {
  fake::FakeAnswer held = fake::FakeAnswer::error(500, "internal_error");
  held.held = true;
  backend.script("v1/settings", held);
  auto first = spawn(executor, store->refresh(false));
  ASSERT_TRUE(awaitRequests(1));
  auto second = spawn(executor, store->refresh(false));
  auto third = spawn(executor, store->refresh(true));
  auto fourth = spawn(executor, store->refresh(false));
  executor.runUntilIdle();
  EXPECT_FALSE(second.isDone());
  backend.release();
  ASSERT_TRUE(
      executor.runUntil([&] { return first.isDone() && second.isDone() && third.isDone() && fourth.isDone(); }));

  EXPECT_EQ(readsOf("v1/settings"), 2u);
  EXPECT_EQ(readsOf("v1/character"), 2u);
  // Only the second pass carried the workspace flag.
  EXPECT_EQ(store->activityDataRevision.get(), 1);
  EXPECT_FALSE(store->refreshTask.has_value());
}

// A failing area keeps its last value, is recorded once per code, shows in
// the joined line, and logs one recovery when it reads again.
TEST_F(Refresh, FailuresAreRecordedOnceAndRecoveriesOnce) {
  run(store->refresh(false));
  const JSONValue goodSettings = *store->snapshot->find("settings");
  backend.script("v1/settings", fake::FakeAnswer::error(500, "internal_error"));
  backend.script("v1/settings", fake::FakeAnswer::error(500, "internal_error"));
  store->onDeviceCall = nullptr;

  run(store->refresh(false));
  EXPECT_EQ(statusOf("settings").flag("stale", false), true);
  EXPECT_EQ(statusOf("character"), parseJSON(R"({"stale":false})"));
  EXPECT_EQ(*store->snapshot->find("settings"), goodSettings);
  EXPECT_EQ(statusOf("permissions").text("error", ""), "local_device_unavailable");
  ASSERT_TRUE(store->error().get());
  EXPECT_EQ(*store->error().get(), statusOf("settings").text("error", "") + "; local_device_unavailable");
  EXPECT_TRUE(store->isConnected.get());

  run(store->refresh(false));
  run(store->refresh(false));
  EXPECT_EQ(failures(), (std::vector<std::string>{"internal_error/refresh.settings",
                                                  "local_device_unavailable/refresh.permissions"}));
  EXPECT_EQ(failures("refresh.recovered"), (std::vector<std::string>{"internal_error/refresh.settings"}));
  EXPECT_EQ(statusOf("settings"), parseJSON(R"({"stale":false})"));
}

// The backend withdrawing this device's authority on settings, model
// configuration or character drops everything shown on that authority;
// the local permission read never does.
TEST_F(Refresh, AuthorityCodesDropTheBindingsDataButPermissionsNeverDo) {
  const char* codes[] = {
      "unauthorized",          "device_revoked",           "generation_mismatch",       "binding_mismatch",
      "desktop_replaced",      "data_generation_mismatch", "companion_opt_in_required", "session_invalid",
      "history_source_changed"};
  const char* routes[] = {"v1/settings", "v1/model/configuration", "v1/character"};
  int index = 0;
  for (const char* code : codes) {
    const std::string route = routes[index++ % 3];
    SCOPED_TRACE(std::string(code) + " on " + route);
    store = makeStore();
    store->localPreferences = {{"quietUntil", JSONValue(0)}};
    connect(*store);
    store->onDeviceCall = [code](std::string, NativeStore::Params) -> Task<JSONValue> {
      throw BackendFailure(code);
      co_return JSONValue();
    };
    run(store->refresh(false));
    ASSERT_TRUE(store->isConnected.get()) << "a permission failure kept the binding";
    EXPECT_EQ(statusOf("permissions").text("error", ""), code);

    backend.script(route, fake::FakeAnswer::error(409, code));
    const std::int64_t generation = store->dataGeneration().get();
    run(store->refresh(false));
    EXPECT_FALSE(store->isConnected.get());
    EXPECT_EQ(store->dataGeneration().get(), generation + 1);
    EXPECT_EQ(store->settings.get(), parseJSON(R"({"quietUntil":0})"));
    ASSERT_EQ(store->snapshot->dictionary().size(), 1u);
    EXPECT_TRUE(store->snapshot->find("refreshStatus"));
    ASSERT_TRUE(store->error().get());
    EXPECT_NE(store->error().get()->find(code), std::string::npos);
  }
}

// What the character read answering "device_revoked" leaves behind.
TEST_F(Refresh, RevokedDeviceOnTheCharacterRead) {
  store->localPreferences = {{"quietAutomaticEnabled", JSONValue(true)}};
  JSONValue character = JSONValue(0);
  store->onCharacterChanged = [&](const JSONValue& value) { character = value; };
  backend.script("v1/character", fake::FakeAnswer::error(409, "device_revoked"));

  run(store->refresh(false));

  EXPECT_FALSE(store->isConnected.get());
  ASSERT_EQ(store->snapshot->dictionary().size(), 1u);
  EXPECT_EQ(store->snapshot->find("refreshStatus")->find("character")->flag("stale", false), true);
  EXPECT_EQ(store->settings.get(), JSONValue(store->localPreferences));
  EXPECT_EQ(failures(), std::vector<std::string>{"device_revoked/refresh.character"});
  EXPECT_TRUE(character.isNull());
}

// A pass overtaken by a stop or a change of data source publishes nothing.
TEST_F(Refresh, OvertakenPassPublishesNothing) {
  fake::FakeAnswer held = fake::FakeAnswer::domain(JSONValue());
  held.held = true;
  for (const bool bySourceChange : {false, true}) {
    SCOPED_TRACE(bySourceChange ? "data source changed" : "stopped");
    store = makeStore();
    store->onDeviceCall = nullptr;
    connect(*store);
    store->backendSession = journaledSession({"memory.v2", "integrations.webhook"});
    backend.clearRequests();
    backend.script("v1/character", held);
    const JSONValue before = store->snapshot.get();
    auto refresh = spawn(executor, store->refresh(true));
    ASSERT_TRUE(awaitRequests(3));  // settings, then model configuration and character
    if (bySourceChange) {
      store->setDataGeneration(store->dataGeneration().get() + 1);
    } else {
      store->cancelRefresh();
    }
    backend.release();
    ASSERT_TRUE(executor.runUntil([&] { return refresh.isDone(); }));
    EXPECT_EQ(store->snapshot.get(), before);
    EXPECT_EQ(store->error().get(), std::nullopt);
    EXPECT_EQ(store->activityDataRevision.get(), 0);
  }
}

// --- The timer ---

struct TimerCase {
  const char* name;
  // Applied before each 15-second tick, numbered from 1.
  std::function<void(NativeStore&, int tick, bool& window)> before;
  std::vector<int> refreshingTicks;
};

TEST_F(Refresh, TimerRefreshesInsideTheWindowEveryTickAndOutsideEveryFourth) {
  const TimerCase cases[] = {
      {"window closed", [](NativeStore&, int, bool&) {}, {4, 8}},
      {"window open", [](NativeStore&, int, bool& window) { window = true; }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"window opens after 30 s", [](NativeStore&, int tick, bool& window) { window = tick >= 3; }, {3, 4, 5, 6, 7, 8}},
      {"busy when due", [](NativeStore& s, int tick, bool&) { s.isBusy.set(tick == 4); }, {5}},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    store = makeStore();
    connect(*store);
    store->webhookRunner = helpers.webhookRunner;
    bool window = false;
    store->hasPollingWindow = [&window] { return window; };
    store->startRefreshTimer();
    std::vector<int> refreshed;
    for (int tick = 1; tick <= 8; ++tick) {
      c.before(*store, tick, window);
      backend.clearRequests();
      executor.advance(15s);
      ASSERT_TRUE(executor.runUntil([&] { return !store->refreshTask.has_value(); }));
      if (readsOf("v1/settings") > 0) refreshed.push_back(tick);
    }
    EXPECT_EQ(refreshed, c.refreshingTicks);
    store->invalidateRefreshTimer();
  }
}

// Without a polling window the fourth tick refreshes, settings before the
// character; a busy store skips it, and the webhook policy is re-read on
// every due tick all the same.
TEST_F(Refresh, SixtySecondsBringOneSettingsReadUnlessBusy) {
  helpers.log->clear();
  store->startRefreshTimer();
  executor.advance(45s);
  executor.runUntilIdle();
  EXPECT_EQ(readsOf("v1/settings"), 0u);
  EXPECT_EQ(count("webhook.readCurrent"), 0u);
  EXPECT_EQ(count("webhook.poll"), 3u);

  executor.advance(15s);
  ASSERT_TRUE(executor.runUntil([&] { return readsOf("v1/character") == 1; }));
  const auto requests = backend.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].route, "v1/settings");
  EXPECT_EQ(readsOf("v1/settings"), 1u);
  ASSERT_TRUE(executor.runUntil([&] { return !store->refreshTask; }));

  store->isBusy.set(true);
  backend.clearRequests();
  helpers.log->clear();
  executor.advance(60s);
  executor.runUntilIdle();
  EXPECT_EQ(readsOf("v1/settings"), 0u);
  EXPECT_EQ(count("webhook.readCurrent"), 1u);
  EXPECT_EQ(store->periodicRefreshElapsed, 60);
}

// Once invalidated, the timer neither refreshes nor reconnects a store
// that was stopped on purpose.
TEST_F(Refresh, InvalidatedTimerStaysSilent) {
  store->startRefreshTimer();
  store->startRefreshTimer();
  executor.advance(45s);
  store->stopBusinessConnection();
  backend.clearRequests();
  helpers.log->clear();
  executor.advance(15min);
  executor.runUntilIdle();
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_TRUE(helpers.log->empty());
  EXPECT_EQ(executor.pendingTimers(), 0u);
}

// --- Calendar hand-off ---

TEST_F(Refresh, CalendarSnapshotsGoOnlyToTheBoundConnectedSession) {
  const auto bound = store->backendSession;
  run(store->startCalendarImport(bound));
  EXPECT_TRUE(helpers.calendarUploads.empty()) << "the session does not offer calendar import";
  EXPECT_EQ(store->calendarImport.get(), nullptr);

  const auto offering = session({"user-schedule.eventkit"});
  store->backendSession = offering;
  run(store->startCalendarImport(offering));
  ASSERT_EQ(helpers.calendarUploads.size(), 1u);
  EXPECT_EQ(store->calendarImport.get(), helpers.calendar);
  EXPECT_EQ(helpers.log->back(), "calendar.start");

  const std::vector<CalendarSnapshotEvent> events{{std::string(64, 'a'), "Standup", 0, 60, false, true}};
  run(helpers.calendar->upload(events));
  EXPECT_EQ(backend.requests().back().route, "v1/user-schedule/eventkit");

  backend.clearRequests();
  store->backendSession = session({"user-schedule.eventkit"});
  const auto refused = failureOf<BackendFailure>(executor, helpers.calendar->upload(events));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), "binding_mismatch");
  store->backendSession = offering;
  store->isConnected.set(false);
  EXPECT_TRUE(failureOf<BackendFailure>(executor, helpers.calendar->upload(events)));
  EXPECT_TRUE(backend.requests().empty());
}

}  // namespace
}  // namespace kw::testing
