// The character's side of a chat turn, in virtual time over fakes: chat
// events, the speech output's reports, the thinking notice and the reply
// chips.
#include "app/stage/NativeChatStage.h"

#include <gtest/gtest.h>

#include "support/localization/Localization.h"
#include "tests/app/stage/StageTesting.h"

namespace kw {

namespace {

using namespace stagetesting;
using Strings = std::vector<std::string>;

class FakeBubbleSurface final : public NativeBubbleSurface {
 public:
  explicit FakeBubbleSurface(FakeSurface& pet) : pet_(pet) {}
  bool shown = false;
  void showBubblePanel() override { shown = true; }
  void hideBubblePanel() override { shown = false; }
  void positionBubble() override {}
  bool suggestionsVisible() const override { return pet_.chipsVisible; }
  double lastHover() const override { return -1000; }
  void hideChips() override { pet_.chipsVisible = false; }

 private:
  FakeSurface& pet_;
};

// Chips fit while `fits` says so; showing them marks the container.
class FakeChips final : public NativeReplyChipSurface {
 public:
  explicit FakeChips(FakeSurface& pet) : pet_(pet) {}
  bool fits = true;
  int shows = 0;
  std::vector<std::string> layoutChips(const std::vector<kw::ChatReplySuggestion>& suggestions) override {
    Strings moves;
    if (!fits) return moves;
    for (const auto& s : suggestions) moves.emplace_back(kw::ChatSubmit::rawValue(s.move));
    return moves;
  }
  void showChips() override {
    ++shows;
    pet_.chipsVisible = true;
  }

 private:
  FakeSurface& pet_;
};

class FakeChatStore final : public NativeChatStageStore {
 public:
  std::string speechText;
  std::optional<std::string> spoken;
  bool bound = true;
  int session = 1;
  // What the backend answers for a reply's suggestions.
  kw::ReplySuggestionsView answer;
  Strings reads;
  Strings sent;
  bool sendAnswer = true;
  Strings offers;

  void setSpeechText(const std::string& text) override { speechText = text; }
  bool spokenReplyActive() const override { return spoken.has_value(); }
  void beginSpokenReply(const std::string& text) override { spoken = text; }
  void setSpokenReplyPart(bool, const std::string&) override {}
  void endSpokenReply() override { spoken.reset(); }
  kw::Task<bool> sendChat(std::string text, std::string role, bool,
                          std::optional<kw::ChatSubmit::Suggestion> suggestion) override {
    sent.push_back(role + " " + text +
                   (suggestion ? " " + std::string(kw::ChatSubmit::rawValue(suggestion->move)) : ""));
    co_await kw::sleep(std::chrono::milliseconds(100));
    co_return sendAnswer;
  }
  std::optional<NativeLateReplySuggestions::Read> replySuggestionsReader(const std::string& id) override {
    if (!bound) return std::nullopt;
    return [this, id]() -> kw::Task<kw::ReplySuggestionsView> {
      reads.push_back(id);
      co_return answer;
    };
  }
  std::function<bool()> sessionCurrent() override {
    return [this, at = session] { return session == at; };
  }
  void logOffer(kw::JSONValue::Object record) override { offers.push_back(kw::writeJSON(kw::JSONValue(record))); }
};

kw::ChatReplySuggestion chip(std::string text, kw::ChatSubmit::Suggestion::Move move,
                             std::optional<kw::ChatReplySuggestion::Reaction> reaction = std::nullopt) {
  return {std::move(text), move, reaction};
}

struct ChatFixture : StageFixture {
  ChatFixture() {
    chat.finishPlayback = [this](std::optional<std::string> id) { finished.push_back(text(id)); };
    chat.openChat = [this](std::optional<std::string> reveal) { opened.push_back(text(reveal)); };
    chat.openComposer = [this] { opened.push_back("composer"); };
    bubble.canShow = [this] { return surface.visible && !store.away; };
    using Move = kw::ChatSubmit::Suggestion::Move;
    chatStore.answer.status = kw::ReplySuggestionsView::Status::ready;
    chatStore.answer.replySuggestions = std::vector{chip("Thanks", Move::thank), chip("Why?", Move::ask_fact)};
  }
  void event(const std::string& json) {
    chat.chatEvent(kw::parseJSON(json));
    executor.runUntilIdle();
  }
  // The speech output's report of the whole reply, then the bubble's hold.
  void speakThrough() {
    for (int i = 0; i < 400 && speech.speaking(); ++i) advance(0.05);
  }

