#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/NativeOnboardingPresentation.h"
#include "support/base/InternetDateTime.h"
#include "tests/store/OnboardingTesting.h"

namespace kw::testing {
namespace {

using Chapter = OnboardingView::Chapter;

class FirstRun : public OnboardingTest {
 protected:
  std::filesystem::path stateFile() const { return profile.path() / "native-client" / "first-run.json"; }
  void writeState(const std::string& json) {
    std::filesystem::create_directories(profile.path() / "native-client");
    writeFile(stateFile(), json);
  }
  JSONValue storedState() const { return parseJSON(readFile(stateFile())); }

  // A connected store bound to its profile folder, with the conversation
  // at `chapter` read once (without reconciling) and the account's
  // interface language `accountLanguage`.
  std::unique_ptr<NativeStore> boundStore(std::optional<std::string> chapter,
                                          const std::string& accountLanguage = "zh-CN") {
    onFake([&](fake::FakeOnboarding& fake) {
      fake.chapter = chapter;
      fake.revision = 7;
    });
    backend.withDomain([&](fake::FakeDomainPlane& plane) {
      (*plane.settings.mutableObject())["settings"].mutableObject()->insert_or_assign("uiLanguage", accountLanguage);
    });
    auto store = connectedStore();
    store->settings.set(JSONValue::object({{"uiLanguage", accountLanguage}}));
    const NativeFirstRunState remembered = *store->firstRunState;
    // Read the conversation as the connection start does, without the
    // meeting mark that would reconcile at once.
    store->firstRunState.set(NativeFirstRunState{std::nullopt, remembered.languageBeforeAccount});
    run(store->refreshOnboarding());
    store->firstRunState.set(remembered);
    store->activeProfileRoot = profile.path();
    backend.clearRequests();
    return store;
  }

  // The writes the fake received: "settings <uiLanguage>" and "chapter <name>".
  std::vector<std::string> writes() const {
    std::vector<std::string> seen;
    for (const auto& request : backend.requests()) {
      if (request.method != "POST") continue;
      const JSONValue body = parseJSON(request.body);
      if (request.route == "v1/settings") {
        const JSONValue* patch = body.find("patch");
        seen.push_back("settings " + (patch ? patch->text("uiLanguage", "?") : std::string("?")));
      } else if (request.route == "v1/onboarding") {
        seen.push_back(body.text("action", "?") + " " + body.text("chapter", "?"));
      } else {
        seen.push_back(request.route);
      }
    }
    return seen;
  }

