#include "app/chatpage/NativeChatPageModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/chatpage/NativeChatTimeline.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeChatPageStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeChatPageStore;
using Answer = FakeChatPageStore::Answer;

JSONValue message(const std::string& id, const std::string& role, const std::string& text, double at) {
  return JSONValue::object({{"id", JSONValue(id)},
                            {"role", JSONValue(role)},
                            {"text", JSONValue(text)},
                            {"createdAt", JSONValue(at)}});
}

Answer page(std::vector<JSONValue> items, JSONValue cursor = JSONValue(), std::chrono::milliseconds delay = 100ms) {
  Answer answer;
  answer.result = JSONValue::object({{"items", JSONValue(JSONValue::Array(items.begin(), items.end()))},
                                     {"nextCursor", std::move(cursor)}});
  answer.delay = delay;
  return answer;
}

Answer failure(std::string code) {
  Answer answer;
  answer.failure = std::move(code);
  return answer;
}

std::vector<std::string> ids(const std::vector<JSONValue>& items) {
  std::vector<std::string> result;
  for (const JSONValue& item : items) result.push_back(brannockTimelineID(item));
  return result;
}

using IDs = std::vector<std::string>;

class NativeChatPageModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeChatPageStore store;
  std::unique_ptr<NativeChatPageModel> model;

  void SetUp() override {
    store.reading.isConnected = true;
    store.reading.brannockVisible = true;
  }
  void TearDown() override {
    model.reset();
    NativeLocalization::setLanguage("zh-CN");
  }

  // The page appears and its first read ends.
  void open(Answer first = page({})) {
    store.answers.push_back(std::move(first));
    model = std::make_unique<NativeChatPageModel>(store, executor);
    settle();
  }
  // Runs everything due within one second of virtual time (the timer's
  // next tick is further away).
  void settle() { executor.advance(1s); }
  template <class Edit>
  void change(Edit&& edit) {
    store.change(std::forward<Edit>(edit));
    settle();
  }
  // The log shows its end (content bottom inside a 500-point viewport), or
  // lies `up` points above it.
  void geometry(double up, double top = 0) {
    model->setViewportHeight(500);
    model->setContentGeometry(top, 500 + up, 1000);
  }
};

TEST_F(NativeChatPageModelTest, FirstReadSetsTheCursorAndScrollsOnce) {
  open(page({message("1", "user", "a", 1), message("2", "assistant", "b", 2), message("3", "user", "c", 3)}));
  ASSERT_EQ(store.reads.size(), 1u);
  EXPECT_EQ(writeJSON(store.reads[0]), R"({"limit":200})");
  EXPECT_TRUE(model->loaded());
  EXPECT_FALSE(model->loading());
  EXPECT_TRUE(model->nextCursor().isNull());
  EXPECT_FALSE(model->initialLayout());
  EXPECT_EQ(model->endScrollNow(), 1);
  EXPECT_EQ(model->scrollRequest(), 0);

  // No cursor: no older read.
  model->loadEarlier();
  settle();
  EXPECT_EQ(store.reads.size(), 1u);
  EXPECT_FALSE(model->showsLoadEarlier());
}

TEST_F(NativeChatPageModelTest, FirstReadWithoutItemsWaitsForTheFirstItem) {
  open(page({}));
  EXPECT_TRUE(model->initialLayout());
  EXPECT_EQ(model->endScrollNow(), 0);
  EXPECT_TRUE(model->showsEmpty());
  store.answers.push_back(page({message("1", "assistant", "hello", 1)}));
  model->retry();
  settle();
  EXPECT_FALSE(model->initialLayout());
  EXPECT_EQ(model->endScrollNow(), 1);
}

TEST_F(NativeChatPageModelTest, BackToBackReadsApplyOnlyTheNewest) {
  open(page({}));
  store.answers.push_back(page({message("old", "user", "old", 1)}, JSONValue(), 100ms));
  store.answers.push_back(page({message("new", "user", "new", 2)}, JSONValue("c"), 300ms));
  model->retry();
  model->retry();
  executor.advance(150ms);
  EXPECT_TRUE(model->loading());  // the first one ended, the second runs
  EXPECT_TRUE(model->timeline().empty());
  executor.advance(200ms);
  EXPECT_FALSE(model->loading());
  EXPECT_EQ(ids(model->timeline()), IDs{"message:new"});
}

