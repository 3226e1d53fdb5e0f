#include "selfcheck/NativeSharedScopeSmoke.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/base/NativeError.h"
#include "tests/selfcheck/SmokeTesting.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

// A connected test profile whose chat answers the click on the send button
// with the events the test lists, spoken and shown in the bubble.
class SharedScope : public SmokeRunFixture {
 protected:
  struct Event {
    std::chrono::milliseconds after;
    const char* type;
    const char* id;
  };
  std::vector<Event> events = {{100ms, "started", "job-1"}, {400ms, "done", "job-1"}};
  std::vector<std::string> storeEvents;
  int storeSends = 0;
  std::string storedDraft;
  bool sendButtonComes = true;

  void SetUp() override {
    switches.sharedScope = true;
    switches.exitAfterSmoke = true;
    host.profile = "/t/brannock-native-shared-scope-1/profile";
    host.chatEvent = [this](const JSONValue& event) { storeEvents.push_back(event.text("type", "")); };
    host.composerSend = [this] { ++storeSends; };
    host.onChat = [this](const std::string& name, const JSONValue::Object& params) -> JSONValue {
      if (name == "chat.draft.set") storedDraft = params.at("text").text();
      return name == "chat.draft.get" ? JSONValue(storedDraft) : JSONValue(true);
    };
    host.onClick = [this](NativePoint) {
      host.composerSend();
      for (const Event& event : events) {
        executor.postAfter(event.after, [this, event] {
          if (std::string(event.type) == "started") {
            host.speechRunning = true;
            host.bubble = true;
            host.mainText = "Sure. Saved the native fictional memory.";
          }
          host.chatEvent(JSONValue::object({{"type", event.type}, {"id", event.id}}));
        });
      }
      return true;
    };
    // Hiding the character ends its speech, bubble and playback.
    host.onPresence = [this] {
      host.speechRunning = false;
      host.bubble = false;
      host.playbackRevision += 1;
    };
    host.voiceAuthorization = []() -> JSONValue { throw NativeError("chat-surface-unavailable"); };
    // The composer reports its send button a few polls after the draft.
    executor.postAfter(60ms, [this] {
      if (sendButtonComes) host.sendFrame = NativeRect{300, 700, 40, 30};
    });
  }
};

TEST_F(SharedScope, ACompletePassFindsEveryScopeAndGivesTheHooksBack) {
  const JSONValue report = run();
  EXPECT_EQ(writeJSON(*report.find("normalScopes")),
            R"({"actualPetVisible":true,"actualWorkspaceVisible":true,"nativeComposerPressed":true,)"
            R"("petHideReleasedPlayback":true,"petReplyDelivered":true,"workspaceCloseRevokedLocalVoice":true,)"
            R"("workspaceDraftRoundtrip":true})");
  EXPECT_TRUE(report.find("error")->isNull());
  EXPECT_EQ(report.find("sharedScopeError"), nullptr);
  EXPECT_EQ(report.number("normalScopeDoneCount", -1), 1);
  EXPECT_TRUE(report.flag("normalScopeSpeechObserved", false));
  EXPECT_TRUE(report.flag("normalScopeBubbleObserved", false));
  EXPECT_TRUE(report.flag("normalScopeCompleteTextObserved", false));
  EXPECT_EQ(host.draft, NativeSharedScopeSmoke::message);
  EXPECT_EQ(host.clicks, (std::vector<NativePoint>{NativePoint{320, 715}})) << "the middle of the send button";
  EXPECT_GT(host.layouts, 0);
  EXPECT_FALSE(host.requestedPet);
  EXPECT_EQ(host.surfaces.back(), (std::pair<std::string, bool>{"pet", false}));
  EXPECT_FALSE(host.workspace);
  EXPECT_EQ(host.terminations, 1);
  // The store's own hooks heard everything and are back in place.
  EXPECT_EQ(storeEvents, (std::vector<std::string>{"started", "done"}));
  EXPECT_EQ(storeSends, 1);
  host.chatEvent(JSONValue::object({{"type", "presence"}}));
  host.composerSend();
  EXPECT_EQ(storeEvents.size(), 3u);
  EXPECT_EQ(storeSends, 2);
}

