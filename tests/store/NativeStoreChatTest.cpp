#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;
using fake::FakeChatJobs;

// An ambient player whose interruption can fail.
class FakeAmbient final : public NativeAmbientDelivery {
 public:
  Task<void> approve(std::string) override { co_return; }
  void cancelCandidate(const std::string&) override {}
  Task<void> poll(bool) override { co_return; }
  Task<JSONValue> requestComment(std::string) override { co_return JSONValue(); }
  void interruptForUserChat() override {
    ++interruptions;
    if (fails) throw BackendFailure("ambient_busy");
  }
  void quietBegan() override {}
  void stop() override {}
  bool playing() const override { return false; }
  bool fails = false;
  int interruptions = 0;
};

class StoreChat : public StoreTest {
 protected:
  std::shared_ptr<NativeBackendSession> chatSession() { return journaledSession(); }

  std::unique_ptr<NativeStore> chatStore(bool bound = true) {
    auto store = makeStore();
    store->onChatEvent = [this](const JSONValue& event) { events.push_back(writeJSON(event)); };
    if (bound) {
      store->backendSession = journaledSession();
      store->isConnected.set(true);
    }
    return store;
  }

  bool send(NativeStore& store, const std::string& text, const std::string& role = "workspace", bool voice = false,
            std::optional<ChatSubmit::Suggestion> suggestion = std::nullopt) {
    return runToEnd(executor, store.sendChat(text, role, voice, suggestion));
  }

  // The texts of the chat submissions the backend saw, in order.
  std::vector<std::string> submissions() {
    std::vector<std::string> texts;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method == "POST" && request.path.ends_with("/chat/jobs")) {
        texts.push_back(parseJSON(request.body).text("text", "?"));
      }
    }
    return texts;
  }

  // Moves virtual time on, one poll at a time, until `done` holds.
  bool follow(const std::function<bool()>& done) {
    for (int round = 0; round < 20; ++round) {
      executor.advance(std::chrono::milliseconds(500));
      if (executor.runUntil(done, std::chrono::milliseconds(250))) return true;
    }
    return false;
  }

  static JSONValue lastAnalytics(NativeStore& store) {
    const auto& queue = store.analytics().queue();
    return queue.empty() ? JSONValue() : queue.back();
  }

  std::vector<std::string> events;
};

TEST_F(StoreChat, EachTurnIsSubmittedOnceTrimmedAndItsJobFollowedToItsReply) {
  // The job is followed from the moment it is submitted, on answers that
  // come in real time while the send ends: until the checks below are done
  // its progress names no presence, so that its first poll (whenever it
  // lands) adds no event of its own.
  backend.chatJobs().setPresenceIntent(JSONValue());
  auto store = chatStore();
  ASSERT_TRUE(send(*store, " \n hello there\t\n"));
  ASSERT_TRUE(store->activeOperation);
  const std::string id = store->activeOperation->operationId;
  EXPECT_TRUE(isUUIDText(id));
  EXPECT_EQ(events, (std::vector<std::string>{R"({"id":")" + id + R"(","type":"started"})"}));
  EXPECT_EQ(store->activeOperation->text, "hello there");
  EXPECT_EQ(store->sentChatText, "hello there");
  EXPECT_EQ(*store->sentChatRevision, 1);
  EXPECT_TRUE(*store->isBusy);
  EXPECT_TRUE(store->localPresenceWake);
  EXPECT_EQ(*store->workspacePlaybackRevision, 1);

  // While the job runs, another message is refused without a trace.
  store->chatFailureCode.set("kept");
  EXPECT_FALSE(send(*store, "second"));
  EXPECT_EQ(*store->chatFailureCode, "kept");
  EXPECT_EQ(events.size(), 1u);

  // The fake walks the job through running and waiting to completed; the
  // presence its progress names is announced once and ends with the reply.
  backend.chatJobs().setPresenceIntent(JSONValue("thoughtful"));
  ASSERT_TRUE(follow([&] { return !*store->isBusy; }));
  EXPECT_EQ(store->lastChatTerminalStatus, "completed");
  EXPECT_EQ(*store->lastReply, "You said: hello there");
  EXPECT_FALSE(store->activeOperation);
  EXPECT_EQ(events, (std::vector<std::string>{
                        R"({"id":")" + id + R"(","type":"started"})",
                        R"({"id":")" + id + R"(","intent":"thoughtful","type":"presence"})",
                        R"({"asideIntent":"warm","id":")" + id +
                            R"(","intent":"thoughtful","text":"You said: hello there","type":"done"})"}));

  ASSERT_TRUE(send(*store, "again"));
  EXPECT_EQ(submissions(), (std::vector<std::string>{"hello there", "again"}));
}