TEST_F(NativeChatPageModelTest, NewestPagesReplaceOrJoinAndOlderPagesKeepTheLoadedCopy) {
  open(page({message("a", "user", "a", 1), message("b", "user", "b", 2)}, JSONValue("c1")));

  struct Step {
    const char* name;
    bool older;
    Answer answer;
    IDs timeline;
    JSONValue cursor;
  };
  std::vector<Step> steps;
  steps.push_back({"disjoint newest page replaces", false,
                   page({message("x", "user", "x", 3), message("y", "user", "y", 4)}, JSONValue("c2")),
                   {"message:x", "message:y"}, JSONValue("c2")});
  steps.push_back({"overlapping newest page joins in front, cursor kept", false,
                   page({message("z", "user", "z", 5), message("x", "user", "x fresh", 3)}, JSONValue("c3")),
                   {"message:z", "message:x", "message:y"}, JSONValue("c2")});
  steps.push_back({"older page appends, keeping loaded copies", true,
                   page({message("y", "user", "y stale", 4), message("w", "user", "w", 0)}, JSONValue("c4")),
                   {"message:z", "message:x", "message:y", "message:w"}, JSONValue("c4")});
  steps.push_back({"empty newest page empties, cursor taken", false, page({}, JSONValue("c5")), {}, JSONValue("c5")});
  for (Step& step : steps) {
    store.answers.push_back(std::move(step.answer));
    if (step.older) {
      model->loadEarlier();
    } else {
      model->retry();
    }
    settle();
    EXPECT_EQ(ids(model->timeline()), step.timeline) << step.name;
    EXPECT_EQ(model->nextCursor(), step.cursor) << step.name;
    if (std::string(step.name).starts_with("overlapping")) {
      EXPECT_EQ(model->timeline()[1].text("text", ""), "x fresh");  // the newest copy wins
    }
    if (step.older) {
      EXPECT_EQ(writeJSON(store.reads.back()), R"({"before":"c2","limit":200})");
      EXPECT_EQ(model->timeline()[2].text("text", ""), "y");
    }
  }
}

TEST_F(NativeChatPageModelTest, PreparingAgainstFailed) {
  struct Case {
    const char* code;
    bool preparing;
    const char* notice;
  };
  const Case cases[] = {
      {"history_projection_preparing", true, "History is being prepared. Please retry shortly."},
      {"timeout", false, "Could not load chat. Please retry."},
  };
  NativeLocalization::setLanguage("en-US");
  for (const Case& c : cases) {
    store.reading.error.reset();
    open(page({message("a", "user", "a", 1)}));
    store.answers.push_back(failure(c.code));
    model->retry();
    settle();
    EXPECT_EQ(model->preparing(), c.preparing) << c.code;
    EXPECT_EQ(model->failed(), !c.preparing) << c.code;
    EXPECT_EQ(model->notice(), std::optional<std::string>(c.notice)) << c.code;
    EXPECT_EQ(ids(model->timeline()), IDs{"message:a"}) << c.code;  // what was shown stays
    EXPECT_TRUE(model->loaded());
    model->retry();
    settle();
    EXPECT_FALSE(model->preparing());
    EXPECT_FALSE(model->failed());
    EXPECT_EQ(model->notice(), std::nullopt);
  }
}

TEST_F(NativeChatPageModelTest, HidingDuringAReadDropsItAndClosesThePage) {
  open(page({}));
  model->openRelationship();
  model->setChatInputFocused(true);
  store.answers.push_back(page({message("a", "user", "a", 1)}));
  model->retry();
  executor.advance(10ms);
  EXPECT_TRUE(model->loading());
  change([](NativeChatPageReading& r) { r.brannockVisible = false; });
  EXPECT_FALSE(model->loading());
  EXPECT_TRUE(model->timeline().empty());
  EXPECT_FALSE(model->relationshipOpen());
  EXPECT_FALSE(model->chatInputFocused());
  EXPECT_EQ(store.sendFrameClears, 1);

  // Hidden or offline, nothing is read.
  const std::size_t reads = store.reads.size();
  model->retry();
  settle();
  change([](NativeChatPageReading& r) {
    r.brannockVisible = true;
    r.isConnected = false;
  });
  EXPECT_EQ(store.reads.size(), reads);
}

