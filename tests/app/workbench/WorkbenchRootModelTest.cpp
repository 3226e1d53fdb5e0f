#include "app/workbench/WorkbenchRootModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/workbench/FakeWorkbenchStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeWorkbenchStore;
using Chapter = OnboardingView::Chapter;
using Log = std::vector<std::string>;

const JSONValue kIncomplete = parseJSON(R"({"onboarding": {"completedAt": null}})");
const JSONValue kComplete = parseJSON(R"({"onboarding": {"completedAt": "2026-05-01T09:00:00Z"}})");

class WorkbenchRootModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeWorkbenchStore store;
  NativeLanguage language;

  // Connected, started, onboarding complete: the shell.
  void SetUp() override {
    store.state.isConnected = true;
    store.state.settings = kComplete;
    store.state.onboardingState = NativeWorkbenchState::Onboarding{Chapter::movein, 1};
  }
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }

  template <class Edit>
  void change(Edit&& edit) {
    store.change(std::forward<Edit>(edit));
    executor.runUntilIdle();
  }
};

TEST_F(WorkbenchRootModelTest, ContentTable) {
  struct Case {
    const char* name;
    std::function<void(NativeWorkbenchState&)> edit;
    WorkbenchContent content;
  };
  const Case cases[] = {
      {"connected", [](NativeWorkbenchState&) {}, WorkbenchContent::shell},
      {"first-run meeting",
       [](NativeWorkbenchState& s) {
         s.isConnected = false;
         s.firstRunConnectionFlow = true;
         s.showsFirstRunMeeting = true;
       },
       WorkbenchContent::firstRunMeeting},
      {"first-run connection after the meeting",
       [](NativeWorkbenchState& s) {
         s.isConnected = false;
         s.firstRunConnectionFlow = true;
       },
       WorkbenchContent::firstRunConnection},
      {"pending pairing",
       [](NativeWorkbenchState& s) {
         s.isConnected = false;
         s.pendingPairingID = "p";
       },
       WorkbenchContent::firstRunConnection},
      {"inactive profile while starting",
       [](NativeWorkbenchState& s) {
         s.inactiveProfile = true;
         s.starting = true;
       },
       WorkbenchContent::firstRunConnection},
      {"vault timeout keeps the connecting content",
       [](NativeWorkbenchState& s) {
         s.isConnected = false;
         s.firstRunConnectionFlow = true;
         s.connectionFailure = "vault_timeout";
       },
       WorkbenchContent::connecting},
      {"vault access failure keeps the connecting content",
       [](NativeWorkbenchState& s) {
         s.isConnected = false;
         s.pendingPairingID = "p";
         s.connectionFailure = "vault_access_failed";
       },
       WorkbenchContent::connecting},
      {"another failure shows the connection page",
       [](NativeWorkbenchState& s) {
         s.isConnected = false;
         s.firstRunConnectionFlow = true;
         s.connectionFailure = "backend_unreachable";
       },
       WorkbenchContent::firstRunConnection},
      {"connected but starting", [](NativeWorkbenchState& s) { s.starting = true; }, WorkbenchContent::connecting},
      {"not connected", [](NativeWorkbenchState& s) { s.isConnected = false; }, WorkbenchContent::connecting},
      {"onboarding incomplete", [](NativeWorkbenchState& s) { s.settings = kIncomplete; },
       WorkbenchContent::onboarding},
      {"incomplete but starting",
       [](NativeWorkbenchState& s) {
         s.settings = kIncomplete;
         s.starting = true;
       },
       WorkbenchContent::connecting},
  };
  for (const Case& c : cases) {
    FakeWorkbenchStore fresh;
    fresh.state = store.state;
    c.edit(fresh.state);
    // Read before the root is shown: the first drawing already decides.
    WorkbenchRootModel root(fresh, language, executor);
    EXPECT_EQ(root.content(), c.content) << c.name;
  }
}

