#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/chat/engine/BackendChat.h"
#include "backend/vault/BackendKeychainItems.h"
#include "support/base/UUID.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;
using fake::FakeChatJobs;

// Chat turns whose jobs the store follows on the fake backend's chat
// plane, in virtual time.
class StoreChatResume : public StoreTest {
 protected:
  StoreChatResume() { analyticsEnabled = false; }

  void SetUp() override {
    store = makeStore();
    store->onChatEvent = [this](const JSONValue& event) { events.push_back(event); };
    bound = journaledSession();
    store->backendSession = bound;
    store->isConnected.set(true);
  }

  std::string send(const std::string& text) {
    EXPECT_TRUE(runToEnd(executor, store->sendChat(text, "workspace", false, std::nullopt)));
    return events.empty() ? "" : events.front().text("id", "");
  }

  // Runs the resume task (and any it hands over to) until none is left or
  // `seconds` of virtual time have passed.
  void follow(double seconds) {
    driveFor(seconds, [&] { return executor.pendingTimers() >= 1 || !store->chatTask || store->chatTask->isDone(); });
  }

  // "type" of each event, with its "intent" when it has one.
  std::vector<std::string> seen() const {
    std::vector<std::string> kinds;
    for (const JSONValue& event : events) {
      std::string kind = event.text("type", "?");
      if (const JSONValue* intent = event.find("intent")) kind += ":" + (intent->isNull() ? "null" : intent->text());
      kinds.push_back(kind);
    }
    return kinds;
  }

  std::size_t requestsTo(const std::string& route) {
    const auto all = backend.requests();
    return std::count_if(all.begin(), all.end(), [&](const fake::FakeRequest& r) { return r.route == route; });
  }

  // A turn submitted earlier that the journal still holds unfinished; its
  // job then goes through `later`.
  std::string journalTurn(const std::string& text, std::vector<std::string> later) {
    const std::string id = makeUUID();
    later.insert(later.begin(), "queued");
    backend.chatJobs().script(id, std::move(later));
    runToEnd(
        executor,
        BackendChat(bound->client()).submit(PendingChat::make(bound->binding(), id, text, std::nullopt, std::nullopt)));
    return id;
  }

  // The operation ids whose jobs were read, in order.
  std::vector<std::string> jobsRead() {
    std::vector<std::string> read;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method == "GET" && request.route.starts_with("v1/chat/jobs/")) {
        read.push_back(request.route.substr(std::string("v1/chat/jobs/").size()));
      }
    }
    return read;
  }

  // The events of one turn, as `seen` gives them.
  std::vector<std::string> seenOf(const std::string& id) const {
    std::vector<std::string> kinds;
    const std::vector<std::string> all = seen();
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].text("id", "") == id) kinds.push_back(all[i]);
    }
    return kinds;
  }

  // The accounts of the journal's items, whatever their kind.
  std::vector<std::string> journalAccounts() const {
    std::vector<std::string> accounts;
    for (const auto& [service, items] : journalItems->contents()) {
      for (const auto& item : items) accounts.push_back(item.account.value_or("?"));
    }
    return accounts;
  }
  std::string operationItem(const std::string& id) const {
    return BackendKeychainItems::prefix(bound->binding()) + ":operation:" + id;
  }

  std::unique_ptr<NativeStore> store;
  std::shared_ptr<NativeBackendSession> bound;
  std::vector<JSONValue> events;
};

