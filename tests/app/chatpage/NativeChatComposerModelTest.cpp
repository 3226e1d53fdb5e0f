#include "app/chatpage/NativeChatComposerModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/chatpage/NativeChatPageModel.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeChatComposerStore.h"
#include "tests/store/testing/FakeChatPageStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeChatComposerStore;
using testing::FakeChatPageStore;
using State = NativeComposerTrailingState;

const std::string sizeMessage = "消息与引用合计不能超过 12000 字符";
const std::string expiredMessage = "引用已过期，请重新选择";

std::string repeated(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

class NativeChatComposerModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeChatPageStore pageStore;
  FakeChatComposerStore store;
  std::unique_ptr<NativeChatPageModel> page;
  std::unique_ptr<NativeChatComposerModel> composer;

  void SetUp() override {
    pageStore.reading.isConnected = true;
    pageStore.reading.brannockVisible = true;
    store.reading.isConnected = true;
    store.reading.brannockVisible = true;
    store.reading.dataGeneration = 3;
    page = std::make_unique<NativeChatPageModel>(pageStore, executor);
    composer = std::make_unique<NativeChatComposerModel>(store, *page, executor);
    settle();
  }
  void TearDown() override {
    composer.reset();
    page.reset();
    NativeLocalization::setLanguage("zh-CN");
  }

  // Runs everything due within one second of virtual time.
  void settle() { executor.advance(1s); }
  NativeChatReference reference(std::string title, std::int64_t generation = 3) {
    return NativeChatReference::make(std::move(title), "summary", {"r1", "r2"}, generation);
  }
  void attach(NativeChatReference attached) { store.setChatReference(std::move(attached)); }
  void needConsent() {
    store.reading.modelSharingConsent = ModelSharingConsent{"g", 4, false};
  }
};

TEST_F(NativeChatComposerModelTest, ABlankDraftShowsTheMicrophoneAndReturnDoesNothing) {
  for (const char* draft : {"", "  \n\t \n"}) {
    store.setChatDraft(draft);
    EXPECT_EQ(composer->trailingState(), State::microphone) << '"' << draft << '"';
    EXPECT_FALSE(composer->sendAnchorVisible());
    composer->send();
    settle();
    EXPECT_TRUE(store.sent.empty());
    EXPECT_EQ(store.sendHooks, 0);
    EXPECT_EQ(store.reading.chatDraft, draft);
    EXPECT_TRUE(page->pendingText().empty());
  }
}

