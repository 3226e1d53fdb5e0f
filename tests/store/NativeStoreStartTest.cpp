#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/chat/engine/BackendChat.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/ChatReceiptJournal.h"
#include "backend/vault/BackendKeychainItems.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "tests/store/ConnectionStoreFixture.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

// A chat journal whose read of the pending jobs takes a while.
class SlowJournal final : public ChatReceiptJournal {
 public:
  Task<void> save(PendingChat) override { co_return; }
  Task<void> record(ChatReceipt, BackendBinding) override { co_return; }
  Task<std::vector<PendingChat>> pending(BackendBinding) override {
    entered = true;
    if (takes) co_await sleep(*takes);
    co_return std::vector<PendingChat>{};
  }
  std::optional<Clock::Duration> takes;
  bool entered = false;
};

class BusinessStart : public ConnectionStoreTest {
 protected:
  std::shared_ptr<NativeBackendSession> sessionWith(std::vector<std::string> capabilities,
                                                    std::shared_ptr<ChatReceiptJournal> journal = nullptr) {
    auto client = BackendClient::make(binding(), backend.account().tokens.front(), std::move(journal), configuration,
                                      "en-US", nullptr);
    // A bound profile's session journals its activity jobs and onboarding checks.
    const std::shared_ptr<KeychainBackendStore> journals = vault();
    return std::make_shared<NativeBackendSession>(client, capabilities, journals, journals);
  }
  // Turns the agent-hook receiver of the session's binding on, as its state
  // file keeps it.
  void hooksWereOn(NativeStore& store, const std::shared_ptr<NativeBackendSession>& bound) {
    const auto previous = store.backendSession;
    store.backendSession = bound;
    const std::filesystem::path folder = store.captureDirectory() / "agent-hooks";
    store.backendSession = previous;
    std::filesystem::create_directories(folder);
    writeFile(folder / "state.json", R"({"enabled":true})");
    // The receiver's token needs the binding on disk, and the account lets
    // the receiver run.
    run(store.connectionManager().saveBinding(bound->binding()));
    backend.withActivity([](fake::FakeActivityPlane& plane) { plane.externalAgentEnabled = true; });
  }
  // Runs the store's work until `condition` holds, also while an answer
  // the fake holds keeps the store waiting.
  bool reach(const std::function<bool()>& condition) {
    for (int round = 0; round < 800; ++round) {
      executor.runUntilIdle();
      if (condition()) return true;
      backend.waitForRequests(backend.requests().size() + 1, std::chrono::milliseconds(25));
    }
    return false;
  }
  // Whether a helper was asked for `call`: its wait is under way, with no
  // request of the start still on its way to the fake.
  bool logged(const std::string& call) const {
    return std::find(helpers.log->begin(), helpers.log->end(), call) != helpers.log->end();
  }
  // Whether the business connection's loops run.
  static bool loopsRun(const NativeStore& store) {
    return store.deviceReadTask.has_value() || (store.refreshTimer && !store.refreshTimer->isCancelled());
  }
};

TEST_F(BusinessStart, NoSessionLeavesTheStoreUnboundAndAFailingRestoreRecordsItsStage) {
  auto store = makeStore();
  run(store->connectBackend([]() -> Task<NativeStore::Session> { co_return nullptr; }));
  EXPECT_EQ(*store->status, "还没有连接");
  EXPECT_TRUE(*store->connectionRequired);
  EXPECT_FALSE(*store->starting);
  EXPECT_TRUE(records("connection.failed").empty());
  EXPECT_FALSE(loopsRun(*store));

  run(store->connectBackend([]() -> Task<NativeStore::Session> {
    throw BackendFailure("invalid_saved_binding");
    co_return nullptr;
  }));
  ASSERT_TRUE(store->connectionFailure);
  EXPECT_EQ(store->connectionFailure->stage, NativeConnectionFailure::Stage::sessionRestore);
  EXPECT_EQ(store->connectionFailure->code, "invalid_saved_binding");
  const auto failed = records("connection.failed");
  ASSERT_EQ(failed.size(), 1u);
  const JSONValue* fields = failed[0].find("fields");
  EXPECT_EQ((fields ? *fields : failed[0]).text("stage", ""), "sessionRestore");
  EXPECT_EQ(failures().back(), "invalid_saved_binding/connect.session_restore");
  EXPECT_FALSE(*store->isConnected);
  EXPECT_FALSE(*store->starting);
  EXPECT_EQ(*store->status, "后端连接失败");
}