// A turn leaves the journal once its outcome is delivered, however it
// ended and whoever delivered it: a long conversation leaves only the turn
// still under way, not every message it ever sent.
TEST_F(StoreChatResume, DeliveredTurnsLeaveTheJournalAndOnlyTheOpenOneStays) {
  // A thousand turns whose first receipt is final, published at once.
  backend.chatJobs().script(FakeChatJobs::anyJob, {"completed"});
  for (int turn = 0; turn < 1000; ++turn) {
    send("turn " + std::to_string(turn));
    executor.runUntilIdle();
    events.clear();
  }
  EXPECT_TRUE(journalAccounts().empty());

  // Turns published by the resume task, as failed or cancelled ones, and
  // by the stop button.
  for (const char* status : {"completed", "failed", "cancelled"}) {
    SCOPED_TRACE(status);
    backend.chatJobs().script(FakeChatJobs::anyJob, {"queued", status});
    send("followed");
    follow(2);
    EXPECT_FALSE(*store->isBusy);
    EXPECT_TRUE(journalAccounts().empty());
    events.clear();
  }
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued"});
  send("stopped");
  run(store->cancelChat());
  executor.runUntilIdle();
  EXPECT_FALSE(*store->isBusy);
  EXPECT_TRUE(journalAccounts().empty());

  // The one turn still under way stays, and only it.
  events.clear();
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued"});
  const std::string open = send("still open");
  executor.runUntilIdle();
  EXPECT_EQ(journalAccounts(), std::vector<std::string>{operationItem(open)});
  EXPECT_EQ(runToEnd(executor, vault->pending(bound->binding())).size(), 1u);
}

// The stop button pressed as the job ends: the resume task delivers the
// outcome while the cancel is on its way, and the cancel's receipt, which
// finds the turn gone from the journal with it, is not shown as an error.
TEST_F(StoreChatResume, ACancelOvertakenByTheDeliveryOfItsTurnShowsNothing) {
  store->onDeviceCall = [](std::string, NativeStore::Params) -> Task<JSONValue> { co_return JSONValue(true); };
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued", "running", "cancelled"});
  const std::string id = send("hi");
  // The first read-back said running; the task pauses before the next.
  ASSERT_TRUE(executor.runUntil([&] { return executor.pendingTimers() >= 1; }));
  FakeAnswer held = FakeAnswer::withJSON(JSONValue::object(
      {{"operationId", id}, {"generation", backend.account().generation}, {"status", "cancelled"}}));
  held.held = true;
  backend.script("v1/chat/jobs/" + id + "/cancel", held);
  const std::size_t before = backend.requests().size();
  auto cancelling = spawn(executor, store->cancelChat());
  ASSERT_TRUE(awaitRequests(before + 1));
  follow(1);
  EXPECT_FALSE(store->activeOperation);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return cancelling.isDone(); }));
  EXPECT_EQ(seenOf(id), (std::vector<std::string>{"started", "presence:thoughtful", "presence:null", "cancelled"}));
  EXPECT_EQ(failures(), std::vector<std::string>{});
  EXPECT_FALSE(store->error()->has_value());
  EXPECT_TRUE(journalAccounts().empty());
}

// A read-back whose answer cannot be read as the job's receipt leaves the
// outcome as unknown as the deadline does.
TEST_F(StoreChatResume, AnUnreadableReceiptEndsTheTurnWithAnUnknownOutcome) {
  struct Case {
    const char* name;
    std::function<FakeAnswer(const std::string& id)> answer;
  } cases[] = {
      {"not JSON", [](const std::string&) { return FakeAnswer::withRaw("{\"operationId\": "); }},
      {"another job's receipt",
       [this](const std::string&) {
         return FakeAnswer::withJSON(JSONValue::object({{"operationId", "someone-else"},
                                                        {"generation", backend.account().generation},
                                                        {"status", "completed"}}));
       }},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    SetUp();
    events.clear();
    backend.chatJobs().script(FakeChatJobs::anyJob, {"queued"});
    const std::string id = send("hi");
    backend.script("v1/chat/jobs/" + id, one.answer(id));
    follow(2);
    EXPECT_EQ(*store->chatFailureCode, "outcome_unknown");
    EXPECT_EQ(seenOf(id).back(), "error");
    EXPECT_EQ(failures().back(), "invalid_receipt/chat_resume.receipt");
    EXPECT_FALSE(*store->isBusy);
    // The job may still end: its turn stays in the journal for a later lookup.
    EXPECT_EQ(journalAccounts(), std::vector<std::string>{operationItem(id)});
  }
}