TEST_F(WorkbenchRootModelTest, OccupationAfterImport) {
  auto owed = [](NativeWorkbenchState& s) {
    s.occupationAfterImport = true;
    s.backendCapabilities = std::set<std::string>{"onboarding.occupation"};
    s.onboardingOccupation = OnboardingOccupationView::Status::unanswered;
  };
  struct Case {
    const char* name;
    std::function<void(NativeWorkbenchState&)> edit;
    WorkbenchContent content;
  };
  const Case cases[] = {
      {"owed", [](NativeWorkbenchState&) {}, WorkbenchContent::importOccupation},
      {"no capability", [](NativeWorkbenchState& s) { s.backendCapabilities = std::set<std::string>{}; },
       WorkbenchContent::shell},
      {"no session", [](NativeWorkbenchState& s) { s.backendCapabilities.reset(); }, WorkbenchContent::shell},
      {"answered", [](NativeWorkbenchState& s) { s.onboardingOccupation = OnboardingOccupationView::Status::answered; },
       WorkbenchContent::shell},
      {"skipped", [](NativeWorkbenchState& s) { s.onboardingOccupation = OnboardingOccupationView::Status::skipped; },
       WorkbenchContent::shell},
      {"onboarding not complete in the backend",
       [](NativeWorkbenchState& s) { s.onboardingState->completedAt.reset(); }, WorkbenchContent::shell},
  };
  for (const Case& c : cases) {
    FakeWorkbenchStore fresh;
    fresh.state = store.state;
    owed(fresh.state);
    c.edit(fresh.state);
    WorkbenchRootModel root(fresh, language, executor);
    root.shown();
    EXPECT_EQ(root.content(), c.content) << c.name;
    if (c.content != WorkbenchContent::importOccupation) continue;
    root.closeImportOccupation();
    executor.runUntilIdle();
    EXPECT_FALSE(fresh.state.occupationAfterImport);
    EXPECT_EQ(root.content(), WorkbenchContent::shell);
  }
}

TEST_F(WorkbenchRootModelTest, OnboardingOpensOnceAndReopensOnRequest) {
  store.state.settings = kIncomplete;
  store.state.onboardingState->chapter = Chapter::settling;
  WorkbenchRootModel root(store, language, executor);
  EXPECT_EQ(root.content(), WorkbenchContent::onboarding);
  root.shown();
  EXPECT_TRUE(root.presentedThisSession());
  EXPECT_TRUE(root.onboardingOpen());

  root.closeOnboarding();
  EXPECT_EQ(root.content(), WorkbenchContent::shell);
  // A new chapter, a reconnection and showing the root again do not reopen it.
  change([](NativeWorkbenchState& s) { s.onboardingState->chapter = Chapter::trust; });
  change([](NativeWorkbenchState& s) { s.isConnected = false; });
  change([](NativeWorkbenchState& s) { s.isConnected = true; });
  root.shown();
  EXPECT_EQ(root.content(), WorkbenchContent::shell);

  store.navigation.requestOnboarding();
  EXPECT_EQ(root.content(), WorkbenchContent::onboarding);
  root.closeOnboarding();
  root.continueSetup();
  EXPECT_EQ(root.content(), WorkbenchContent::onboarding);

  // Completion closes it at the next change.
  change([](NativeWorkbenchState& s) { s.settings = kComplete; });
  EXPECT_FALSE(root.onboardingOpen());
  EXPECT_EQ(root.content(), WorkbenchContent::shell);
}

TEST_F(WorkbenchRootModelTest, OnboardingRequestCountsOnlyNewValues) {
  store.navigation.requestOnboarding();
  WorkbenchRootModel root(store, language, executor);
  root.shown();
  EXPECT_FALSE(root.onboardingOpen());
  store.navigation.requestOnboarding();
  EXPECT_TRUE(root.onboardingOpen());
}

TEST_F(WorkbenchRootModelTest, OnboardingWaitsWhileStarting) {
  store.state.settings = kIncomplete;
  store.state.starting = true;
  WorkbenchRootModel root(store, language, executor);
  root.shown();
  EXPECT_FALSE(root.presentedThisSession());
  EXPECT_EQ(root.content(), WorkbenchContent::connecting);

  int changes = 0;
  auto subscription = root.onChange([&] { ++changes; });
  change([](NativeWorkbenchState& s) { s.starting = false; });
  EXPECT_TRUE(root.presentedThisSession());
  EXPECT_TRUE(root.onboardingOpen());
  EXPECT_EQ(root.content(), WorkbenchContent::onboarding);
  EXPECT_GT(changes, 0);
}