TEST_F(NativeChatPageModelTest, FollowAfterASendAndUnreadWhileScrolledUp) {
  open(page({message("1", "user", "hi", 1)}));
  geometry(0);
  ASSERT_TRUE(model->isAtBottom());

  change([](NativeChatPageReading& r) {
    r.sentChatText = "how are you";
    r.sentChatRevision = 1;
    r.isBusy = true;
  });
  EXPECT_TRUE(model->followSentReply());
  EXPECT_EQ(model->scrollRequest(), 1);
  EXPECT_EQ(model->pendingText(), "how are you");
  ASSERT_TRUE(model->pendingItem());

  // The reply arrives with the next read: one more scroll, and the sent text
  // stays pending while the turn runs.
  store.answers.push_back(page({message("1", "user", "hi", 1), message("2", "user", "how are you", 2),
                                message("3", "assistant", "fine", 3)}));
  model->retry();
  settle();
  EXPECT_EQ(model->scrollRequest(), 2);
  EXPECT_EQ(model->pendingText(), "how are you");
  EXPECT_FALSE(model->pendingItem());  // the timeline shows it already
  change([](NativeChatPageReading& r) {
    r.isBusy = false;
    r.lastChatTerminalStatus = "completed";
  });
  EXPECT_TRUE(model->followSentReply());
  change([](NativeChatPageReading& r) { r.spokenReplyText = "fine"; });
  change([](NativeChatPageReading& r) { r.spokenReplyText.reset(); });
  EXPECT_FALSE(model->followSentReply());  // the spoken reply ended while idle

  // Scrolled up: a new reply is unread and nothing scrolls.
  geometry(300);
  EXPECT_FALSE(model->isAtBottom());
  const auto scrolls = model->scrollRequest();
  const auto endScrolls = model->endScrollNow();
  store.answers.push_back(page({message("3", "assistant", "fine", 3), message("4", "assistant", "and you?", 4)}));
  model->retry();
  settle();
  EXPECT_TRUE(model->hasUnreadBrannockMessage());
  EXPECT_TRUE(model->showsNewMessages());
  EXPECT_EQ(model->scrollRequest(), scrolls);
  EXPECT_EQ(model->endScrollNow(), endScrolls);
  EXPECT_TRUE(model->pendingText().empty());  // found while idle

  model->showNewMessages();
  EXPECT_FALSE(model->showsNewMessages());
  EXPECT_EQ(model->scrollRequest(), scrolls + 1);
  EXPECT_FALSE(model->followSentReply());
}

TEST_F(NativeChatPageModelTest, ReplyTextAwayFromTheEnd) {
  open(page({message("1", "assistant", "a", 1)}));
  geometry(300);
  change([](NativeChatPageReading& r) { r.lastReply = "new"; });
  EXPECT_TRUE(model->showsNewMessages());
  model->showNewMessages();
  change([](NativeChatPageReading& r) { r.lastReply = ""; });
  EXPECT_FALSE(model->showsNewMessages());  // an empty reply is nothing new
  change([](NativeChatPageReading& r) { r.lastReply = "new"; });
  EXPECT_TRUE(model->showsNewMessages());
  geometry(1);  // back at the end within 2 points
  EXPECT_FALSE(model->showsNewMessages());
  const auto endScrolls = model->endScrollNow();
  change([](NativeChatPageReading& r) { r.lastReply = "newer"; });
  EXPECT_EQ(model->endScrollNow(), endScrolls + 1);
}

TEST_F(NativeChatPageModelTest, AnUnfinishedTurnDropsThePendingBubble) {
  open(page({}));
  geometry(0);
  change([](NativeChatPageReading& r) {
    r.sentChatText = "hello";
    r.sentChatRevision = 1;
    r.isBusy = true;
    r.lastChatTerminalStatus.reset();
  });
  EXPECT_EQ(model->pendingText(), "hello");
  change([](NativeChatPageReading& r) {
    r.isBusy = false;
    r.lastChatTerminalStatus = "failed";
  });
  EXPECT_TRUE(model->pendingText().empty());
  EXPECT_FALSE(model->followSentReply());
}

TEST_F(NativeChatPageModelTest, ScrollingUpOneAgainstThreePoints) {
  open(page({message("1", "user", "a", 1)}));
  geometry(0, 0);
  change([](NativeChatPageReading& r) {
    r.sentChatText = "x";
    r.sentChatRevision = 1;
    r.isBusy = true;
  });
  ASSERT_TRUE(model->followSentReply());
  model->setContentGeometry(1, 501, 1000);
  EXPECT_TRUE(model->followSentReply());
  model->setContentGeometry(4, 504, 1000);
  EXPECT_FALSE(model->followSentReply());
}