TEST_F(StoreChatResume, AJobThatStaysQueuedIsPolledEveryHalfSecondUntilItsOutcomeIsUnknown) {
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued"});
  backend.chatJobs().setPresenceIntent(JSONValue());
  send("hello");
  follow(200);
  // From the start of the task: one poll each half second for 180 s.
  EXPECT_EQ(requestsTo("v1/chat/progress"), 360u);
  EXPECT_EQ(*store->chatFailureCode, "outcome_unknown");
  EXPECT_EQ(seen(), (std::vector<std::string>{"started", "error"}));
  EXPECT_EQ(failures(), std::vector<std::string>{"outcome_unknown/chat_resume.receipt"});
  EXPECT_FALSE(*store->isBusy);
  EXPECT_FALSE(store->activeOperation);
}

TEST_F(StoreChatResume, AFirstReceiptThatIsFinalIsPublishedWithoutFollowing) {
  backend.chatJobs().script(FakeChatJobs::anyJob, {"completed"});
  store->onChatEvent = nullptr;
  send("hi");
  EXPECT_FALSE(store->chatTask);
  EXPECT_EQ(*store->lastReply, "You said: hi");
  EXPECT_EQ(store->lastChatTerminalStatus, "completed");
  // With nobody to report the end of playback, it ends at once.
  EXPECT_FALSE(store->localPlaybackOperationID);
  EXPECT_EQ(*store->workspacePlaybackRevision, 3);
  EXPECT_FALSE(*store->isBusy);
}

TEST_F(StoreChatResume, ProgressMovesThePresenceIntentAndTheReplyIsPublishedInOrder) {
  struct Case {
    bool userCancelled;
    std::vector<std::string> events;
    bool playing;
    std::int64_t playbackRevision;
  } cases[] = {
      // Two progress answers with the same intent give one event.
      {false, {"started", "presence:thoughtful", "done:thoughtful"}, true, 2},
      // The user stopped the turn: the intent stays empty, the reply is
      // kept but neither announced nor played.
      {true, {"started", "presence:null"}, false, 3},
  };
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued", "running", "running", "completed"});
  for (const Case& one : cases) {
    SCOPED_TRACE(one.userCancelled);
    SetUp();
    events.clear();
    const std::string id = send("hi");
    if (one.userCancelled) store->cancelledChatOperationID = id;
    follow(10);
    EXPECT_EQ(seen(), one.events);
    EXPECT_EQ(*store->lastReply, "You said: hi");
    EXPECT_EQ(store->localPlaybackOperationID.has_value(), one.playing);
    EXPECT_EQ(*store->workspacePlaybackRevision, one.playbackRevision);
    EXPECT_EQ(*store->chatPresenceIntent, "");
    EXPECT_FALSE(store->chatFailureCode->has_value());
  }
}

TEST_F(StoreChatResume, AGenerationChangeWhileARequestIsInFlightEndsTheTaskSilently) {
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued"});
  // Held from the start: the follower may ask for progress before the turn's
  // sending has even returned.
  backend.chatJobs().holdProgress(true);
  send("hi");
  // The receipt is read, then the progress request waits at the backend.
  for (std::size_t seen = backend.requests().size(); requestsTo("v1/chat/progress") == 0; ++seen) {
    ASSERT_TRUE(awaitRequests(seen + 1));
  }
  store->setDataGeneration(*store->dataGeneration() + 1);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return store->chatTask->isDone(); }));
  EXPECT_EQ(seen(), std::vector<std::string>{"started"});
  EXPECT_EQ(*store->chatPresenceIntent, "");
  EXPECT_TRUE(*store->isBusy);
  EXPECT_FALSE(store->error()->has_value());
}

TEST_F(StoreChatResume, AStoreThatGoesAwayWhileATurnIsFollowedLeavesNothingToWakeUp) {
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued"});
  send("hi");
  ASSERT_TRUE(executor.runUntil([&] { return executor.pendingTimers() >= 1; }));
  ASSERT_TRUE(store->chatTask);
  const TaskHandle<void> following = *store->chatTask;
  store.reset();
  // The pause between polls ends after the store is gone: the task ends
  // there, without another request.
  executor.advance(std::chrono::seconds(1));
  executor.runUntilIdle();
  EXPECT_TRUE(following.isDone());
}