  bool reconcile(NativeStore& store) { return runToEnd(executor, store.reconcileFirstRun()); }
};

TEST_F(FirstRun, AtTheMeetingTheLanguageIsCarriedOverAndTheConversationWalkedToTrust) {
  writeState(R"({"meetingSeenAt":"2026-05-01T09:30:00Z","languageBeforeAccount":"ja-JP"})");
  auto store = boundStore("meeting");
  store->setError("The text shown before");
  const std::vector<std::string> recorded = failures();

  EXPECT_TRUE(reconcile(*store));

  // The settings first, then one chapter at a time, each against the
  // revision the step before returned.
  std::vector<JSONValue> sent;
  std::vector<std::string> routes;
  for (const auto& request : backend.requests()) {
    if (request.method != "POST") continue;
    routes.push_back(request.route);
    sent.push_back(parseJSON(request.body));
  }
  ASSERT_EQ(routes, (std::vector<std::string>{"v1/settings", "v1/onboarding", "v1/onboarding"}));
  EXPECT_EQ(sent[0].find("patch")->text("uiLanguage", ""), "ja-JP");
  EXPECT_EQ(sent[1].text("chapter", ""), "settling");
  EXPECT_EQ(expectedRevision(sent[1]), 7);
  EXPECT_EQ(sent[2].text("chapter", ""), "trust");
  EXPECT_EQ(expectedRevision(sent[2]), 8);

  EXPECT_EQ((*store->onboardingState)->chapter, Chapter::trust);
  EXPECT_EQ(storedState(), parseJSON(R"({"meetingSeenAt":"2026-05-01T09:30:00Z"})"));
  EXPECT_EQ(store->firstRunState->languageBeforeAccount, std::nullopt);
  EXPECT_EQ(NativeLanguage::shared().identifier(), "ja-JP");
  EXPECT_EQ(*store->error(), "The text shown before");
  EXPECT_EQ(failures(), recorded);  // putting the text back records nothing
  EXPECT_FALSE(*store->reconcilingFirstRun);
}

TEST_F(FirstRun, ReconciliationFollowsTheChapterTheBackendReports) {
  struct Case {
    const char* name;
    std::optional<std::string> chapter;
    bool completed;
    const char* state;  // first-run.json before
    std::optional<std::string> refused;
    bool answer;
    std::vector<std::string> writes;
    bool languageCleared;
    const char* languageAfter;
  };
  const Case cases[] = {
      {"no chapter yet",
       std::nullopt,
       false,
       R"({"languageBeforeAccount":"en-US"})",
       std::nullopt,
       true,
       {"settings en-US", "chapter settling", "chapter trust"},
       true,
       "en-US"},
      {"settling, meeting seen",
       "settling",
       false,
       R"({"meetingSeenAt":"2026-05-01T09:30:00Z","languageBeforeAccount":"en-US"})",
       std::nullopt,
       true,
       {"settings en-US", "chapter trust"},
       true,
       "en-US"},
      {"settling, meeting not seen",
       "settling",
       false,
       R"({"languageBeforeAccount":"en-US"})",
       std::nullopt,
       true,
       {},
       true,
       "zh-CN"},
      {"connect",
       "connect",
       false,
       R"({"meetingSeenAt":"2026-05-01T09:30:00Z","languageBeforeAccount":"en-US"})",
       std::nullopt,
       true,
       {},
       true,
       "zh-CN"},
      {"complete",
       "movein",
       true,
       R"({"meetingSeenAt":"2026-05-01T09:30:00Z","languageBeforeAccount":"en-US"})",
       std::nullopt,
       true,
       {},
       true,
       "zh-CN"},
      {"nothing remembered",
       "meeting",
       false,
       R"({})",
       std::nullopt,
       true,
       {"chapter settling", "chapter trust"},
       true,
       "zh-CN"},
      {"the walk is refused",
       "meeting",
       false,
       R"({"languageBeforeAccount":"en-US"})",
       "trust",
       false,
       {"settings en-US", "chapter settling", "chapter trust"},
       false,
       "en-US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeState(c.state);
    onFake([&](fake::FakeOnboarding& fake) {
      fake.refusedChapter = c.refused;
      fake.completedAt = c.completed ? std::optional<std::int64_t>(1772356502481) : std::nullopt;
    });
    auto store = boundStore(c.chapter);
    store->setError("before");
    const JSONValue before = storedState();

    EXPECT_EQ(reconcile(*store), c.answer);
    EXPECT_EQ(writes(), c.writes);
    EXPECT_EQ(store->firstRunState->languageBeforeAccount.has_value(), !c.languageCleared);
    if (c.languageCleared) {
      EXPECT_EQ(storedState().find("languageBeforeAccount"), nullptr);
    } else {
      EXPECT_EQ(storedState(), before);
    }
    EXPECT_EQ(NativeLanguage::shared().identifier(), c.languageAfter);
    EXPECT_EQ(*store->error(), "before");
    EXPECT_FALSE(*store->reconcilingFirstRun);
    if (c.refused) {
      EXPECT_EQ(failures().back(), "onboarding_chapter_refused/perform_onboarding");
    }
    onFake([](fake::FakeOnboarding& fake) { fake.refusedChapter = std::nullopt; });
  }
}

TEST_F(FirstRun, AReconciliationThatCannotRunAnswersFalseAndSendsNothing) {
  struct Case {
    const char* name;
    std::function<void(NativeStore&)> arrange;
  };
  const Case cases[] = {
      {"disconnected", [](NativeStore& s) { s.isConnected.set(false); }},
      {"no session", [](NativeStore& s) { s.backendSession = nullptr; }},
      {"no profile folder bound", [](NativeStore& s) { s.activeProfileRoot = std::nullopt; }},
      {"no view", [](NativeStore& s) { s.onboardingState.set(std::nullopt); }},
      {"during a step", [](NativeStore& s) { s.onboardingBusy.set(true); }},
      {"already reconciling", [](NativeStore& s) { s.reconcilingFirstRun.set(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeState(R"({"languageBeforeAccount":"en-US"})");
    auto store = boundStore("meeting");
    c.arrange(*store);
    EXPECT_FALSE(reconcile(*store));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(store->firstRunState->languageBeforeAccount, "en-US");
    EXPECT_EQ(NativeLanguage::shared().identifier(), "zh-CN");
  }
}

TEST_F(FirstRun, ASecondReconciliationWhileTheFirstWalksAnswersFalseAtOnce) {
  writeState(R"({"languageBeforeAccount":"en-US"})");
  auto store = boundStore("meeting", "en-US");
  onFake([](fake::FakeOnboarding& fake) { fake.holdCommands = true; });
  auto first = spawn(executor, store->reconcileFirstRun());
  ASSERT_TRUE(awaitRequests(2));  // the settings, then the first chapter
  EXPECT_TRUE(*store->reconcilingFirstRun);
  EXPECT_FALSE(reconcile(*store));
  onFake([](fake::FakeOnboarding& fake) { fake.holdCommands = false; });
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  EXPECT_TRUE(first.get());
  EXPECT_EQ(writes(), (std::vector<std::string>{"settings en-US", "chapter settling", "chapter trust"}));
}

TEST_F(FirstRun, ARefusedLanguagePatchLeavesTheFirstRunForLater) {
  writeState(R"({"languageBeforeAccount":"ja-JP"})");
  auto store = boundStore("meeting");
  backend.script("v1/settings", fake::FakeAnswer::error(503, "settings_down"));
  EXPECT_FALSE(reconcile(*store));
  EXPECT_EQ(writes(), (std::vector<std::string>{"settings ja-JP"}));
  EXPECT_EQ(store->firstRunState->languageBeforeAccount, "ja-JP");
  EXPECT_EQ(failures().back(), "settings_down/patch_settings");
  EXPECT_EQ(*store->error(), std::nullopt);  // the text from before: none
  EXPECT_EQ(NativeLanguage::shared().identifier(), "zh-CN");
}

TEST_F(FirstRun, TheOnboardingRefreshReconcilesOnceTheMeetingWasSeen) {
  writeState(R"({"meetingSeenAt":"2026-05-01T09:30:00Z","languageBeforeAccount":"ja-JP"})");
  auto store = boundStore("meeting");
  run(store->refreshOnboarding());
  EXPECT_EQ(writes(), (std::vector<std::string>{"settings ja-JP", "chapter settling", "chapter trust"}));
  EXPECT_EQ(store->firstRunState->languageBeforeAccount, std::nullopt);
}

TEST_F(FirstRun, TheMeetingRemembersTheFirstLanguageAndTime) {
  auto store = makeStore();
  store->selectFirstRunLanguage("fr-FR");
  EXPECT_EQ(NativeLanguage::shared().identifier(), "zh-CN");
  EXPECT_EQ(*store->firstRunState, NativeFirstRunState{});
  EXPECT_FALSE(std::filesystem::exists(stateFile()));

  store->selectFirstRunLanguage("en-US");
  EXPECT_EQ(NativeLanguage::shared().identifier(), "en-US");
  EXPECT_EQ(storedState(), parseJSON(R"({"languageBeforeAccount":"en-US"})"));

  store->setError("shown during the meeting");
  store->finishFirstRunMeeting();
  EXPECT_EQ(*store->error(), std::nullopt);
  const std::optional<std::string> seenAt = store->firstRunState->meetingSeenAt;
  ASSERT_TRUE(seenAt);
  EXPECT_TRUE(parseInternetDateTime(*seenAt, false)) << *seenAt;

  executor.advance(std::chrono::hours(1));
  store->selectFirstRunLanguage("ja-JP");
  store->finishFirstRunMeeting();
  EXPECT_EQ(store->firstRunState->meetingSeenAt, seenAt);
  EXPECT_EQ(storedState(), JSONValue::object({{"meetingSeenAt", *seenAt}, {"languageBeforeAccount", "ja-JP"}}));
}

TEST_F(FirstRun, WithoutAChoiceTheMeetingRemembersTheLanguageInForce) {
  auto store = makeStore();
  NativeLanguage::shared().apply("ja-JP");
  store->finishFirstRunMeeting();
  EXPECT_EQ(store->firstRunState->languageBeforeAccount, "ja-JP");
}

// The meeting shows only on a first run in its connection step that has
// nothing yet: each input alone hides it.
TEST_F(FirstRun, TheMeetingShowsOnlyWhileNothingIsBoundStartedOrSeen) {
  const std::filesystem::path bindingFile = profile.path() / "native-client" / "backend-binding.json";
  struct Case {
    const char* name;
    std::function<void(NativeStore&)> apply;
    std::function<void()> undo = [] {};
  } cases[] = {
      {"not in the connection step", [](NativeStore& store) { store.firstRunConnectionFlow.set(false); }},
      {"inactive profile", [](NativeStore& store) { store.inactiveProfile.set(BackendProfileStatus{}); }},
      {"connected", [](NativeStore& store) { store.isConnected.set(true); }},
      {"starting", [](NativeStore& store) { store.starting.set(true); }},
      {"binding file",
       [&](NativeStore&) {
         std::filesystem::create_directories(bindingFile.parent_path());
         writeFile(bindingFile, "{}");
       },
       [&] { std::filesystem::remove(bindingFile); }},
      {"dangling binding link",
       [&](NativeStore&) {
         std::filesystem::create_directories(bindingFile.parent_path());
         std::filesystem::create_symlink(profile.path() / "gone", bindingFile);
       },
       [&] { std::filesystem::remove(bindingFile); }},
      {"pending pairing",
       [](NativeStore& store) {
         PendingPairing pairing;
         pairing.requestId = "request";
         store.pendingPairing.set(pairing);
       }},
      {"pending import", [](NativeStore& store) { store.pendingProfileImport.set(JSONValue::object({})); }},
      {"meeting seen",
       [](NativeStore& store) {
         store.firstRunState.set(NativeFirstRunState{"2026-05-01T09:30:00Z", std::nullopt});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = makeStore();
    EXPECT_FALSE(store->showsFirstRunMeeting()) << "a launch that has not reached the connection step";
    store->firstRunConnectionFlow.set(true);
    EXPECT_TRUE(store->showsFirstRunMeeting());
    c.apply(*store);
    EXPECT_FALSE(store->showsFirstRunMeeting());
    c.undo();
  }
}

// Write failures are logged, never shown, and the published state goes on.
TEST_F(FirstRun, AStateFileThatCannotBeWrittenIsOnlyLogged) {
  writeFile(profile.path() / "native-client", "a file where the folder belongs");
  auto store = makeStore();
  store->selectFirstRunLanguage("en-US");
  store->finishFirstRunMeeting();
  EXPECT_EQ(store->firstRunState->languageBeforeAccount, "en-US");
  EXPECT_TRUE(store->firstRunState->meetingSeenAt);
  std::vector<std::string> stages;
  for (const JSONValue& record : records("first_run.state_write_failed")) {
    EXPECT_EQ(record.text("levelLabel", ""), "warn");
    stages.push_back(record.text("stage", ""));
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"language", "meeting"}));
  EXPECT_EQ(*store->error(), std::nullopt);
}

// --- The chapter walk ---

class ChapterWalk : public FirstRun {
 protected:
  std::vector<std::string> chapters() const {
    std::vector<std::string> seen;
    for (const JSONValue& body : commands()) seen.push_back(body.text("chapter", "?"));
    return seen;
  }
};

TEST_F(ChapterWalk, WalksForwardOneChapterAtATime) {
  struct Case {
    const char* name;
    std::optional<std::string> from;
    const char* to;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"from no chapter to the end", std::nullopt, "movein", {"settling", "trust", "connect", "movein"}},
      {"one step", "trust", "connect", {"connect"}},
      {"to the current chapter", "trust", "trust", {}},
      {"backwards", "connect", "trust", {}},
      {"not a chapter", "meeting", "Trust", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = boundStore(c.from);
    run(NativeOnboardingPresentation::advanceChapters(*store, c.to));
    EXPECT_EQ(chapters(), c.sent);
    EXPECT_EQ(*store->error(), std::nullopt);
  }
}

TEST_F(ChapterWalk, StopsAtAnErrorADisconnectionOrACancellation) {
  {
    SCOPED_TRACE("error");
    onFake([](fake::FakeOnboarding& fake) { fake.refusedChapter = "trust"; });
    auto store = boundStore("meeting");
    run(NativeOnboardingPresentation::advanceChapters(*store, "movein"));
    EXPECT_EQ(chapters(), (std::vector<std::string>{"settling", "trust"}));
    onFake([](fake::FakeOnboarding& fake) { fake.refusedChapter = std::nullopt; });
  }
  {
    SCOPED_TRACE("disconnection");
    auto store = boundStore("meeting");
    auto drop =
        store->onboardingState.subscribe([&](const std::optional<OnboardingView>&) { store->isConnected.set(false); });
    run(NativeOnboardingPresentation::advanceChapters(*store, "movein"));
    EXPECT_EQ(chapters(), (std::vector<std::string>{"settling"}));
  }
  {
    SCOPED_TRACE("cancellation");
    auto store = boundStore("meeting");
    std::optional<TaskHandle<void>> walk;
    auto cancel = store->onboardingState.subscribe([&](const std::optional<OnboardingView>&) { walk->cancel(); });
    walk = spawn(executor, NativeOnboardingPresentation::advanceChapters(*store, "movein"));
    ASSERT_TRUE(executor.runUntil([&] { return walk->isDone(); }));
    EXPECT_EQ(chapters(), (std::vector<std::string>{"settling"}));
    EXPECT_EQ((*store->onboardingState)->chapter, Chapter::settling);
  }
}

}  // namespace
}  // namespace kw::testing