TEST_F(NativeChatComposerModelTest, TheLimitCountsUTF16UnitsOfTheWholeComposedText) {
  // 6000 emoji are 12000 UTF-16 units (24000 bytes, 6000 characters).
  const std::string atLimit = repeated("😀", 6000);
  struct Case {
    const char* name;
    std::string draft;
    bool withReference;
    bool sends;
  };
  const Case cases[] = {
      {"12001 units alone", atLimit + "a", false, false},
      {"12000 units with a reference", atLimit, true, false},
      {"12000 units alone", " " + atLimit + "\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.sent.clear();
    store.errors.clear();
    store.setChatFailureCode(std::nullopt);
    store.setChatReference(std::nullopt);
    if (c.withReference) attach(reference("note"));
    const auto attached = store.reading.chatReference;
    store.setChatDraft(c.draft);
    composer->send();
    settle();
    if (c.sends) {
      ASSERT_EQ(store.sent.size(), 1u);
      EXPECT_EQ(store.sent[0], atLimit);
      EXPECT_EQ(store.reading.chatDraft, "");
      continue;
    }
    EXPECT_TRUE(store.sent.empty());
    EXPECT_EQ(store.reading.chatDraft, c.draft);
    EXPECT_EQ(store.reading.chatReference, attached);
    EXPECT_EQ(store.errors, (std::vector<std::pair<std::string, std::string>>{{sizeMessage, "send"}}));
    EXPECT_EQ(store.reading.chatFailureCode, sizeMessage);
    EXPECT_EQ(composer->failureLine(), (NativeChatFailurePresentation{sizeMessage, std::nullopt}));
    EXPECT_TRUE(page->pendingText().empty());
  }
  EXPECT_EQ(store.sendHooks, 1);
}

TEST_F(NativeChatComposerModelTest, ADisabledButtonStillSendsOnReturnAndARefusalPutsEverythingBack) {
  struct Case {
    const char* name;
    bool connected;
    bool consentMissing;
    std::optional<NativeChatFailurePresentation> line;
  };
  const Case cases[] = {
      {"disconnected", false, false,
       NativeChatFailurePresentation{"连不上这个服务，检查地址和网络后再试。", NativeSettingsRow::serviceAddress}},
      // The consent prompt stands for the refusal.
      {"consent missing", true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.sent.clear();
    store.reading.isConnected = c.connected;
    store.reading.modelSharingConsent.reset();
    if (c.consentMissing) needConsent();
    store.sendAnswers = {false};
    attach(reference("plan"));
    store.setChatDraft("  hello\n");
    EXPECT_EQ(composer->trailingState(), State::send);
    EXPECT_FALSE(composer->trailingButtonEnabled());
    EXPECT_EQ(composer->needsSharingConsent(), c.consentMissing);

    composer->pressTrailingButton();  // disabled: nothing
    settle();
    EXPECT_TRUE(store.sent.empty());

    const auto attached = store.reading.chatReference;
    composer->send();  // Return
    const std::string composed = "引用：plan\nsummary\n来源记录：r1, r2\n\nhello";
    EXPECT_EQ(store.reading.chatDraft, "");
    EXPECT_FALSE(store.reading.chatReference);
    EXPECT_EQ(page->pendingText(), composed);
    EXPECT_TRUE(page->followSentReply());
    settle();
    EXPECT_EQ(store.sent, std::vector<std::string>{composed});
    EXPECT_EQ(store.reading.chatDraft, "  hello\n");
    EXPECT_EQ(store.reading.chatReference, attached);
    EXPECT_TRUE(page->pendingText().empty());
    EXPECT_FALSE(page->followSentReply());
    EXPECT_EQ(composer->failureLine(), c.line);
  }
}

TEST_F(NativeChatComposerModelTest, WhatTheUserDoesDuringARefusedSendWins) {
  struct Case {
    const char* name;
    std::optional<std::string> typed;  // during the send
    bool attachesAnother;
    std::string draftAfter;
    const char* referenceAfter;
  };
  const Case cases[] = {
      {"nothing new", std::nullopt, false, "first", "old"},
      {"new typing", "second", false, "second", "old"},
      {"blanks typed", "  ", false, "  ", "old"},
      {"another reference", std::nullopt, true, "first", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.sendAnswers = {false};
    attach(reference("old"));
    store.setChatDraft("first");
    composer->send();
    executor.advance(50ms);  // the store is still deciding
    if (c.typed) composer->setDraft(*c.typed);
    if (c.attachesAnother) attach(reference("new"));
    settle();
    EXPECT_EQ(store.reading.chatDraft, c.draftAfter);
    ASSERT_TRUE(store.reading.chatReference);
    EXPECT_EQ(store.reading.chatReference->title, c.referenceAfter);
    store.setChatDraft("");
    store.setChatReference(std::nullopt);
  }
}

TEST_F(NativeChatComposerModelTest, AnExpiredReferenceIsHiddenAndRefusesTheSend) {
  attach(reference("old", 2));
  EXPECT_FALSE(composer->shownReference());
  store.setChatDraft("hello");
  composer->send();
  settle();
  EXPECT_TRUE(store.sent.empty());
  EXPECT_EQ(store.reading.chatDraft, "hello");
  EXPECT_TRUE(store.reading.chatReference);
  EXPECT_EQ(store.reading.chatFailureCode, expiredMessage);
  EXPECT_EQ(composer->failureLine(), (NativeChatFailurePresentation{expiredMessage, std::nullopt}));

  attach(reference("current", 3));
  ASSERT_TRUE(composer->shownReference());
  EXPECT_EQ(composer->shownReference()->title, "current");
}

TEST_F(NativeChatComposerModelTest, TheConsentPromptStandsOnlyForTheSharingFailure) {
  const NativeChatFailurePresentation sharingLine{"还没允许把对话发给 AI，去设置里打开。", NativeSettingsRow::sharing};
  struct Case {
    const char* name;
    bool connected;
    std::optional<bool> consentEnabled;
    const char* failure;
    bool prompt;
    std::optional<NativeChatFailurePresentation> line;
  };
  const Case cases[] = {
      {"outstanding", true, false, "model_sharing_not_authorized", true, std::nullopt},
      {"given", true, true, "model_sharing_not_authorized", false, sharingLine},
      {"no record", true, std::nullopt, "model_sharing_not_authorized", false, sharingLine},
      {"not connected", false, false, "model_sharing_not_authorized", false, sharingLine},
      {"another failure", true, false, "daily_limit_exceeded", true,
       NativeChatFailurePresentation{"AI 请求已达限额，请稍后再试。", NativeSettingsRow::aiSource}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.reading.isConnected = c.connected;
    store.reading.modelSharingConsent.reset();
    if (c.consentEnabled) store.reading.modelSharingConsent = ModelSharingConsent{"g", 1, *c.consentEnabled};
    store.reading.chatFailureCode = c.failure;
    EXPECT_EQ(composer->needsSharingConsent(), c.prompt);
    EXPECT_EQ(composer->failureLine(), c.line);
  }
  // The line's settings button opens the row it names.
  composer->openFailureSettings();
  EXPECT_EQ(store.openedSettings, std::vector<NativeSettingsRow>{NativeSettingsRow::aiSource});
}

TEST_F(NativeChatComposerModelTest, ASelfHostedEditionHasNoPrivacyLink) {
  needConsent();
  EXPECT_TRUE(composer->showsPrivacyLink());
  store.reading.selfHostedEdition = true;
  EXPECT_TRUE(composer->needsSharingConsent());
  EXPECT_FALSE(composer->showsPrivacyLink());
}

TEST_F(NativeChatComposerModelTest, ADoublePressOnAgreeStartsOneUpdate) {
  needConsent();
  composer->agreeToSharing();
  composer->agreeToSharing();  // in the same turn, before the store is busy
  EXPECT_FALSE(composer->canAgreeToSharing());
  executor.runUntilIdle();
  composer->agreeToSharing();  // the store is busy now
  settle();
  EXPECT_EQ(store.consentUpdates, 1);
  EXPECT_FALSE(composer->needsSharingConsent());
  EXPECT_TRUE(composer->canAgreeToSharing());
}

TEST_F(NativeChatComposerModelTest, StopCancelsAndKeepsTheDraftTypedMeanwhile) {
  store.reading.isBusy = true;
  EXPECT_EQ(composer->trailingState(), State::stop);
  store.setChatDraft("next question");
  EXPECT_EQ(composer->trailingState(), State::stop);
  EXPECT_TRUE(composer->trailingButtonEnabled());
  EXPECT_FALSE(composer->sendAnchorVisible());
  composer->pressTrailingButton();
  composer->send();  // Return while busy
  settle();
  EXPECT_EQ(store.cancels, 1);
  EXPECT_TRUE(store.sent.empty());
  EXPECT_EQ(store.reading.chatDraft, "next question");
}

TEST_F(NativeChatComposerModelTest, EachMicrophonePressReadsTheRecordingAtThatMoment) {
  EXPECT_EQ(composer->trailingState(), State::microphone);
  composer->pressTrailingButton();
  settle();
  EXPECT_EQ(composer->trailingState(), State::recording);
  composer->pressTrailingButton();
  settle();
  EXPECT_EQ(composer->trailingState(), State::microphone);
  // Two presses before the first command ran both see no recording.
  composer->pressTrailingButton();
  composer->pressTrailingButton();
  settle();
  EXPECT_EQ(store.commands, (std::vector<std::string>{"voice.record.start", "voice.record.stop", "voice.record.start",
                                                      "voice.record.start"}));
}

TEST_F(NativeChatComposerModelTest, AFailedRecordingCommandShowsThroughTheStoresErrorDisplay) {
  store.commandFailure = "command_unavailable";
  composer->toggleRecording();
  settle();
  EXPECT_EQ(store.errors,
            (std::vector<std::pair<std::string, std::string>>{{"command_unavailable", "perform.voice.record.start"}}));
  EXPECT_FALSE(store.reading.recording);
}

TEST_F(NativeChatComposerModelTest, AHiddenWindowSendsNothing) {
  store.reading.brannockVisible = false;
  store.setChatDraft("hello");
  EXPECT_FALSE(composer->sendAnchorVisible());
  composer->send();
  settle();
  EXPECT_TRUE(store.sent.empty());
  EXPECT_EQ(store.sendHooks, 0);
  EXPECT_EQ(store.reading.chatDraft, "hello");
}

TEST_F(NativeChatComposerModelTest, TheSendHookRunsOncePerSendThatStarts) {
  store.setChatDraft("one");
  EXPECT_TRUE(composer->sendAnchorVisible());
  composer->send();
  composer->send();  // the draft is empty now
  settle();
  store.setChatDraft("two");
  composer->pressTrailingButton();
  settle();
  EXPECT_EQ(store.sent, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(store.sendHooks, 2);
}

TEST_F(NativeChatComposerModelTest, AGenerationChangeDuringASendNeitherSendsNorRestores) {
  struct Case {
    const char* name;
    std::chrono::milliseconds changeAfter;  // after send(); 0: in the same turn
    std::size_t sends;
  };
  const Case cases[] = {{"before the send", 0ms, 0}, {"while the store sends", 50ms, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.sent.clear();
    store.sendAnswers = {false};
    attach(reference("plan", store.reading.dataGeneration));
    store.setChatDraft("hello");
    composer->send();
    if (c.changeAfter > 0ms) executor.advance(c.changeAfter);
    // What the store does for a new data source.
    store.change([](NativeChatComposerReading& r) {
      ++r.dataGeneration;
      r.chatDraft.clear();
      r.chatReference.reset();
    });
    settle();
    EXPECT_EQ(store.sent.size(), c.sends);
    EXPECT_EQ(store.reading.chatDraft, "");
    EXPECT_FALSE(store.reading.chatReference);
  }
}

TEST_F(NativeChatComposerModelTest, ARefusalAfterTheComposerWentAwayStillGivesTheDraftBack) {
  store.sendAnswers = {false};
  store.setChatDraft("hello");
  composer->send();
  composer.reset();
  settle();
  EXPECT_EQ(store.sent, std::vector<std::string>{"hello"});
  EXPECT_EQ(store.reading.chatDraft, "hello");
}

TEST_F(NativeChatComposerModelTest, StoreChangesAreAnnouncedOncePerTurn) {
  int notices = 0;
  auto subscription = composer->onChanged([&] { ++notices; });
  store.setChatDraft("a");
  store.setChatDraft("ab");
  EXPECT_EQ(notices, 0);
  executor.runUntilIdle();
  EXPECT_EQ(notices, 1);
}

}  // namespace

}  // namespace kw
