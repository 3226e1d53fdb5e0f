#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/chat/engine/BackendChat.h"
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

  std::unique_ptr<NativeStore> store;
  std::shared_ptr<NativeBackendSession> bound;
  std::vector<JSONValue> events;
};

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
  const std::string id = send("hi");
  FakeAnswer held = FakeAnswer::withJSON(JSONValue::object({{"generation", backend.account().generation},
                                                            {"operationId", id},
                                                            {"status", "queued"},
                                                            {"revision", 7},
                                                            {"presenceIntent", "thoughtful"}}));
  held.held = true;
  backend.script("v1/chat/progress", held);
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

TEST_F(StoreChatResume, UnfinishedTurnsOfTheJournalAreResumedOneAfterAnother) {
  // Two more turns were submitted earlier and never came back final.
  const BackendChat chat(bound->client());
  std::vector<std::string> earlier;
  for (const char* text : {"first", "second"}) {
    const std::string id = makeUUID();
    backend.chatJobs().script(id, {"queued", "completed"});
    runToEnd(executor, chat.submit(PendingChat::make(bound->binding(), id, text, std::nullopt, std::nullopt)));
    earlier.push_back(id);
  }
  backend.chatJobs().script(FakeChatJobs::anyJob, {"queued", "completed"});
  const std::string id = send("third");
  follow(10);

  std::vector<std::string> resumed;
  for (const fake::FakeRequest& request : backend.requests()) {
    if (request.method == "GET" && request.route.starts_with("v1/chat/jobs/")) {
      resumed.push_back(request.route.substr(std::string("v1/chat/jobs/").size()));
    }
  }
  ASSERT_EQ(resumed.size(), 3u);
  EXPECT_EQ(resumed.front(), id);
  EXPECT_EQ(std::set<std::string>(resumed.begin() + 1, resumed.end()),
            std::set<std::string>(earlier.begin(), earlier.end()));
  EXPECT_FALSE(store->activeOperation);
  EXPECT_TRUE(store->chatTask->isDone());
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(), [](const JSONValue& e) { return e.text("type", "") == "done"; }), 3);
}

}  // namespace
}  // namespace kw::testing