TEST_F(SharedScope, TwoDoneEventsWaitTheFullFiveSeconds) {
  events.push_back({400ms, "done", "job-1"});
  const JSONValue report = run();
  EXPECT_EQ(report.number("normalScopeDoneCount", -1), 2);
  EXPECT_FALSE(report.find("normalScopes")->flag("petReplyDelivered", true));
  EXPECT_GE(took, 0.06 + 0.15 + 5) << "the reply wait ran out";
}

TEST_F(SharedScope, ADoneOfAnotherJobNeverSetsTheFlags) {
  events = {{100ms, "started", "job-1"}, {400ms, "done", "job-2"}};
  const JSONValue report = run();
  EXPECT_EQ(report.number("normalScopeDoneCount", -1), 1);
  EXPECT_FALSE(report.flag("normalScopeSpeechObserved", true));
  EXPECT_FALSE(report.flag("normalScopeBubbleObserved", true));
  EXPECT_FALSE(report.flag("normalScopeCompleteTextObserved", true));
  EXPECT_FALSE(report.find("normalScopes")->flag("petReplyDelivered", true));
}

TEST_F(SharedScope, TheGuardFailureWritesOnlyTheFailure) {
  const struct {
    const char* profile;
    bool connected;
    const char* expected;
  } cases[] = {
      {"/t/other/profile", true,
       R"({"engineConnected":true,"error":null,"normalScopes":{},"sharedScopeError":"normal_scope_smoke_failed"})"},
      {"/t/brannock-native-shared-scope-1", true,
       R"({"engineConnected":true,"error":null,"normalScopes":{},"sharedScopeError":"normal_scope_smoke_failed"})"},
      {"/t/brannock-native-shared-scope-1/profile", false,
       R"({"engineConnected":false,"error":null,"normalScopes":{},"sharedScopeError":"normal_scope_smoke_failed"})"},
  };
  for (const auto& given : cases) {
    host.profile = given.profile;
    host.connected = given.connected;
    host.terminations = 0;
    const JSONValue report = run();
    EXPECT_EQ(writeJSON(report), given.expected) << given.profile;
    EXPECT_EQ(host.terminations, 1);
    EXPECT_TRUE(host.invoked.empty());
  }
}

TEST_F(SharedScope, ASendButtonThatNeverComesFailsWithTheHooksBack) {
  sendButtonComes = false;
  bool frameEverSeen = false;
  host.onClick = [&frameEverSeen](NativePoint) {
    frameEverSeen = true;
    return true;
  };
  const JSONValue report = run();
  EXPECT_EQ(report.text("sharedScopeError", ""), "normal_scope_smoke_failed");
  EXPECT_FALSE(frameEverSeen);
  EXPECT_EQ(writeJSON(*report.find("normalScopes")),
            R"({"actualPetVisible":true,"actualWorkspaceVisible":true,"workspaceDraftRoundtrip":true})");
  EXPECT_EQ(report.find("normalScopeDoneCount"), nullptr);
  EXPECT_TRUE(host.workspace) << "the steps after the failure stay undone";
  host.chatEvent(JSONValue::object({{"type", "done"}}));
  host.composerSend();
  EXPECT_EQ(storeEvents.size(), 1u);
  EXPECT_EQ(storeSends, 1);
}

TEST_F(SharedScope, ADraftReadBackOtherwiseIsRecordedAndTheRunGoesOn) {
  host.onChat = [](const std::string& name, const JSONValue::Object&) -> JSONValue {
    return name == "chat.draft.get" ? JSONValue::object({{"text", NativeSharedScopeSmoke::draft}}) : JSONValue(true);
  };
  const JSONValue report = run();
  EXPECT_FALSE(report.find("normalScopes")->flag("workspaceDraftRoundtrip", true));
  EXPECT_TRUE(report.find("normalScopes")->flag("petReplyDelivered", false));
}

TEST_F(SharedScope, AFailingDraftRequestFailsTheRun) {
  host.onChat = nullptr;
  const JSONValue report = run();
  EXPECT_EQ(report.text("sharedScopeError", ""), "normal_scope_smoke_failed");
  EXPECT_EQ(writeJSON(*report.find("normalScopes")), R"({"actualPetVisible":true,"actualWorkspaceVisible":true})");
}

}  // namespace
}  // namespace kw::testing
