#include "store/NativeOnboardingPresentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/localization/Localization.h"
#include "tests/store/OnboardingTesting.h"
#include "tests/store/testing/FakeFirstRunStore.h"

namespace kw {
namespace {

using Chapter = OnboardingView::Chapter;
using testing::FakeFirstRunStore;

// A connected store at the chapter "trust" with the consent given and a
// fresh backend health: a move-in only has the chapters and the
// preparation left to do.
void makeReady(FakeFirstRunStore& store) {
  store.state.isConnected = true;
  store.state.onboardingState = FakeFirstRunStore::view(Chapter::trust);
  store.state.onboardingState->backendHealth = FakeFirstRunStore::health();
  store.state.modelSharingConsent = ModelSharingConsent{"g", 1, true};
}

template <class T>
T run(ManualExecutor& executor, Task<T> task) {
  auto handle = spawn(executor, std::move(task));
  executor.advance(std::chrono::seconds(10));
  return handle.get();
}

TEST(NativeOnboardingPresentationTest, ChapterWalkStepsForwardAndStopsEarly) {
  struct Case {
    const char* name;
    std::optional<Chapter> from;
    std::string target;
    std::function<void(FakeFirstRunStore&)> setup;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"never backwards", Chapter::connect, "trust", nullptr, {}},
      {"unknown target", Chapter::meeting, "welcome", nullptr, {}},
      {"no chapter counts as meeting",
       std::nullopt,
       "movein",
       nullptr,
       {"chapter settling", "chapter trust", "chapter connect", "chapter movein"}},
      {"a failed step stops the walk",
       Chapter::meeting,
       "movein",
       [](FakeFirstRunStore& s) {
         s.scripts["chapter trust"] = [](NativeFirstRunReading& r) { r.error = "backend_unreachable"; };
       },
       {"chapter settling", "chapter trust"}},
      {"a disconnect stops the walk without an error",
       Chapter::meeting,
       "movein",
       [](FakeFirstRunStore& s) {
         s.scripts["chapter settling"] = [](NativeFirstRunReading& r) { r.isConnected = false; };
       },
       {"chapter settling"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualExecutor executor;
    FakeFirstRunStore store;
    makeReady(store);
    store.state.onboardingState->chapter = c.from;
    if (c.setup) c.setup(store);
    run(executor, NativeOnboardingPresentation::advanceChapters(store, c.target));
    EXPECT_EQ(store.log, c.sent);
  }
}

TEST(NativeOnboardingPresentationTest, ChapterWalkStopsWhenItsTaskIsCancelled) {
  ManualExecutor executor;
  FakeFirstRunStore store;
  makeReady(store);
  store.state.onboardingState->chapter = Chapter::meeting;
  auto walk = spawn(executor, NativeOnboardingPresentation::advanceChapters(store, "movein"));
  executor.advance(std::chrono::milliseconds(50));
  walk.cancel();
  executor.advance(std::chrono::seconds(10));
  EXPECT_EQ(store.log, (std::vector<std::string>{"chapter settling"}));
}

TEST(NativeOnboardingPresentationTest, MoveInRunsItsStepsAndLeavesACodeOnEveryFailure) {
  struct Case {
    const char* name;
    std::function<void(FakeFirstRunStore&)> setup;
    bool recording;
    bool result;
    std::vector<std::string> log;
    std::optional<std::string> error;
  };
  const auto unready = std::optional<std::string>("onboarding_backend_unready");
  const std::vector<Case> cases = {
      {"ready: no consent, no check",
       nullptr,
       true,
       true,
       {"clear error", "chapter connect", "chapter movein", "prepare recording"},
       std::nullopt},
      {"chatting only prepares paused",
       nullptr,
       false,
       true,
       {"clear error", "chapter connect", "chapter movein", "prepare paused"},
       std::nullopt},
      {"disconnected store",
       [](FakeFirstRunStore& s) { s.state.isConnected = false; },
       true,
       false,
       {"clear error", "error onboarding_backend_unready"},
       unready},
      {"no onboarding view",
       [](FakeFirstRunStore& s) { s.state.onboardingState.reset(); },
       true,
       false,
       {"clear error", "error onboarding_backend_unready"},
       unready},
      {"consent sent when missing",
       [](FakeFirstRunStore& s) { s.state.modelSharingConsent.reset(); },
       true,
       true,
       {"clear error", "consent", "chapter connect", "chapter movein", "prepare recording"},
       std::nullopt},
      {"consent that does not take stops the move-in",
       [](FakeFirstRunStore& s) {
         s.state.modelSharingConsent->enabled = false;
         s.scripts["consent"] = [](NativeFirstRunReading&) {};
       },
       true,
       false,
       {"clear error", "consent", "error onboarding_backend_unready"},
       unready},
      {"a failed consent keeps its own code",
       [](FakeFirstRunStore& s) {
         s.state.modelSharingConsent.reset();
         s.scripts["consent"] = [](NativeFirstRunReading& r) { r.error = "backend_unreachable"; };
       },
       true,
       false,
       {"clear error", "consent"},
       "backend_unreachable"},
      {"a failed chapter keeps its own code",
       [](FakeFirstRunStore& s) {
         s.scripts["chapter movein"] = [](NativeFirstRunReading& r) { r.error = "onboarding_revision_conflict"; };
       },
       true,
       false,
       {"clear error", "chapter connect", "chapter movein"},
       "onboarding_revision_conflict"},
      {"no health starts a check",
       [](FakeFirstRunStore& s) { s.state.onboardingState->backendHealth.reset(); },
       true,
       true,
       {"clear error", "chapter connect", "chapter movein", "check", "prepare recording"},
       std::nullopt},
      {"a pending journaled check is resumed",
       [](FakeFirstRunStore& s) {
         s.state.onboardingState->backendHealth.reset();
         s.state.pendingOnboardingCheck = true;
       },
       true,
       true,
       {"clear error", "chapter connect", "chapter movein", "recover", "prepare recording"},
       std::nullopt},
      {"an unknown check starts a new one, even with one journaled",
       [](FakeFirstRunStore& s) {
         s.state.onboardingState->backendHealth.reset();
         s.state.pendingOnboardingCheck = true;
         s.state.onboardingState->backendCheck =
             OnboardingView::BackendCheck{"op", "g", "c", OnboardingView::BackendCheck::Status::unknown, 1, {}};
       },
       true,
       true,
       {"clear error", "chapter connect", "chapter movein", "check after unknown", "prepare recording"},
       std::nullopt},
      {"a changed provider checks the health again",
       [](FakeFirstRunStore& s) { s.state.error = "onboarding_provider_changed"; },
       true,
       true,
       {"clear error", "chapter connect", "chapter movein", "check", "prepare recording"},
       std::nullopt},
      {"an expired health checks again too",
       [](FakeFirstRunStore& s) { s.state.error = "onboarding_health_expired"; },
       true,
       true,
       {"clear error", "chapter connect", "chapter movein", "check", "prepare recording"},
       std::nullopt},
      {"another earlier error does not",
       [](FakeFirstRunStore& s) { s.state.error = "backend_unreachable"; },
       true,
       true,
       {"clear error", "chapter connect", "chapter movein", "prepare recording"},
       std::nullopt},
      {"a check without health",
       [](FakeFirstRunStore& s) {
         s.state.onboardingState->backendHealth.reset();
         s.scripts["check"] = [](NativeFirstRunReading&) {};
       },
       true,
       false,
       {"clear error", "chapter connect", "chapter movein", "check", "error onboarding_backend_unready"},
       unready},
      {"a preparation without welcome",
       [](FakeFirstRunStore& s) { s.scripts["prepare recording"] = [](NativeFirstRunReading&) {}; },
       true,
       false,
       {"clear error", "chapter connect", "chapter movein", "prepare recording", "error onboarding_backend_unready"},
       unready},
      {"a failed preparation keeps its own code",
       [](FakeFirstRunStore& s) {
         s.scripts["prepare recording"] = [](NativeFirstRunReading& r) { r.error = "capture_failed"; };
       },
       true,
       false,
       {"clear error", "chapter connect", "chapter movein", "prepare recording"},
       "capture_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualExecutor executor;
    FakeFirstRunStore store;
    makeReady(store);
    if (c.setup) c.setup(store);
    EXPECT_EQ(run(executor, NativeOnboardingPresentation::prepareMoveIn(store, c.recording)), c.result);
    EXPECT_EQ(store.log, c.log);
    EXPECT_EQ(store.state.error, c.error);
  }
}

TEST(NativeOnboardingPresentationTest, CancelledMoveInSetsNoCode) {
  for (int stopAfterMs : {50, 150, 250}) {
    SCOPED_TRACE(stopAfterMs);
    ManualExecutor executor;
    FakeFirstRunStore store;
    makeReady(store);
    auto moveIn = spawn(executor, NativeOnboardingPresentation::prepareMoveIn(store, true));
    executor.advance(std::chrono::milliseconds(stopAfterMs));
    moveIn.cancel();
    executor.advance(std::chrono::seconds(10));
    EXPECT_EQ(store.state.error, std::nullopt);
    // The preparation starts at 200 ms; a move-in cancelled before never sends it.
    EXPECT_EQ(std::count(store.log.begin(), store.log.end(), "prepare recording"), stopAfterMs < 200 ? 0 : 1);
  }
}

TEST(NativeOnboardingPresentationTest, FinishMoveInNeedsTheCompletionToShow) {
  struct Case {
    const char* name;
    FakeFirstRunStore::Script script;
    bool result;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"completed", nullptr, true, std::nullopt},
      {"returned without completing", [](NativeFirstRunReading&) {}, false, "onboarding_backend_unready"},
      {"failed with its own code", [](NativeFirstRunReading& r) { r.error = "backend_unreachable"; }, false,
       "backend_unreachable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualExecutor executor;
    FakeFirstRunStore store;
    makeReady(store);
    store.state.onboardingState->welcome = FakeFirstRunStore::welcome();
    if (c.script) store.scripts["complete"] = c.script;
    EXPECT_EQ(run(executor, NativeOnboardingPresentation::finishMoveIn(store)), c.result);
    EXPECT_EQ(store.state.error, c.error);
  }
}

// Restores the interface language a test changed.
struct LanguageScope {
  std::string saved = NativeLocalization::language();
  explicit LanguageScope(std::string_view language) { NativeLocalization::setLanguage(language); }
  ~LanguageScope() { NativeLocalization::setLanguage(saved); }
};

TEST(NativeOnboardingPresentationTest, FailureLinesInThreeLanguages) {
  struct Case {
    std::string code;
    const char* zh;
    const char* en;
    const char* ja;
  };
  const std::vector<Case> cases = {
      {"permission_missing", "未允许屏幕录制", "Screen recording not authorized", "画面収録が許可されていません"},
      {"requires_restart", "权限拿到了。重启一下，我才能开始记哦。",
       "Got the permission. Restart the app so I can start.",
       "許可もらえたよ。アプリを再起動したら記録を始められるね。"},
      {"capture_failed", "自动记录暂时受阻，请重试记录检查。",
       "Automatic recording is blocked. Retry the recording check.", nullptr},
      {"onboarding_provider_changed", "我这边没连上……再试一次吧。", "I couldn't connect… Could you try again?",
       "こっちがつながらなかった……もう一回やってみて。"},
      {"onboarding_backend_unknown", "刚才没听清结果……再检查一次吧。", "I didn't catch the result… Let's check again.",
       nullptr},
      {"steam_runtime_unavailable", "先打开 Steam，再从 Steam 里把我叫出来吧。",
       "Open Steam first, then launch me from there.", nullptr},
      {"backend_unreachable", "连不上呢。看一下地址和网络，再试一次吧。",
       "I can't get through. Check the address and your network, then try again.", nullptr},
      {"commercial_sign_in_required", "没登上呢。再试一次吧。", "That didn't go through. Try again?", nullptr},
      {"voice_preview_failed", "刚才没能出声……再试一次吧。", "My voice didn't come through… Could you try again?",
       nullptr},
      {"local_voice_unavailable", "没能开始记呢。再试一次吧。", "I couldn't start recording. Try again?",
       "記録を始められなかった。もう一回やってみる？"},
      {"", "没能开始记呢。再试一次吧。", "I couldn't start recording. Try again?", nullptr},
      {"system_ocr_timeout", "系统文字识别未在时限内完成，本次未记录，请稍后重试。",
       "System text recognition did not finish in time. This capture was not recorded. Try again later.", nullptr},
      {"system_ocr_whatever", "系统文字识别暂不可用，本次未记录，请稍后重试。",
       "System text recognition is temporarily unavailable. This capture was not recorded. Try again later.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (auto [language, expected] : {std::pair{"zh-CN", c.zh}, {"en-US", c.en}, {"ja-JP", c.ja}}) {
      LanguageScope scope(language);
      const std::string line = NativeOnboardingPresentation::failureMessage(c.code);
      if (expected) {
        EXPECT_EQ(line, expected) << language;
      } else {
        // Every line has its own wording in each language.
        EXPECT_NE(line, NativeLocalization::text(c.zh, "zh-CN")) << language;
      }
    }
  }
}

TEST(NativeOnboardingPresentationTest, TextRecognitionTextsAndTheirLocalizedForms) {
  for (const char* language : {"zh-CN", "en-US", "ja-JP"}) {
    SCOPED_TRACE(language);
    LanguageScope scope(language);
    for (const char* code :
         {"system_ocr_timeout", "system_ocr_pending", "system_ocr_cooldown", "system_ocr_unavailable"}) {
      const std::string text = nativeOCRFailureMessage(code);
      // A store that holds the text instead of the code shows the same line.
      EXPECT_EQ(NativeOnboardingPresentation::failureMessage(code), text);
      EXPECT_EQ(NativeOnboardingPresentation::failureMessage(text), text);
    }
    EXPECT_EQ(nativeOCRFailureMessage("capture_failed"), nativeOCRFailureMessage("system_ocr_unavailable"));
    // The four texts differ from one another.
    EXPECT_NE(nativeOCRFailureMessage("system_ocr_pending"), nativeOCRFailureMessage("system_ocr_cooldown"));
    EXPECT_NE(nativeOCRFailureMessage("system_ocr_timeout"), nativeOCRFailureMessage("system_ocr_unavailable"));
  }
  LanguageScope english("en-US");
  // A text of another language is a code like any other.
  EXPECT_EQ(NativeOnboardingPresentation::failureMessage("上次文字识别尚未结束，请稍后重试。"),
            "I couldn't start recording. Try again?");
}

}  // namespace
}  // namespace kw

// --- Against the store and the fake backend ---

namespace kw::testing {
namespace {

class MoveIn : public OnboardingTest {};

TEST_F(MoveIn, ChoosingToChatOnlyMovesInAndCompletesThroughTheBackend) {
  onFake([](fake::FakeOnboarding& fake) {
    fake.chapter = "trust";
    fake.healthId = "health-1";
  });
  auto store = connectedStore();
  run(store->refreshOnboarding());
  run(store->refresh(false));
  backend.clearRequests();

  bool moved = false;
  run([&]() -> Task<void> { moved = co_await NativeOnboardingPresentation::prepareMoveIn(*store, false); }());
  EXPECT_TRUE(moved);
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_EQ(actions(), (std::vector<std::string>{"chapter connect", "chapter movein", "prepare paused"}));
  ASSERT_TRUE(store->onboardingWelcome->has_value());

  run(store->onboardingWelcomeDidAppear((*store->onboardingWelcome)->id));
  bool finished = false;
  run([&]() -> Task<void> { finished = co_await NativeOnboardingPresentation::finishMoveIn(*store); }());
  EXPECT_TRUE(finished);
  EXPECT_TRUE((*store->onboardingState)->completedAt.has_value());
}

TEST_F(MoveIn, TheStoreReadingAndWritesTheFirstRunPagesUse) {
  auto store = connectedStore({"onboarding.occupation"});
  store->snapshot.set(JSONValue::object({{"permissions", JSONValue::object({{"screen", true}})}}));
  NativeFirstRunStore& pages = *store;
  NativeFirstRunReading reading = pages.firstRunReading();
  EXPECT_TRUE(reading.isConnected);
  EXPECT_EQ(reading.permissions, JSONValue::object({{"screen", true}}));
  ASSERT_TRUE(reading.backendCapabilities);
  EXPECT_TRUE(reading.backendCapabilities->contains("onboarding.occupation"));
  EXPECT_FALSE(reading.firstRunMeetingVisible);

  pages.setFirstRunMeetingVisible(true);
  EXPECT_TRUE(pages.firstRunReading().firstRunMeetingVisible);
  EXPECT_FALSE(pages.stopVoicePreview());
  std::vector<std::string> previews;
  store->onVoicePreview = [&](const std::string& command, const std::string&) {
    previews.push_back(command);
    throw std::runtime_error("not playing");
    return JSONValue();
  };
  // A failing stop is only logged.
  EXPECT_TRUE(pages.stopVoicePreview());
  EXPECT_EQ(previews, std::vector<std::string>{"voice.preview.stop"});
  EXPECT_EQ(*store->error(), std::nullopt);
}

}  // namespace
}  // namespace kw::testing