// A row above the end that settles its layout a frame after the scroll
// makes the content taller in place: a log at its end keeps its end in
// view, one the user scrolled up stays where the user put it.
TEST_F(NativeChatPageModelTest, ARowThatGrowsAboveTheEndKeepsALogAtItsEnd) {
  open(page({message("1", "user", "a", 1)}));
  geometry(0);
  const std::int64_t scrolls = model->endScrollNow();
  model->setContentGeometry(0, 529, 1029);
  EXPECT_EQ(model->endScrollNow(), scrolls + 1);
  EXPECT_TRUE(model->isAtBottom());
  EXPECT_FALSE(model->showsNewMessages());

  geometry(100);
  ASSERT_FALSE(model->isAtBottom());
  model->setContentGeometry(0, 629, 1029);
  EXPECT_EQ(model->endScrollNow(), scrolls + 1);
  EXPECT_FALSE(model->isAtBottom());
}

TEST_F(NativeChatPageModelTest, TimerTriggerTable) {
  open(page({}));
  struct Case {
    const char* name;
    bool visible;
    bool busy;
    bool loading;
    bool reads;
  };
  const Case cases[] = {
      {"visible and idle", true, false, false, true},
      {"hidden", false, false, false, false},
      {"busy", true, true, false, false},
      {"a read runs", true, false, true, false},
  };
  for (const Case& c : cases) {
    change([&](NativeChatPageReading& r) {
      r.brannockVisible = c.visible;
      r.isBusy = c.busy;
    });
    if (c.loading) {
      store.answers.push_back(page({}, JSONValue(), 30s));
      model->retry();
      executor.advance(1ms);
    }
    const std::size_t before = store.reads.size();
    // To the next tick of the 10 s timer, whatever its phase.
    executor.advance(10s);
    EXPECT_EQ(store.reads.size() - before, c.reads ? 1u : 0u) << c.name;
    executor.advance(30s);
  }
}

TEST_F(NativeChatPageModelTest, MemorySessionAndDataResets) {
  struct Case {
    const char* name;
    std::function<void(NativeChatPageReading&)> edit;
    bool closesPage;
  };
  const Case cases[] = {
      {"memory session", [](NativeChatPageReading& r) { r.memorySessionID = "s2"; }, false},
      {"data generation", [](NativeChatPageReading& r) { ++r.dataGeneration; }, true},
  };
  for (const Case& c : cases) {
    open(page({message("1", "assistant", "a", 1)}, JSONValue("c1")));
    geometry(300, -40);
    model->openSearch();
    model->setChatInputFocused(true);
    store.answers.push_back(failure("timeout"));
    model->retry();
    settle();
    ASSERT_TRUE(model->failed());
    change([](NativeChatPageReading& r) {
      r.sentChatText = "p";
      r.sentChatRevision += 1;
    });
    const std::size_t reads = store.reads.size();
    store.answers.push_back(page({}, JSONValue(), 10s));  // the reload stays in flight
    change(c.edit);
    EXPECT_TRUE(model->timeline().empty()) << c.name;
    EXPECT_TRUE(model->nextCursor().isNull()) << c.name;
    EXPECT_TRUE(model->pendingText().empty()) << c.name;
    EXPECT_FALSE(model->loaded()) << c.name;
    EXPECT_TRUE(model->initialLayout()) << c.name;
    EXPECT_TRUE(model->isAtBottom()) << c.name;
    EXPECT_FALSE(model->hasUnreadBrannockMessage()) << c.name;
    EXPECT_TRUE(model->failed()) << c.name;  // left as it was
    EXPECT_EQ(store.reads.size(), reads + 1) << c.name;
    EXPECT_EQ(model->searchOpen(), !c.closesPage) << c.name;
    EXPECT_EQ(model->chatInputFocused(), !c.closesPage) << c.name;
    EXPECT_EQ(model->chatContentMinY(), c.closesPage ? 0 : -40) << c.name;
    executor.advance(11s);
    model.reset();
  }
}

TEST_F(NativeChatPageModelTest, RevealByExactMatchAgainstContainment) {
  struct Case {
    const char* name;
    std::vector<JSONValue> items;
    const char* spoken;
    std::optional<std::string> target;
  };
  const JSONValue older = message("old", "assistant", "see you   soon", 1);
  const JSONValue newer = message("new", "assistant", "see you soon!", 2);
  const Case cases[] = {
      {"exact wins", {older, newer}, " see you\nsoon ", "message:old"},
      {"containment", {newer}, "see you soon", "message:new"},
      {"only the user said it", {message("u", "user", "see you soon", 1)}, "see you soon", std::nullopt},
      {"white space only", {older}, " \n ", std::nullopt},
  };
  for (const Case& c : cases) {
    store.reading.chatReveal.reset();
    open(page(c.items));
    const auto requests = model->revealRequest();
    store.answers.push_back(page(c.items));
    change([&](NativeChatPageReading& r) { r.chatReveal = NativeChatReveal{"r1", c.spoken}; });
    EXPECT_EQ(model->revealRequest(), requests + 1) << c.name;
    EXPECT_EQ(model->revealTargetID(), c.target) << c.name;
    EXPECT_FALSE(store.reading.chatReveal) << c.name;  // consumed
    EXPECT_FALSE(model->initialLayout()) << c.name;
    model.reset();
  }
}