TEST_F(WorkbenchRootModelTest, InterfaceLanguageFollowsTheSettings) {
  store.state.interfaceLanguage = "en-US";
  WorkbenchRootModel root(store, language, executor);
  // Not before the root is on screen.
  EXPECT_EQ(language.identifier(), "zh-CN");
  root.shown();
  EXPECT_EQ(language.identifier(), "en-US");

  int changes = 0;
  auto subscription = root.onChange([&] { ++changes; });
  change([](NativeWorkbenchState& s) {
    s.settings = parseJSON(R"({"uiLanguage": "ja-JP", "onboarding": {"completedAt": "2026-05-01T09:00:00Z"}})");
    s.interfaceLanguage = "ja-JP";
  });
  EXPECT_EQ(language.identifier(), "ja-JP");
  EXPECT_EQ(NativeLocalization::language(), "ja-JP");
  EXPECT_GT(changes, 0);
}

TEST_F(WorkbenchRootModelTest, BannerActions) {
  store.state.error = "http_error";
  store.state.snapshot = parseJSON(R"({"proactiveAttention": {"id": "x"}})");
  WorkbenchRootModel root(store, language, executor);
  root.shown();
  ASSERT_TRUE(root.banners().error);
  ASSERT_TRUE(root.banners().attention);

  // The id is read when the task runs, not when the button was pressed.
  root.approveAttention();
  store.state.snapshot = parseJSON(R"({"proactiveAttention": {"id": "y"}})");
  executor.advance(1s);
  root.postponeAttention();
  executor.advance(1s);
  root.dismissError();
  executor.runUntilIdle();
  EXPECT_FALSE(root.banners().error);
  EXPECT_EQ(store.log, (Log{R"(proactive.approve {"id":"y"})", "refresh (invalidating)",
                            R"(proactive.cancel {"id":"y"})", "refresh (invalidating)", "clear error"}));

  // A failed approval goes to the store's error display.
  store.log.clear();
  store.failures["proactive.approve"] = std::make_exception_ptr(std::runtime_error("refused"));
  root.approveAttention();
  executor.advance(1s);
  EXPECT_EQ(store.log, (Log{R"(proactive.approve {"id":"y"})", "show error perform.proactive.approve"}));

  store.log.clear();
  root.retry();
  executor.advance(1s);
  EXPECT_EQ(store.log, (Log{"refresh (invalidating)"}));

  int settingsOpened = 0;
  store.navigation.onOpenSettings = [&] { ++settingsOpened; };
  root.showLogs();
  EXPECT_EQ(settingsOpened, 1);
  EXPECT_EQ(store.navigation.settings().selectedPane().get(), NativeSettingsPane::general);
}

TEST_F(WorkbenchRootModelTest, RecordingCheckProbesFirst) {
  WorkbenchRootModel root(store, language, executor);
  root.shown();
  struct Case {
    const char* probe;
    Log log;
  };
  const Case cases[] = {
      {R"({"ok": false})", {"permissions.probe {}"}},
      {R"({"ok": "true"})", {"permissions.probe {}"}},
      {R"({})", {"permissions.probe {}"}},
      {R"({"ok": true})", {"permissions.probe {}", "activity.ensureScheduled {}", "refresh (invalidating)"}},
  };
  for (const Case& c : cases) {
    store.log.clear();
    store.answers["permissions.probe"] = parseJSON(c.probe);
    root.retryRecordingCheck();
    executor.advance(1s);
    EXPECT_EQ(store.log, c.log) << c.probe;
  }

  store.log.clear();
  store.failures["permissions.probe"] = std::make_exception_ptr(std::runtime_error("no capture"));
  root.retryRecordingCheck();
  executor.advance(1s);
  EXPECT_EQ(store.log, (Log{"permissions.probe {}", "show error perform.permissions.probe"}));

  store.log.clear();
  root.restartApp();
  executor.advance(1s);
  EXPECT_EQ(store.log, (Log{"app.relaunch {}"}));

  int guides = 0;
  root.onShowPermissionGuide = [&] { ++guides; };
  root.setUpScreenRecording();
  root.setUpScreenRecording();
  EXPECT_EQ(guides, 2);
}

}  // namespace

}  // namespace kw