TEST_F(StoreChat, TurnsThatCannotStartAnswerFalse) {
  struct Case {
    const char* name;
    std::function<void(NativeStore&)> prepare;
    std::string text;
    std::optional<std::string> failureCode;
    std::vector<std::string> events;
    std::vector<std::string> logged;  // code/stage of the errors shown
  } cases[] = {
      {"blank", [](NativeStore&) {}, " \n\t ", std::nullopt, {}, {}},
      {"memory clearing", [](NativeStore& s) { s.isClearingMemory.set(true); }, "hi", std::nullopt, {}, {}},
      {"no session",
       [](NativeStore& s) { s.backendSession = nullptr; },
       "hi",
       "backend_not_connected",
       {R"({"type":"error"})"},
       {}},
      {"not connected",
       [](NativeStore& s) { s.isConnected.set(false); },
       "hi",
       "backend_not_connected",
       {R"({"type":"error"})"},
       {}},
      {"too long",
       [](NativeStore&) {},
       "  " + std::string(12001, 'a') + "  ",
       "invalid_chat",
       {R"({"type":"error"})"},
       {"invalid_chat/send_chat"}},
      {"ambient interruption failed",
       [](NativeStore& s) {
         auto ambient = std::make_shared<FakeAmbient>();
         ambient->fails = true;
         s.ambientDelivery = ambient;
       },
       "hi",
       "ambient_busy",
       {R"({"type":"error"})"},
       {"ambient_busy/send_chat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    auto store = chatStore();
    c.prepare(*store);
    const auto logged = failures().size();
    EXPECT_FALSE(send(*store, c.text));
    EXPECT_EQ(*store->chatFailureCode, c.failureCode);
    EXPECT_EQ(events, c.events);
    EXPECT_FALSE(*store->isBusy);
    EXPECT_FALSE(store->activeOperation);
    EXPECT_EQ(*store->sentChatRevision, 0);
    const auto all = failures();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end()), c.logged);
  }
  // A 12,000-unit text is still a message.
  auto store = chatStore();
  EXPECT_TRUE(send(*store, std::string(12000, 'a')));
  EXPECT_EQ(submissions().size(), 1u);
}