TEST_F(NativeChatPageModelTest, ASupersededRevealLeavesItToTheNewerOne) {
  const std::vector<JSONValue> items = {message("1", "assistant", "first", 1), message("2", "assistant", "second", 2)};
  open(page(items));
  store.answers.push_back(page(items, JSONValue(), 100ms));
  store.answers.push_back(page(items, JSONValue(), 100ms));
  store.change([](NativeChatPageReading& r) { r.chatReveal = NativeChatReveal{"r1", "first"}; });
  executor.advance(50ms);
  change([](NativeChatPageReading& r) { r.chatReveal = NativeChatReveal{"r2", "second"}; });
  EXPECT_EQ(model->revealRequest(), 1);
  EXPECT_EQ(model->revealTargetID(), std::optional<std::string>("message:2"));
}

TEST_F(NativeChatPageModelTest, RevealWaitsForThePageToShow) {
  store.reading.brannockVisible = false;
  open(page({message("1", "assistant", "hello", 1)}));
  change([](NativeChatPageReading& r) { r.chatReveal = NativeChatReveal{"r1", "hello"}; });
  EXPECT_EQ(model->revealRequest(), 0);
  EXPECT_TRUE(store.reading.chatReveal);
  store.answers.push_back(page({message("1", "assistant", "hello", 1)}));
  change([](NativeChatPageReading& r) { r.brannockVisible = true; });
  EXPECT_EQ(model->revealRequest(), 1);
  EXPECT_EQ(model->revealTargetID(), std::optional<std::string>("message:1"));
  EXPECT_EQ(model->endScrollNow(), 0);  // the reveal, not the first layout, placed the log
}

TEST_F(NativeChatPageModelTest, TwoHiddenFocusRequestsGiveOneFocus) {
  store.reading.brannockVisible = false;
  open(page({}));
  change([](NativeChatPageReading& r) { r.chatFocusRequest = 1; });
  change([](NativeChatPageReading& r) { r.chatInputFocusRequest = 1; });
  EXPECT_EQ(model->focusGrants(), 0);
  change([](NativeChatPageReading& r) { r.brannockVisible = true; });
  EXPECT_EQ(model->focusGrants(), 1);
  EXPECT_TRUE(model->chatInputFocused());
  model->focusComposerIfRequested();
  settle();
  EXPECT_EQ(model->focusGrants(), 1);
  change([](NativeChatPageReading& r) { r.chatFocusRequest = 2; });
  EXPECT_EQ(model->focusGrants(), 2);
}

TEST_F(NativeChatPageModelTest, ProvisionalRows) {
  open(page({message("1", "assistant", "done", 1)}));
  EXPECT_FALSE(model->showsTypingIndicator());
  change([](NativeChatPageReading& r) {
    r.isBusy = true;
    r.lastReply = "on its way";
    r.chatPresenceIntent = "warm";
  });
  ASSERT_TRUE(model->arrivingReplyItem());
  EXPECT_EQ(writeJSON(*model->arrivingReplyItem()), R"({"presenceIntent":"warm","role":"assistant","text":"on its way"})");
  EXPECT_TRUE(model->showsTypingIndicator());
  change([](NativeChatPageReading& r) {
    r.isBusy = false;
    r.spokenReplyText = "on its way";
  });
  EXPECT_FALSE(model->arrivingReplyItem());
  EXPECT_TRUE(model->showsTypingIndicator());  // spoken, not yet in the timeline
  change([](NativeChatPageReading& r) { r.spokenReplyText = "done"; });
  EXPECT_FALSE(model->showsTypingIndicator());

  change([](NativeChatPageReading& r) { r.snapshot = parseJSON(R"({"character": {"state": {"currentMood": "proud"}}})"); });
  EXPECT_EQ(model->currentMood(), "proud");
  change([](NativeChatPageReading& r) { r.snapshot = parseJSON(R"({"character": {"state": {}, "currentMood": "hurt"}})"); });
  EXPECT_EQ(model->currentMood(), "hurt");
}

}  // namespace

}  // namespace kw