TEST_F(StoreChatResume, UnfinishedTurnsOfTheJournalAreResumedOneAfterAnother) {
  // Two more turns were submitted earlier and never came back final.
  const std::vector<std::string> earlier{journalTurn("first", {"completed"}), journalTurn("second", {"completed"})};
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued", "completed"});
  const std::string id = send("third");
  follow(10);

  const std::vector<std::string> resumed = jobsRead();
  ASSERT_EQ(resumed.size(), 3u);
  EXPECT_EQ(resumed.front(), id);
  EXPECT_EQ(std::set<std::string>(resumed.begin() + 1, resumed.end()),
            std::set<std::string>(earlier.begin(), earlier.end()));
  EXPECT_FALSE(store->activeOperation);
  EXPECT_TRUE(store->chatTask->isDone());
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(), [](const JSONValue& e) { return e.text("type", "") == "done"; }), 3);
}

TEST_F(StoreChatResume, AFailedOrCancelledJobIsPublishedAndTheNextTurnIsFollowed) {
  struct Case {
    const char* status;
    std::vector<std::string> events;
    std::optional<std::string> failureCode;
    std::vector<std::string> recorded;
  } cases[] = {
      // The presence ends before the outcome is told; the receipt's code is
      // shown with its own stage.
      {"failed",
       {"started", "presence:thoughtful", "presence:null", "error"},
       "job_failed",
       {"job_failed/chat_receipt"}},
      {"cancelled", {"started", "presence:thoughtful", "presence:null", "cancelled"}, std::nullopt, {}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.status);
    SetUp();
    events.clear();
    const std::size_t recordedBefore = failures().size();
    // An earlier unfinished turn, whose job then stays queued.
    const std::string earlier = journalTurn("earlier", {});
    backend.chatJobs().script(FakeChatJobs::anyJob, {"queued", "running", one.status});
    const std::string id = send("hi");
    store->lastReply.set("before");
    follow(2);
    EXPECT_EQ(seenOf(id), one.events);
    EXPECT_EQ(*store->chatFailureCode, one.failureCode);
    EXPECT_EQ(store->lastChatTerminalStatus, one.status);
    EXPECT_EQ(*store->lastReply, "before");
    EXPECT_EQ(*store->error(), one.failureCode);
    const std::vector<std::string> recorded = failures();
    EXPECT_EQ(std::vector<std::string>(recorded.begin() + recordedBefore, recorded.end()), one.recorded);
    // The earlier turn owns the chat now, and its job is followed.
    ASSERT_TRUE(store->activeOperation);
    EXPECT_EQ(store->activeOperation->operationId, earlier);
    EXPECT_EQ(jobsRead().back(), earlier);
  }
}

TEST_F(StoreChatResume, AJobTheBackendNoLongerKnowsGivesWayToTheNextTurnWithoutAMessage) {
  const std::string earlier = journalTurn("earlier", {"completed"});
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued", "running"});
  const std::string id = send("hi");
  backend.script("v1/chat/jobs/" + id, FakeAnswer::error(404, "operation_not_found"));
  follow(10);
  // The turn ends as failed, without the message of a failed read; the
  // next turn is followed and its reply given.
  EXPECT_EQ(seenOf(id).back(), "error");
  EXPECT_EQ(seenOf(earlier), std::vector<std::string>{"done:null"});
  for (const std::string& recorded : failures()) EXPECT_FALSE(recorded.ends_with("/chat_resume.receipt")) << recorded;
}

TEST_F(StoreChatResume, ATurnFollowedAcrossARebindingIsPublishedButLooksForNoFurtherTurn) {
  const std::string earlier = journalTurn("earlier", {"completed"});
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued", "running", "running", "completed"});
  const std::string id = send("hi");
  // Another session object of the same account is bound meanwhile; the
  // data source and the connection stay.
  store->backendSession = session({});
  follow(10);
  EXPECT_EQ(seenOf(id).back(), "done:thoughtful");
  EXPECT_FALSE(store->activeOperation);
  // The journal of the old session is not looked into any more.
  const std::vector<std::string> read = jobsRead();
  EXPECT_EQ(std::count(read.begin(), read.end(), earlier), 0);
  EXPECT_TRUE(seenOf(earlier).empty());
}

}  // namespace
}  // namespace kw::testing