TEST_F(StoreChat, AFailedSubmissionIsFollowedOnlyWhenItsOutcomeIsUnknown) {
  // The answer is lost after the job was stored: the turn goes on.
  backend.script("v1/chat/jobs", FakeAnswer::of(FakeAnswer::Fault::closeUnanswered));
  auto store = chatStore();
  EXPECT_TRUE(send(*store, "lost"));
  EXPECT_EQ(*store->chatFailureCode, "outcome_unknown");
  EXPECT_TRUE(*store->isBusy);
  EXPECT_TRUE(store->activeOperation);
  EXPECT_EQ(failures(), (std::vector<std::string>{"backend_unreachable/send_chat"}));
  // "started", then only what the followed job shows.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(parseJSON(events[0]).text("type", ""), "started");
  for (const std::string& event : events) EXPECT_NE(parseJSON(event).text("type", ""), "error");

  // A client that cannot journal fails before anything is sent: dropped.
  store.reset();
  events.clear();
  auto dropped = chatStore(false);
  dropped->backendSession = session({});
  dropped->isConnected.set(true);
  EXPECT_FALSE(send(*dropped, "no vault"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(parseJSON(events[1]),
            JSONValue::object({{"type", "error"}, {"id", JSONValue(parseJSON(events[0]).text("id", ""))}}));
  EXPECT_EQ(*dropped->chatFailureCode, "vault_access_failed");
  EXPECT_FALSE(*dropped->isBusy);
  EXPECT_FALSE(dropped->activeOperation);
  EXPECT_TRUE(dropped->error()->has_value());
}

TEST_F(StoreChat, AnAnswerThatLandsAfterTheSourceMovedOnIsDropped) {
  struct Case {
    const char* name;
    std::function<void(NativeStore&)> meanwhile;
    bool answer;
  } cases[] = {
      {"nothing changed", [](NativeStore&) {}, true},
      {"data generation", [](NativeStore& s) { s.setDataGeneration(*s.dataGeneration() + 1); }, false},
      {"disconnected", [](NativeStore& s) { s.isConnected.set(false); }, false},
      {"another session", [this](NativeStore& s) { s.backendSession = journaledSession(); }, false},
      {"another turn", [](NativeStore& s) { s.activeOperation->operationId = "OTHER"; }, false},
  };
  backend.chatJobs().script(FakeChatJobs::anyJob, {"completed"});
  FakeAnswer held;
  held.held = true;
  backend.chatJobs().answerPostWith(FakeChatJobs::anyJob, held);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    backend.clearRequests();
    auto store = chatStore();
    auto sending = spawn(executor, store->sendChat("held", "pet", false, std::nullopt));
    ASSERT_TRUE(awaitRequests(1));
    c.meanwhile(*store);
    backend.release();
    ASSERT_TRUE(executor.runUntil([&] { return sending.isDone(); }));
    EXPECT_EQ(sending.get(), c.answer);
    EXPECT_EQ(submissions(), std::vector<std::string>{"held"});
    EXPECT_EQ(store->lastChatTerminalStatus.has_value(), c.answer);
    EXPECT_EQ(*store->lastReply, c.answer ? "You said: held" : "");
    // Taken, then published as the reply to play.
    EXPECT_EQ(*store->workspacePlaybackRevision, c.answer ? 2 : 0);
    EXPECT_EQ(events.size(), c.answer ? 2u : 1u);  // "started", and "done" only for a current answer
    EXPECT_FALSE(store->error()->has_value());
  }
}

TEST_F(StoreChat, AnalyticsNameTheInputAndTheSurface) {
  struct Case {
    std::string role;
    bool voice;
    bool suggestion;
    const char* input;
    const char* surface;
  } cases[] = {
      {"workspace", false, false, "text", "workbench"}, {"pet", true, false, "voice", "pet"},
      {"pet", true, true, "suggestion", "pet"},         {"panel", false, true, "suggestion", "panel"},
      {"elsewhere", false, false, "text", "workbench"},
  };
  backend.chatJobs().script(FakeChatJobs::anyJob, {"completed"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    auto store = chatStore();
    std::optional<ChatSubmit::Suggestion> suggestion;
    if (c.suggestion) suggestion = ChatSubmit::Suggestion{ChatSubmit::Suggestion::Move::tease};
    ASSERT_TRUE(send(*store, "hi", c.role, c.voice, suggestion));
    EXPECT_EQ(store->activeOperation, std::nullopt);
    const JSONValue event = lastAnalytics(*store);
    const JSONValue* properties = event.find("properties");
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->text("input", ""), c.input);
    EXPECT_EQ(properties->text("surface", ""), c.surface);
  }
  // What the backend saw carries the voice source and the suggestion's move.
  const auto requests = backend.requests();
  const JSONValue body = parseJSON(requests[requests.size() - 3].body);
  EXPECT_EQ(body.text("inputSource", ""), "voice");
  ASSERT_TRUE(body.find("suggestion"));
  EXPECT_EQ(body.find("suggestion")->text("move", ""), "tease");
}

TEST_F(StoreChat, OnlyTheTwoPresentationRolesReachTheBusinessCommands) {
  auto store = chatStore();
  auto outcome = [&](const std::string& role) -> std::string {
    try {
      runToEnd(executor, store->chatRequest("nobody.serves", {}, role));
      return "ok";
    } catch (const NativeError& error) {
      // The role check's own refusal carries an empty code.
      return error.message() + (error.code() == std::optional<std::string>("") ? " []" : "");
    }
  };
  EXPECT_EQ(outcome("workspace"), "backend_domain_not_implemented:nobody.serves");
  EXPECT_EQ(outcome("pet"), "backend_domain_not_implemented:nobody.serves");
  EXPECT_EQ(outcome("panel"), "invalid_presentation_role []");
  store->isConnected.set(false);
  EXPECT_EQ(outcome("settings"), "invalid_presentation_role []");
  EXPECT_EQ(outcome("pet"), "backend_not_connected");
}

TEST_F(StoreChat, PlaybackAndSurfacesPublishOnlyRealChanges) {
  auto store = chatStore();
  store->localPlaybackOperationID = "OP-1";
  store->finishChatPlayback("OP-2");
  EXPECT_EQ(*store->workspacePlaybackRevision, 0);
  store->finishChatPlayback("OP-1");
  EXPECT_EQ(*store->workspacePlaybackRevision, 1);
  EXPECT_FALSE(store->localPlaybackOperationID);

  store->setChatSurface("workspace", true);
  store->setChatSurface("workspace", true);
  EXPECT_TRUE(*store->workspaceVisible);
  EXPECT_EQ(*store->activityDataRevision, 1);
  EXPECT_EQ(*store->workspacePlaybackRevision, 2);
  store->setChatSurface("workspace", false);
  EXPECT_FALSE(*store->workspaceVisible);
  EXPECT_EQ(*store->activityDataRevision, 1);

  std::vector<std::string> previews;
  store->onVoicePreview = [&](const std::string& command, const std::string& argument) -> JSONValue {
    previews.push_back(command + "|" + argument);
    throw NativeError("preview_failed");
  };
  store->setChatSurface("settings", true);
  EXPECT_TRUE(previews.empty());
  store->setChatSurface("settings", false);
  store->setChatSurface("settings", false);
  EXPECT_EQ(previews, std::vector<std::string>{"voice.preview.stop|"});
  // The stop that failed is logged by its code.
  EXPECT_EQ(failures("voice.preview.stop_failed"), std::vector<std::string>{"preview_failed/?"});
  EXPECT_FALSE(*store->settingsVisible);

  store->setChatSurface("sidebar", true);
  EXPECT_TRUE(store->surfaceVisibility.at("sidebar"));
}

TEST(SpokenReply, ClearsItsPartsBeforeItShowsANewText) {
  NativeSpokenReply reply;
  std::vector<std::string> seen;
  auto subscription = reply.onWillChange([&] { seen.push_back("change"); });
  reply.main.set("old main");
  reply.aside.set("old aside");
  reply.end();
  EXPECT_EQ(*reply.main, "old main");  // nothing is spoken: end changes nothing
  seen.clear();
  reply.begin("new reply");
  EXPECT_EQ(*reply.text, std::optional<std::string>("new reply"));
  EXPECT_EQ(*reply.main, "");
  EXPECT_EQ(*reply.aside, "");
  EXPECT_EQ(seen.size(), 3u);
  reply.end();
  reply.end();
  EXPECT_FALSE(reply.text->has_value());
}

TEST_F(StoreChat, PushToTalkNeedsAShownSurfaceAndIsHeldOnlyByTheHostedAccount) {
  officialEndpoint = backend.endpoint();
  const std::string accountID = backend.account().accountId;
  const std::string fresh = R"({"session":"signedIn","userId":"u1","stale":false,"backendAccountId":")" + accountID +
                            R"(","availability":"daily_limited"})";
  struct Case {
    const char* name;
    std::string settings;
    std::string snapshot;
    bool hosted;
    bool withOfficial;
    std::string answer;
  } cases[] = {
      {"rate limited", R"({"aiProvider":"kelwick-cloud"})", fresh, true, true,
       R"({"authorized":false,"issue":"rate_limit"})"},
      {"suspended", R"({"aiProvider":"kelwick-cloud"})",
       R"({"session":"signedIn","userId":"u1","backendAccountId":")" + accountID + R"(","availability":"suspended"})",
       true, true, R"({"authorized":false,"issue":"authentication"})"},
      {"routed provider",
       R"({"aiProvider":"other","modelRouting":{"chat":{"enabled":true,"provider":"kelwick-cloud"}}})",
       R"({"session":"signedIn","userId":"u1","backendAccountId":")" + accountID + R"(","availability":"unreachable"})",
       true, true, R"({"authorized":false,"issue":"network"})"},
      {"self hosted", R"({"aiProvider":"kelwick-cloud"})", fresh, false, true, R"({"authorized":true})"},
      {"other provider", R"({"aiProvider":"openai"})", fresh, true, true, R"({"authorized":true})"},
      {"routing without a provider", R"({"aiProvider":"kelwick-cloud","modelRouting":{"chat":{"enabled":true}}})",
       fresh, true, true, R"({"authorized":true})"},
      {"no integration", R"({"aiProvider":"kelwick-cloud"})", fresh, true, false, R"({"authorized":true})"},
      {"stale", R"({"aiProvider":"kelwick-cloud"})",
       R"({"session":"signedIn","userId":"u1","stale":true,"backendAccountId":")" + accountID +
           R"(","availability":"daily_limited"})",
       true, true, R"({"authorized":true})"},
      {"another account", R"({"aiProvider":"kelwick-cloud"})",
       R"({"session":"signedIn","userId":"u1","backendAccountId":"elsewhere","availability":"daily_limited"})", true,
       true, R"({"authorized":true})"},
      {"empty user", R"({"aiProvider":"kelwick-cloud"})",
       R"({"session":"signedIn","userId":"","backendAccountId":")" + accountID + R"(","availability":"daily_limited"})",
       true, true, R"({"authorized":true})"},
      {"available", R"({"aiProvider":"kelwick-cloud"})",
       R"({"session":"signedIn","userId":"u1","backendAccountId":")" + accountID + R"(","availability":"available"})",
       true, true, R"({"authorized":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    officialEndpoint = c.hosted ? std::optional<std::string>(backend.endpoint()) : std::nullopt;
    auto official = std::make_shared<FakeOfficial>();
    official->account = parseJSON(c.snapshot);
    auto store = makeStore(c.withOfficial ? official : nullptr);
    store->backendSession = session({});
    store->isConnected.set(true);
    store->settings.set(parseJSON(c.settings));
    store->setChatSurface("pet", true);
    EXPECT_EQ(writeJSON(store->localVoiceAuthorization("pet")), c.answer);
  }

  // The surface must be shown, connected and idle, for the two roles only.
  auto store = makeStore();
  store->backendSession = session({});
  store->isConnected.set(true);
  auto refused = [&](const std::string& role) {
    try {
      store->localVoiceAuthorization(role);
      return false;
    } catch (const NativeError& error) {
      return error.message() == "chat-surface-unavailable" && error.code() == std::optional<std::string>("");
    }
  };
  EXPECT_TRUE(refused("pet"));  // never reported visible
  store->setChatSurface("pet", true);
  EXPECT_FALSE(refused("pet"));
  store->isBusy.set(true);
  EXPECT_TRUE(refused("pet"));
  store->isBusy.set(false);
  store->isConnected.set(false);
  EXPECT_TRUE(refused("pet"));
  store->isConnected.set(true);
  store->setChatSurface("panel", true);
  EXPECT_TRUE(refused("panel"));
  store->setChatSurface("pet", false);
  EXPECT_TRUE(refused("pet"));
}

}  // namespace
}  // namespace kw::testing