TEST_F(BusinessStart, ACompleteStartRunsEveryLoopOfItsSession) {
  auto store = makeStore();
  auto bound = sessionWith({"memory.v2", "presence", "user-schedule.eventkit", "music.listening"});
  hooksWereOn(*store, bound);
  run(store->connectBackend(bound));
  ASSERT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_EQ(store->backendSession, bound);
  EXPECT_TRUE(loopsRun(*store));
  EXPECT_EQ(*store->calendarImport, helpers.calendar);
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"artifacts.prune", "calendar.start", "hooks.start"}));
  EXPECT_EQ(count("v1/music/permission"), 1u);
  EXPECT_EQ(store->activeProfileRoot, profile.path() / "native-client");
  EXPECT_EQ(*store->dataGeneration(), 2);  // one for the stop ahead of it, one for the start

  // The calendar upload serves this session only while it is bound.
  ASSERT_EQ(helpers.calendarUploads.size(), 1u);
  run(helpers.calendarUploads[0]({}));
  store->stopBusinessConnection();
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"artifacts.prune", "calendar.start", "hooks.start", "calendar.stop",
                                                     "ambient.stop", "hooks.stop"}));
  EXPECT_EQ(failureOf<BackendFailure>(executor, helpers.calendarUploads[0]({})).value_or(BackendFailure("")).code(),
            "binding_mismatch");
}