  NativeBubbleModel model;
  FakeBubbleSurface bubbleSurface{surface};
  FakeChips chips{surface};
  FakeChatStore chatStore;
  NativeBubbleStage bubble{executor, model, bubbleSurface};
  NativeChatStage chat{{.executor = executor,
                        .pet = stage,
                        .bubble = bubble,
                        .model = model,
                        .store = store,
                        .chat = chatStore,
                        .surface = surface,
                        .chips = chips,
                        .renderer = &renderer,
                        .speech = &speech}};
  Strings finished;  // the playbacks ended, by operation id
  Strings opened;
};

class ChatStage : public ::testing::Test, public ChatFixture {};

TEST_F(ChatStage, EventsWithoutAKnownTypeChangeNothing) {
  for (const char* json : {R"({})", R"({"type":7})", R"({"type":"speech","text":"hi"})"}) {
    SCOPED_TRACE(json);
    event(json);
    EXPECT_TRUE(renderer.calls.empty());
    EXPECT_TRUE(store.log.empty());
    EXPECT_FALSE(bubbleSurface.shown);
  }
}

TEST_F(ChatStage, AStartedTurnThinksUntilTheReplySpeaksAndOffersChipsAfterwards) {
  event(R"({"type":"started","id":"op_1"})");
  EXPECT_EQ(model.mainText(), "…");
  EXPECT_TRUE(bubbleSurface.shown);
  EXPECT_TRUE(chat.replyThinkingToken);
  EXPECT_EQ(renderer.only("thinking"), Strings{"thinking on"});

  event(R"({"type":"presence","intent":"teasing"})");
  event(R"({"type":"done","id":"op_1","text":"All done here.","intent":"warm"})");
  EXPECT_TRUE(speech.speaking());
  EXPECT_EQ(chatStore.spoken, "All done here.");
  EXPECT_EQ(chat.playbackID, "op_1");
  EXPECT_EQ(chatStore.reads, Strings{"op_1"}) << "the reply's chips are fetched while it is spoken";
  EXPECT_EQ(
      store.only("input speech_mood"),
      (Strings{"input speech_mood none speech", "input speech_mood teasing speech", "input speech_mood warm speech"}));
  EXPECT_FALSE(chat.replyThinkingToken) << "the first segment ends the thinking notice";

  speakThrough();
  EXPECT_EQ(model.mainText(), "All done here.");
  EXPECT_FALSE(chatStore.spoken);
  advance(0.6);  // the chips show half a second after the speech
  EXPECT_EQ(chips.shows, 1);
  EXPECT_TRUE(surface.chipsVisible);
  EXPECT_TRUE(finished.empty());

  // The bubble holds at least 12 s with chips; its hide ends the playback
  // and logs the offer once.
  advance(11.5);
  EXPECT_TRUE(bubbleSurface.shown);
  advance(1);
  EXPECT_FALSE(bubbleSurface.shown);
  EXPECT_EQ(finished, Strings{"op_1"});
  ASSERT_EQ(chatStore.offers.size(), 1u);
  const kw::JSONValue offer = kw::parseJSON(chatStore.offers[0]);
  EXPECT_EQ(offer.text("kind", ""), "thank:ask_fact");
  EXPECT_EQ(offer.text("status", ""), "expired");
  EXPECT_EQ(offer.text("stage", ""), "user_chat");
  EXPECT_EQ(offer.text("idempotencyKey", ""), "op_1");
}

TEST_F(ChatStage, AReplyThatIsNotSpokenEndsItsPlaybackAtOnce) {
  struct Case {
    const char* name;
    std::function<void(ChatFixture&)> setUp;
    const char* json;
    Strings finished;
    std::string bubbleText;  // what a shown bubble says, empty: none shown
  };
  const std::vector<Case> cases{
      {"panel hidden",
       [](ChatFixture& f) { f.surface.visible = false; },
       R"({"type":"done","id":"op_2","text":"Hi"})",
       {"op_2"},
       ""},
      {"quiet: shown as a notice",
       [](ChatFixture& f) { f.store.quiet = true; },
       R"({"type":"done","id":"op_3","text":"Quietly"})",
       {"op_3"},
       "Quietly"},
      {"empty text", [](ChatFixture&) {}, R"({"type":"done","text":""})", {"nil"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatFixture f;
    c.setUp(f);
    f.event(c.json);
    EXPECT_FALSE(f.speech.speaking());
    EXPECT_EQ(f.finished, c.finished);
    EXPECT_FALSE(f.chat.playbackID);
    EXPECT_EQ(f.bubbleSurface.shown, !c.bubbleText.empty());
    if (!c.bubbleText.empty()) {
      EXPECT_EQ(f.model.mainText(), c.bubbleText);
    }
    EXPECT_TRUE(f.chatStore.reads.empty());
  }
}

TEST_F(ChatStage, AReplyWithoutAnIdIsSpokenWithoutChips) {
  event(R"({"type":"done","text":"No id"})");
  EXPECT_TRUE(speech.speaking());
  EXPECT_FALSE(chat.playbackID);
  EXPECT_TRUE(chatStore.reads.empty());
}

TEST_F(ChatStage, FailuresSayTheirLineOnlyOnAShownWorkingCharacter) {
  kw::NativeLocalization::setLanguage("en-US");
  struct Case {
    const char* name;
    std::function<void(ChatFixture&)> setUp;
    const char* type;
    std::string line;
  };
  const std::vector<Case> cases{
      {"voice", [](ChatFixture&) {}, "voice-error", "Huh? Didn't catch that — again, and louder this time."},
      {"turn", [](ChatFixture&) {}, "error",
       "Hmm, that didn't go through… and no, Brannock wasn't ignoring you. Say it again?"},
      {"away", [](ChatFixture& f) { f.store.away = true; }, "error", ""},
      {"renderer failed", [](ChatFixture& f) { f.renderer.error = "broken"; }, "error", ""},
      {"on stage elsewhere", [](ChatFixture& f) { f.store.onStage = true; }, "voice-error", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatFixture f;
    f.speak();
    c.setUp(f);
    f.event(std::string(R"({"type":")") + c.type + R"("})");
    EXPECT_FALSE(f.speech.speaking());
    EXPECT_EQ(f.store.only("input speech_mood").back(), "input speech_mood none speech");
    EXPECT_EQ(f.bubbleSurface.shown, !c.line.empty());
    if (!c.line.empty()) {
      EXPECT_EQ(f.model.mainText(), c.line);
    }
  }
  kw::NativeLocalization::setLanguage("zh-CN");
}

TEST_F(ChatStage, ACancelledTurnEndsTheThinkingAndSaysNothing) {
  event(R"({"type":"started"})");
  event(R"({"type":"cancelled"})");
  EXPECT_FALSE(chat.replyThinkingToken);
  EXPECT_FALSE(stage.thinkingUntil);
  EXPECT_EQ(renderer.only("thinking").back(), "thinking off");
  EXPECT_FALSE(speech.speaking());
}

TEST_F(ChatStage, QuietKeepsTheWordsOfAnInterruptedReplyButNotAnAmbientLine) {
  event(R"({"type":"done","id":"op_4","text":"A long reply that is cut off by quiet before its end."})");
  advance(1);
  store.quiet = true;
  chat.quietChanged();
  EXPECT_FALSE(speech.speaking());
  EXPECT_TRUE(bubbleSurface.shown);
  EXPECT_EQ(model.mainText(), "A long reply that is cut off by quiet before its end.");

  ChatFixture ambient;
  ambient.chat.ambientPlaying = [] { return true; };
  ambient.event(R"({"type":"done","text":"An ambient line."})");
  ambient.store.quiet = true;
  ambient.chat.quietChanged();
  EXPECT_FALSE(ambient.bubbleSurface.shown) << "the stop hides the bubble; no notice replaces it";
}

TEST_F(ChatStage, AChosenChipIsSentAsTheNextTurnWhileTheCharacterThinks) {
  using Move = kw::ChatSubmit::Suggestion::Move;
  chat.pendingReplySuggestions = {chip("Thanks", Move::thank, kw::ChatReplySuggestion::Reaction::proud),
                                  chip("Why?", Move::ask_fact)};
  bubble.beginOffer("op_5", std::nullopt);
  chat.showReplySuggestions();
  ASSERT_TRUE(surface.chipsVisible);

  store.busy = true;
  chat.selectReplySuggestion(chat.pendingReplySuggestions[0]);
  EXPECT_TRUE(chatStore.sent.empty()) << "nothing while the store is busy";

  store.busy = false;
  chat.selectReplySuggestion(chat.pendingReplySuggestions[0]);
  executor.runUntilIdle();
  EXPECT_EQ(chatStore.sent, Strings{"pet Thanks thank"});
  EXPECT_EQ(renderer.only("beat wink"), Strings{"beat wink"});
  EXPECT_EQ(renderer.only("reaction proud"), Strings{"reaction proud"});
  EXPECT_EQ(model.mainText(), "…");
  ASSERT_EQ(chatStore.offers.size(), 1u);
  EXPECT_NE(chatStore.offers[0].find(R"("status":"answered:thank")"), std::string::npos);
  EXPECT_NE(chatStore.offers[0].find(R"("reason":"selected")"), std::string::npos);

  // A send that took nothing ends the thinking notice it began.
  chatStore.sendAnswer = false;
  chat.pendingReplySuggestions = {chip("A", Move::answer), chip("B", Move::tease)};
  chat.showReplySuggestions();
  chat.selectReplySuggestion(chat.pendingReplySuggestions[1]);
  EXPECT_TRUE(bubbleSurface.shown);
  advance(0.2);
  EXPECT_FALSE(bubbleSurface.shown);
  EXPECT_FALSE(chat.replyThinkingToken);
}

TEST_F(ChatStage, ChipsThatDoNotFitOrAStaleSessionShowNothing) {
  chips.fits = false;
  event(R"({"type":"done","id":"op_6","text":"Hi."})");
  speakThrough();
  advance(0.6);
  EXPECT_EQ(chips.shows, 0);
  EXPECT_TRUE(chat.pendingReplySuggestions.empty());

  ChatFixture rebound;
  rebound.event(R"({"type":"done","id":"op_7","text":"Hi."})");
  rebound.chatStore.session = 2;  // another binding while the reply speaks
  rebound.speakThrough();
  rebound.advance(0.6);
  EXPECT_EQ(rebound.chips.shows, 0);

  ChatFixture unbound;
  unbound.chatStore.bound = false;
  unbound.event(R"({"type":"done","id":"op_8","text":"Hi."})");
  EXPECT_TRUE(unbound.chatStore.reads.empty());
}

TEST_F(ChatStage, BubbleActionsOpenTheChat) {
  event(R"({"type":"done","id":"op_9","text":"Open me."})");
  chat.openChatFromBubble();
  EXPECT_EQ(opened, Strings{"Open me."});

  // The keyboard button ends the chips and opens the composer.
  surface.chipsVisible = true;
  chat.showTyping();
  EXPECT_FALSE(surface.chipsVisible);
  EXPECT_EQ(opened.back(), "composer");

  // Without a bond stage an answer does nothing.
  chat.finishBondStageBubble(true);
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace

}  // namespace kw