// A stop while a start waits: the start writes nothing more, starts no
// loop, timer, calendar import or agent-hook receiver, and its session
// brings no request later.
TEST_F(BusinessStart, AStartOvertakenAtAnyWaitStartsNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> capabilities;
    // The fake holds an answer back, to let go after the stop.
    bool heldAnswer;
    // Holds the start at its wait; gives the condition that it is there.
    std::function<std::function<bool()>(NativeStore&, std::shared_ptr<SlowJournal>&)> hold;
  };
  const std::vector<std::string> base = {"memory.v2", "presence", "user-schedule.eventkit", "music.listening"};
  const auto holdRoute = [this](const std::string& route) {
    return [this, route](NativeStore&, std::shared_ptr<SlowJournal>&) -> std::function<bool()> {
      fake::FakeAnswer held = fake::FakeAnswer::error(503, "backend_unavailable");
      held.held = true;
      backend.script(route, held);
      return [this, route] { return count(route) > 0; };
    };
  };
  const std::vector<Case> cases = {
      {"refresh", base, true, holdRoute("v1/settings")},
      {"onboarding", base, true, holdRoute("v1/onboarding")},
      {"chat journal", base, false,
       [](NativeStore&, std::shared_ptr<SlowJournal>& journal) -> std::function<bool()> {
         journal->takes = 5s;
         return [journal] { return journal->entered; };
       }},
      {"music", base, true, holdRoute("v1/music/permission")},
      {"calendar", base, false,
       [this](NativeStore&, std::shared_ptr<SlowJournal>&) -> std::function<bool()> {
         helpers.calendar->startTakes = 5s;
         return [this] { return logged("calendar.start"); };
       }},
      {"agent hooks", base, false,
       [this](NativeStore&, std::shared_ptr<SlowJournal>&) -> std::function<bool()> {
         helpers.hooks->startTakes = 5s;
         return [this] { return logged("hooks.start"); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    helpers.log->clear();
    helpers.calendar->startTakes.reset();
    helpers.hooks->startTakes.reset();
    auto journal = std::make_shared<SlowJournal>();
    auto store = makeStore();
    auto bound = sessionWith(c.capabilities, journal);
    hooksWereOn(*store, bound);
    const std::function<bool()> waiting = c.hold(*store, journal);

    auto start = spawn(executor, store->connectBackend(bound));
    ASSERT_TRUE(reach([&] { return waiting() || start.isDone(); }));
    ASSERT_FALSE(start.isDone());
    const std::string shown = *store->status;
    store->stopBusinessConnection();
    const std::vector<std::string> stoppedLog = *helpers.log;
    if (c.heldAnswer) backend.release();
    executor.advance(5s);
    ASSERT_TRUE(executor.runUntil([&] { return start.isDone(); }));

    EXPECT_FALSE(*store->starting);
    EXPECT_FALSE(*store->isConnected);
    EXPECT_EQ(*store->status, shown);
    EXPECT_FALSE(store->connectionFailure);
    EXPECT_FALSE(loopsRun(*store));
    EXPECT_EQ(*store->calendarImport, nullptr);
    EXPECT_EQ(*helpers.log, stoppedLog);
    EXPECT_TRUE(records("connection.failed").empty());
    const std::size_t seen = backend.requests().size();
    EXPECT_EQ(requestsAfter(15min), seen);
  }
}

// A turn sent before the program last quit, whose job never came back
// final, is followed again when the connection starts: its reply is
// published once, and the journal no longer holds it for the next start.
TEST_F(BusinessStart, AStartFollowsTheJournaledChatJobToItsReply) {
  analyticsEnabled = false;
  auto store = makeStore();
  std::vector<std::string> events;
  store->onChatEvent = [&](const JSONValue& event) {
    events.push_back(event.text("type", "?") + " " + event.text("id", ""));
  };
  auto bound = sessionWith({"memory.v2"}, vault());
  const std::string id = makeUUID();
  backend.chatJobs().script(id, {"queued", "running", "completed"});
  runToEnd(executor, BackendChat(bound->client())
                         .submit(PendingChat::make(bound->binding(), id, "still there?", std::nullopt, std::nullopt)));

  run(store->connectBackend(bound));
  ASSERT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_TRUE(*store->isBusy);
  ASSERT_TRUE(store->activeOperation);
  EXPECT_EQ(store->activeOperation->operationId, id);

  // The refresh timer sleeps beside the chat poll until the job is final.
  driveFor(5, [&] { return executor.pendingTimers() >= 2 || !store->chatTask || store->chatTask->isDone(); });
  EXPECT_FALSE(*store->isBusy);
  EXPECT_FALSE(store->activeOperation);
  EXPECT_EQ(*store->lastReply, "You said: still there?");
  EXPECT_EQ(std::count(events.begin(), events.end(), "done " + id), 1);
  EXPECT_FALSE(store->error()->has_value());

  const int reads = backend.chatJobs().job(id)->reads;
  run(store->connectBackend(sessionWith({"memory.v2"}, vault())));
  ASSERT_TRUE(*store->isConnected);
  EXPECT_FALSE(*store->isBusy);
  EXPECT_FALSE(store->activeOperation);
  EXPECT_EQ(backend.chatJobs().job(id)->reads, reads);
}

// The program stops after a reply was delivered and before its turn left
// the journal: the next start neither tells the reply again nor reads its
// job, and forgets the turn.
TEST_F(BusinessStart, AStopBetweenDeliveryAndForgettingLosesAndRepeatsNothing) {
  analyticsEnabled = false;
  std::vector<std::string> events;
  const auto record = [&](const JSONValue& event) {
    events.push_back(event.text("type", "?") + " " + event.text("id", ""));
  };
  const std::string chatItems = BackendKeychainItems::prefix(binding()) + ":";
  const auto journal = [&] {
    std::vector<std::string> accounts;
    for (const auto& [service, items] : keychain->contents()) {
      for (const auto& item : items) {
        const std::string account = item.account.value_or("");
        if (account.starts_with(chatItems + "operation:") || account.starts_with(chatItems + "terminal:")) {
          accounts.push_back(account.substr(chatItems.size()));
        }
      }
    }
    return accounts;
  };

  auto first = makeStore();
  first->onChatEvent = record;
  run(first->connectBackend(sessionWith({"memory.v2"}, vault())));
  ASSERT_TRUE(*first->isConnected) << first->error()->value_or("");
  backend.chatJobs().script(fake::FakeChatJobs::anyJob, {"completed"});
  // The chat's two writes (the pending save, the final receipt) go
  // through; the program stops right after them.
  keychain->stopAfterWrites(2);
  ASSERT_TRUE(runToEnd(executor, first->sendChat("still there?", "workspace", false)));
  executor.runUntilIdle();
  ASSERT_EQ(events.size(), 2u);
  const std::string id = events.front().substr(std::string("started ").size());
  EXPECT_EQ(events.back(), "done " + id);
  first.reset();
  keychain->restart();
  ASSERT_EQ(journal(), (std::vector<std::string>{"operation:" + id, "terminal:" + id}));

  events.clear();
  auto second = makeStore();
  second->onChatEvent = record;
  run(second->connectBackend(sessionWith({"memory.v2"}, vault())));
  ASSERT_TRUE(*second->isConnected) << second->error()->value_or("");
  executor.runUntilIdle();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(second->activeOperation);
  EXPECT_EQ(backend.chatJobs().job(id)->reads, 0);
  EXPECT_TRUE(journal().empty());
}

TEST_F(BusinessStart, AnOvertakenStartWithoutASessionLeavesTheNewerOneAlone) {
  auto store = makeStore();
  auto first = spawn(executor, store->connectBackend([]() -> Task<NativeStore::Session> {
    co_await sleep(10s);
    co_return nullptr;
  }));
  executor.runUntilIdle();
  run(store->connectBackend(sessionWith({"memory.v2"})));
  ASSERT_TRUE(*store->isConnected);
  executor.advance(10s);
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  EXPECT_FALSE(*store->connectionRequired);
  EXPECT_EQ(*store->status, "已连接后端服务");
  EXPECT_TRUE(*store->isConnected);
}

TEST_F(BusinessStart, TwoStartsLeaveOneTimer) {
  auto store = makeStore();
  run(store->connectBackend(sessionWith({"memory.v2"})));
  run(store->connectBackend(sessionWith({"memory.v2"})));
  ASSERT_TRUE(*store->isConnected);
  const std::size_t reads = count("v1/settings");
  requestsAfter(60s);
  EXPECT_EQ(count("v1/settings"), reads + 1);
}

TEST_F(BusinessStart, ReadinessNeedsTheAccountDataAndTheOnboardingState) {
  struct Case {
    std::string route;
    std::string stage;
  } cases[] = {{"v1/character", "refresh.character"}, {"v1/onboarding", "refresh_onboarding"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    backend.script(c.route, fake::FakeAnswer::error(503, "backend_unavailable"));
    auto store = makeStore();
    auto bound = sessionWith({"memory.v2"});
    run(store->connectBackend(bound));
    EXPECT_FALSE(*store->isConnected);
    EXPECT_EQ(store->backendSession, bound);
    ASSERT_TRUE(store->connectionFailure);
    EXPECT_EQ(store->connectionFailure->stage, NativeConnectionFailure::Stage::initialization);
    const std::vector<std::string> recorded = failures();
    ASSERT_GE(recorded.size(), 2u);
    EXPECT_EQ(recorded[recorded.size() - 2], "backend_unavailable/" + c.stage);
    // The start fails with the text the reader showed.
    EXPECT_EQ(recorded.back().substr(recorded.back().find('/')), "/connect.initialization");
    EXPECT_FALSE(loopsRun(*store));
    EXPECT_EQ(store->activeProfileRoot, std::nullopt);
  }
}

TEST_F(BusinessStart, TheLocalPreferencesAreReadUnderTheirCap) {
  const auto padded = [](std::size_t size) {
    std::string json = R"({"scale":0.5,"analyticsInstallId":"00000000-0000-4000-8000-000000000000"})";
    return json + std::string(size - json.size(), ' ');
  };
  // A file that cannot be used fails the start every time until the user
  // fixes or removes it: it is recorded by the code that names it, and the
  // text shown names the file, what is wrong and what to do.
  const auto damaged = [](const std::string& where) {
    return "native-client/preferences.json is damaged (" + where + "): fix or remove it";
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::string shown;  // empty: the start connects
  } cases[] = {
      {"65,536 bytes", padded(65536), ""},
      {"65,537 bytes", padded(65537), damaged("larger than 65536 bytes")},
      {"an array", "[1]", damaged("the content is not a JSON object")},
      {"cut short", "{\n  \"scale\": 0.5,\n  \"ttsVolume\": ", damaged("line 3, column 16")},
      {"empty", "", damaged("empty")},
      {"a value of the wrong type", R"({"scale":"big"})",
       damaged("a setting has a value this program does not accept")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writePreferences(c.bytes);
    auto store = makeStore();
    run(store->connectBackend(sessionWith({"memory.v2"})));
    EXPECT_EQ(*store->isConnected, c.shown.empty());
    if (c.shown.empty()) {
      EXPECT_EQ(store->localPreferences.count("scale"), 1u);
      EXPECT_EQ(store->localPreferences.count("analyticsInstallId"), 0u);
      EXPECT_EQ(store->settings->find("analyticsInstallId"), nullptr);
    } else {
      EXPECT_EQ(failures().back(), "invalid_local_preferences/connect.initialization");
      ASSERT_TRUE(store->connectionFailure);
      EXPECT_EQ(store->connectionFailure->code, "invalid_local_preferences");
      EXPECT_EQ(*store->error(), c.shown);
    }
  }
}

// --- Stop ---

TEST_F(BusinessStart, AStopResetsTheConnectionAndKeepsTheBinding) {
  auto store = makeStore();
  int presenceChanges = 0;
  std::vector<JSONValue> chatEvents;
  store->onBrannockPresenceChanged = [&] { ++presenceChanges; };
  store->onChatEvent = [&](const JSONValue& event) { chatEvents.push_back(event); };

  struct Case {
    std::string snapshot;
    std::string kept;
  } cases[] = {
      {R"({"permissions":{"screen":true},"settings":{},"cloud":{}})", R"({"permissions":{"screen":true}})"},
      {R"({"settings":{}})", R"({"permissions":null})"},
      {R"([1])", R"({"permissions":null})"},
  };
  for (const Case& c : cases) {
    store->snapshot.set(parseJSON(c.snapshot));
    store->stopBusinessConnection();
    EXPECT_EQ(*store->snapshot, parseJSON(c.kept));
  }
  EXPECT_EQ(presenceChanges, 3);
  EXPECT_TRUE(chatEvents.empty());

  // A turn in flight, or a reply playing, is cut off once.
  store->isBusy.set(true);
  store->lastReply.set("half a reply");
  store->stopBusinessConnection();
  EXPECT_FALSE(*store->isBusy);
  EXPECT_EQ(*store->lastReply, "");
  store->localPlaybackOperationID = "op";
  store->stopBusinessConnection();
  EXPECT_FALSE(store->localPlaybackOperationID);
  EXPECT_EQ(chatEvents, (std::vector<JSONValue>(2, JSONValue::object({{"type", "cancelled"}}))));

  // Two stops in a row advance both counters twice; the helpers go once.
  auto bound = sessionWith({"memory.v2", "presence"});
  run(store->connectBackend(bound));
  ASSERT_TRUE(*store->isConnected);
  store->captureSampler = helpers.sampler;
  store->agentHooks = helpers.hooks;
  helpers.log->clear();
  const std::int64_t generation = store->startGeneration;
  const std::int64_t data = *store->dataGeneration();
  store->stopBusinessConnection();
  store->stopBusinessConnection();
  EXPECT_EQ(store->startGeneration, generation + 2);
  EXPECT_EQ(*store->dataGeneration(), data + 2);
  // The work loop made the ambient player.
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"sampler.stop", "ambient.stop", "hooks.stop"}));
  EXPECT_EQ(store->backendSession, bound);
  EXPECT_FALSE(loopsRun(*store));
  EXPECT_EQ(*store->settings, JSONValue(store->localPreferences));
  const std::size_t seen = backend.requests().size();
  EXPECT_EQ(requestsAfter(5min), seen);
}

}  // namespace
}  // namespace kw::testing
