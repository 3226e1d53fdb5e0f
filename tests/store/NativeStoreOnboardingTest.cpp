#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/async/CancellationError.h"
#include "tests/store/OnboardingTesting.h"

namespace kw::testing {
namespace {

using Chapter = OnboardingView::Chapter;

class Onboarding : public OnboardingTest {
 protected:
  // A connected store that has read the conversation once.
  std::unique_ptr<NativeStore> readyStore(std::vector<std::string> capabilities = {}) {
    auto store = connectedStore(std::move(capabilities));
    run(store->refreshOnboarding());
    EXPECT_TRUE(store->onboardingState->has_value());
    backend.clearRequests();
    return store;
  }
  JSONValue mirror(const NativeStore& store) const {
    const JSONValue* found = store.settings->find("onboarding");
    return found ? *found : JSONValue("absent");
  }
};

// Steps are dropped, not queued: without a session or a view, while another
// step or a consent change runs, or for a name that is no chapter.
TEST_F(Onboarding, AStepThatCannotRunSendsNothingAndShowsNothing) {
  struct Case {
    const char* name;
    std::function<void(NativeStore&)> arrange;
    std::function<Task<void>(NativeStore&)> step;
    bool busyAfter;
  };
  const auto chapter = [](const char* name) { return [=](NativeStore& s) { return s.setOnboardingChapter(name); }; };
  const Case cases[] = {
      {"no session", [](NativeStore& s) { s.backendSession = nullptr; }, chapter("settling"), false},
      {"no view", [](NativeStore& s) { s.onboardingState.set(std::nullopt); }, chapter("settling"), false},
      {"busy chapter", [](NativeStore& s) { s.onboardingBusy.set(true); }, chapter("settling"), true},
      {"busy consent", [](NativeStore& s) { s.onboardingBusy.set(true); },
       [](NativeStore& s) { return s.setModelSharingConsent(true); }, true},
      {"busy completion", [](NativeStore& s) { s.onboardingBusy.set(true); },
       [](NativeStore& s) { return s.completeOnboarding(); }, true},
      {"wrong case", [](NativeStore&) {}, chapter("Settling"), false},
      {"not a chapter", [](NativeStore&) {}, chapter("lobby"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = readyStore();
    c.arrange(*store);
    bool tookBusy = false;
    auto watch = store->onboardingBusy.subscribe([&](bool busy) { tookBusy = tookBusy || busy; });
    const std::vector<std::string> recorded = failures();
    const bool busyBefore = *store->onboardingBusy;

    run(c.step(*store));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(*store->error(), std::nullopt);
    EXPECT_EQ(failures(), recorded);
    EXPECT_EQ(*store->onboardingBusy, c.busyAfter);
    if (!busyBefore) {
      EXPECT_FALSE(tookBusy);
    }
  }
}

TEST_F(Onboarding, AChapterStepPublishesTheViewAndTheLocalMirror) {
  auto store = readyStore();
  EXPECT_EQ(mirror(*store), parseJSON(R"({"chapter":null,"completedAt":null})"));
  // The mirror is laid over whatever the settings hold; settings that are
  // not an object become one.
  store->settings.set(JSONValue("not an object"));

  run(store->setOnboardingChapter("settling"));
  ASSERT_EQ(commands().size(), 1u);
  const JSONValue sent = commands()[0];
  EXPECT_EQ(sent.text("action", ""), "chapter");
  EXPECT_EQ(sent.text("chapter", ""), "settling");
  EXPECT_EQ(expectedRevision(sent), 0);
  const std::string operationId = sent.text("operationId", "");
  EXPECT_EQ(operationId.size(), 36u);
  EXPECT_EQ(operationId.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ((*store->onboardingState)->chapter, Chapter::settling);
  EXPECT_EQ((*store->onboardingState)->revision, 1);
  EXPECT_EQ(*store->settings, parseJSON(R"({"onboarding":{"chapter":"settling","completedAt":null}})"));
  EXPECT_FALSE(*store->onboardingBusy);
  EXPECT_EQ(*store->error(), std::nullopt);

  // Other members stay as they are.
  store->settings.set(parseJSON(R"({"uiLanguage":"en-US","onboarding":{"chapter":"settling"}})"));
  run(store->setOnboardingChapter("trust"));
  EXPECT_EQ(*store->settings,
            parseJSON(R"({"uiLanguage":"en-US","onboarding":{"chapter":"trust","completedAt":null}})"));
}

// The answer is dropped once the session it was sent on is no longer the
// connected one; the step reports the cancellation and refreshes, which
// does nothing while disconnected.
TEST_F(Onboarding, AStepAnsweredAfterTheConnectionChangedPublishesNothing) {
  auto store = readyStore();
  const OnboardingView before = **store->onboardingState;
  onFake([](fake::FakeOnboarding& fake) { fake.holdCommands = true; });
  auto step = spawn(executor, store->setOnboardingChapter("settling"));
  ASSERT_TRUE(awaitRequests(1));
  store->isConnected.set(false);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return step.isDone(); }));

  EXPECT_EQ(**store->onboardingState, before);
  EXPECT_EQ(failures().back(), "cancelled/perform_onboarding");
  EXPECT_FALSE(*store->onboardingBusy);
  EXPECT_EQ(backend.requests().size(), 1u);  // no refresh while disconnected
}

// A refresh stays silent about waits it gave up on itself, and reports
// everything else while the connection it ran on is current.
TEST_F(Onboarding, RefreshFailuresAreShownUnlessCancelledHere) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::optional<std::string> shown;
  };
  const Case cases[] = {
      {"cancelled", std::make_exception_ptr(CancellationError()), std::nullopt},
      {"cancelled locally", std::make_exception_ptr(BackendFailure("cancelled_locally")), std::nullopt},
      {"cancelled locally, outcome unknown",
       std::make_exception_ptr(BackendFailure("cancelled_locally", std::nullopt, true)),
       "cancelled_locally/refresh_onboarding"},
      {"journal unreadable", std::make_exception_ptr(BackendFailure("keychain_unavailable")),
       "keychain_unavailable/refresh_onboarding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = connectedStore();
    journal->pendingFailure = c.failure;
    const std::vector<std::string> recorded = failures();
    run(store->refreshOnboarding());
    journal->pendingFailure = nullptr;
    // What was read before the failure stays published.
    EXPECT_TRUE(store->modelSharingConsent->has_value());
    if (c.shown) {
      ASSERT_EQ(failures().size(), recorded.size() + 1);
      EXPECT_EQ(failures().back(), *c.shown);
    } else {
      EXPECT_EQ(failures(), recorded);
      EXPECT_EQ(*store->error(), std::nullopt);
    }
  }
}

TEST_F(Onboarding, RecordingChoicePatchesThenSamplesThenChecksTheDeviceThenPrepares) {
  auto store = readyStore();
  helpers.sampler->probed = false;  // the probe failed: the check still goes out
  helpers.sampler->isRunning = true;
  store->onCaptureScreen = []() -> Task<std::shared_ptr<NativeCapturedScreen>> { co_return nullptr; };
  std::optional<bool> recordingAtSample;
  std::size_t commandsAtSample = 99;
  helpers.sampler->whenSampled = [&] {
    const JSONValue* debug = store->settings->find("debug");
    recordingAtSample = debug ? debug->find("activitySamplingEnabled")->boolean() : std::nullopt;
    commandsAtSample = commands().size();
  };

  run(store->prepareOnboarding(true));
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_EQ(recordingAtSample, true);
  EXPECT_EQ(commandsAtSample, 0u);
  ASSERT_TRUE(helpers.sampler->sampled);
  EXPECT_EQ(helpers.sampler->sampled->minimumDelta, 0.2);
  EXPECT_TRUE(helpers.sampler->sampled->withProbe);

  const std::vector<JSONValue> sent = commands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], JSONValue::object({{"generation", sent[0].text("generation", "")},
                                        {"operationId", sent[0].text("operationId", "")},
                                        {"expectedRevision", 0},
                                        {"action", "device-check"},
                                        {"capture", false},
                                        {"ocr", false},
                                        {"redaction", false},
                                        {"samplerScheduled", true}}));
  EXPECT_EQ(actions()[1], "prepare recording");
  EXPECT_EQ(expectedRevision(sent[1]), 1);  // the revision the device check returned
  EXPECT_NE(sent[0].text("operationId", ""), sent[1].text("operationId", ""));
  EXPECT_EQ((*store->onboardingState)->recordingChoice, OnboardingView::RecordingChoice::recording);
  // Choosing to be observed answers the one-time notice about it.
  EXPECT_TRUE(std::filesystem::exists(profile.path() / "native-client" / NativeForegroundNotice::fileName));
}

TEST_F(Onboarding, ChoosingNotToRecordOnlyPreparesPaused) {
  auto store = readyStore();
  run(store->prepareOnboarding(false));
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_EQ(actions(), (std::vector<std::string>{"prepare paused"}));
  EXPECT_EQ(store->captureSampler, nullptr);
  EXPECT_FALSE(helpers.sampler->sampled);
  EXPECT_FALSE(std::filesystem::exists(profile.path() / "native-client" / NativeForegroundNotice::fileName));
  // The choice brings the welcome line, due on this device.
  ASSERT_TRUE(store->onboardingWelcome->has_value());
  EXPECT_EQ((*store->onboardingWelcome)->id, "welcome-1");
}

// The patch shows its own failure; the step fails with the same text and
// nothing reaches the onboarding routes.
TEST_F(Onboarding, ARefusedSettingsPatchStopsTheRecordingChoice) {
  auto store = readyStore();
  backend.script("v1/activity/capture", fake::FakeAnswer::error(500, "capture_settings_down"));
  run(store->prepareOnboarding(true));
  EXPECT_TRUE(commands().empty());
  EXPECT_FALSE(helpers.sampler->sampled);
  EXPECT_EQ(*store->error(), "capture_settings_down");
  const std::vector<std::string> seen = failures();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], "capture_settings_down/patch_settings");
  EXPECT_EQ(seen.back(), "capture_settings_down/perform_onboarding");
  EXPECT_FALSE(*store->onboardingBusy);
}

TEST_F(Onboarding, CompletionNeedsAWelcomeTheBackendOrThisDeviceHasSeen) {
  struct Case {
    const char* name;
    std::optional<fake::FakeOnboarding::Welcome> welcome;
    bool displayedHere;
    std::optional<std::string> failure;
    std::vector<std::string> sent;
  };
  const fake::FakeOnboarding::Welcome open{"welcome-1", "Hello.", std::nullopt, true};
  const fake::FakeOnboarding::Welcome acknowledged{"welcome-1", "Hello.", 3000, true};
  const Case cases[] = {
      {"no welcome", std::nullopt, false, "onboarding_welcome_missing", {}},
      {"not displayed", open, false, "onboarding_welcome_not_displayed", {}},
      {"displayed here", open, true, std::nullopt, {"ack-welcome welcome-1", "complete welcome-1"}},
      {"acknowledged", acknowledged, false, std::nullopt, {"complete welcome-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    onFake([&](fake::FakeOnboarding& fake) {
      fake.revision = 4;
      fake.welcome = c.welcome;
      fake.completedAt = std::nullopt;
    });
    auto store = readyStore();
    if (c.displayedHere) markDisplayed("welcome-1");

    run(store->completeOnboarding());
    EXPECT_EQ(actions(), c.sent);
    if (c.failure) {
      EXPECT_EQ(*store->error(), *c.failure);
      EXPECT_EQ(failures().back(), *c.failure + "/perform_onboarding");
      EXPECT_EQ((*store->onboardingState)->completedAt, std::nullopt);
      continue;
    }
    EXPECT_EQ(*store->error(), std::nullopt);
    // Each command carries the revision the one before returned.
    const std::vector<JSONValue> sent = commands();
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(expectedRevision(sent[i]), 4 + static_cast<std::int64_t>(i));
    }
    EXPECT_EQ((*store->onboardingState)->completedAt, 1772356502481);
    EXPECT_EQ(*mirror(*store).find("completedAt"), JSONValue("2026-03-01T09:15:02Z"));
    EXPECT_EQ(*store->onboardingWelcome, std::nullopt);
  }
}

// Publication decides whether the welcome is still due on this device.
TEST_F(Onboarding, TheWelcomeIsKeptOnlyWhileTheSameOneIsStillOpen) {
  using Welcome = fake::FakeOnboarding::Welcome;
  struct Case {
    const char* name;
    std::optional<Welcome> offered;
    bool displayedHere;
    std::optional<std::string> after;  // id of the welcome still due, if any
  };
  const Case cases[] = {
      {"new and not displayed", Welcome{"welcome-2", "Hi.", std::nullopt, true}, false, "welcome-2"},
      {"same, displayed", Welcome{"welcome-1", "Hi.", std::nullopt, true}, true, "welcome-1"},
      {"another, displayed", Welcome{"welcome-2", "Hi.", std::nullopt, true}, true, std::nullopt},
      {"same, acknowledged", Welcome{"welcome-1", "Hi.", 3000, true}, false, std::nullopt},
      {"same, not deliverable", Welcome{"welcome-1", "Hi.", std::nullopt, false}, false, "welcome-1"},
      {"another, not deliverable", Welcome{"welcome-2", "Hi.", std::nullopt, false}, false, std::nullopt},
      {"none", std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = connectedStore();
    store->onboardingWelcome.set(OnboardingView::Welcome{"welcome-1", "Hello.", std::nullopt, true});
    onFake([&](fake::FakeOnboarding& fake) { fake.welcome = c.offered; });
    if (c.displayedHere && c.offered) markDisplayed(c.offered->id);

    run(store->refreshOnboarding());
    EXPECT_EQ(*store->error(), std::nullopt);
    if (c.after) {
      ASSERT_TRUE(store->onboardingWelcome->has_value());
      EXPECT_EQ((*store->onboardingWelcome)->id, *c.after);
      EXPECT_EQ((*store->onboardingWelcome)->acknowledgedAt, std::nullopt);
    } else {
      EXPECT_EQ(*store->onboardingWelcome, std::nullopt);
    }
  }
}

// From the choice to completion as the pages drive it: the welcome shows,
// the bubble reports it displayed, and completion acknowledges it.
TEST_F(Onboarding, TheWelcomeShownHereLetsOnboardingComplete) {
  auto store = readyStore();
  run(store->prepareOnboarding(false));
  ASSERT_TRUE(store->onboardingWelcome->has_value());

  run(store->onboardingWelcomeDidAppear("welcome-other"));
  EXPECT_FALSE(runToEnd(executor, vault->welcomeWasDisplayed(bound->binding(), "welcome-other")));
  journal->recordFailure = std::make_exception_ptr(BackendFailure("keychain_unavailable"));
  run(store->onboardingWelcomeDidAppear("welcome-1"));
  EXPECT_EQ(failures().back(), "keychain_unavailable/onboarding_welcome_did_appear");
  EXPECT_TRUE(store->onboardingWelcome->has_value());
  journal->recordFailure = nullptr;
  run(store->onboardingWelcomeDidAppear("welcome-1"));

  run(store->completeOnboarding());
  EXPECT_EQ(actions(), (std::vector<std::string>{"prepare paused", "ack-welcome welcome-1", "complete welcome-1"}));
  EXPECT_TRUE((*store->onboardingState)->completedAt);
  EXPECT_EQ(*store->onboardingWelcome, std::nullopt);
}

TEST_F(Onboarding, TheBackendCheckIsJournaledUntilTheBackendShowsItDone) {
  auto store = readyStore();
  run(store->checkOnboardingBackend());
  EXPECT_EQ(*store->error(), std::nullopt);
  ASSERT_TRUE(store->pendingOnboardingCheck->has_value());
  std::vector<std::string> sent;
  onFake([&](fake::FakeOnboarding& fake) {
    sent = fake.checkCommands;
    fake.complete("health-1");
  });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ((*store->pendingOnboardingCheck)->operationId, sent[0]);

  run(store->recoverOnboardingBackend());
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_EQ(*store->pendingOnboardingCheck, std::nullopt);
  EXPECT_EQ((*store->onboardingState)->backendHealth->id, "health-1");
}

TEST_F(Onboarding, AFailedCheckStepIsShownAndRefreshed) {
  auto store = readyStore();
  // A check whose outcome the backend does not know cannot be replaced when
  // none is journaled.
  run(store->startNewOnboardingBackendCheckAfterUnknown());
  EXPECT_EQ(*store->error(), "onboarding_check_missing");
  EXPECT_EQ(failures().back(), "onboarding_check_missing/perform_onboarding");
  EXPECT_TRUE(commands().empty());
  // The refresh after the failure read the conversation again.
  bool reread = false;
  for (const auto& request : backend.requests()) reread = reread || request.route == "v1/privacy/model-sharing";
  EXPECT_TRUE(reread);
  EXPECT_FALSE(*store->onboardingBusy);
}

TEST_F(Onboarding, ConsentChangesAgainstTheRevisionShownAndRefreshesAfterARefusal) {
  auto store = readyStore();
  run(store->setModelSharingConsent(true));
  ASSERT_TRUE(store->modelSharingConsent->has_value());
  EXPECT_TRUE((*store->modelSharingConsent)->enabled);
  EXPECT_EQ((*store->modelSharingConsent)->revision, 1);

  // Another device changed it meanwhile: the write is refused and the
  // refresh shows what the backend holds.
  backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) {
    routes.consentRevision = 5;
    routes.consentEnabled = false;
  });
  run(store->setModelSharingConsent(true));
  EXPECT_EQ(failures().back(), "consent_revision_conflict/set_model_sharing_consent");
  EXPECT_FALSE((*store->modelSharingConsent)->enabled);
  EXPECT_EQ((*store->modelSharingConsent)->revision, 5);
  EXPECT_FALSE(*store->onboardingBusy);
}

// --- The first-run questions ---

class OnboardingQuestions : public OnboardingTest {
 protected:
  std::vector<fake::FakeRequest> questionRequests() const {
    std::vector<fake::FakeRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.route.rfind("v1/onboarding/", 0) == 0) found.push_back(request);
    }
    return found;
  }
};

TEST_F(OnboardingQuestions, ABackendWithoutTheQuestionNeverHearsOfIt) {
  auto store = connectedStore({"onboarding.address"});
  run(store->refreshOnboardingOccupation());
  EXPECT_FALSE(runToEnd(
      executor, store->answerOnboardingOccupation(std::vector<std::string>{"coding"}, std::nullopt, "onboarding")));
  EXPECT_TRUE(questionRequests().empty());
  EXPECT_EQ(*store->onboardingOccupation, std::nullopt);

  run(store->refreshOnboardingAddress());
  EXPECT_EQ(questionRequests().size(), 1u);
}

TEST_F(OnboardingQuestions, AnAnswerIsTrueOnlyWhenItSettlesTheQuestion) {
  auto store = connectedStore({"onboarding.occupation", "onboarding.address"});
  // Skipping settles the occupation question.
  EXPECT_TRUE(runToEnd(executor, store->answerOnboardingOccupation(std::nullopt, std::nullopt, "onboarding")));
  EXPECT_EQ((*store->onboardingOccupation)->status, OnboardingOccupationView::Status::skipped);

  backend.script("v1/onboarding/address", fake::FakeAnswer::domain(JSONValue::object({{"status", "unanswered"}})));
  EXPECT_FALSE(runToEnd(executor, store->answerOnboardingAddress("Captain")));
  EXPECT_EQ((*store->onboardingAddress)->status, OnboardingAddressView::Status::unanswered);
  EXPECT_TRUE(runToEnd(executor, store->answerOnboardingAddress("Captain")));

  // Without a stored language, the system's first preferred one is sent.
  const auto sent = questionRequests();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& request : sent) EXPECT_EQ(parseJSON(request.body).text("language", ""), "ja-JP");
  EXPECT_EQ(parseJSON(sent[2].body).text("value", ""), "Captain");
}

TEST_F(OnboardingQuestions, ASecondAnswerWhileTheFirstRunsIsRefused) {
  auto store = connectedStore({"onboarding.address"});
  fake::FakeAnswer held = fake::FakeAnswer::domain(JSONValue::object({{"status", "answered"}}));
  held.held = true;
  backend.script("v1/onboarding/address", held);
  auto first = spawn(executor, store->answerOnboardingAddress("Captain"));
  ASSERT_TRUE(awaitRequests(1));
  EXPECT_TRUE(*store->addressBusy);
  EXPECT_FALSE(runToEnd(executor, store->answerOnboardingAddress("Chief")));
  EXPECT_EQ(questionRequests().size(), 1u);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return first.isDone(); }));
  EXPECT_TRUE(first.get());
  EXPECT_FALSE(*store->addressBusy);
}

TEST_F(OnboardingQuestions, AnAnswerForAReplacedSessionPublishesNothing) {
  auto store = connectedStore({"onboarding.occupation"});
  fake::FakeAnswer held = fake::FakeAnswer::domain(
      JSONValue::object({{"status", "answered"}, {"categories", JSONValue::array({"coding"})}}));
  held.held = true;
  backend.script("v1/onboarding/occupation", held);
  auto answer = spawn(
      executor, store->answerOnboardingOccupation(std::vector<std::string>{"coding"}, std::nullopt, "onboarding"));
  ASSERT_TRUE(awaitRequests(1));
  store->backendSession = session({"onboarding.occupation"}, journal);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return answer.isDone(); }));
  EXPECT_FALSE(answer.get());
  EXPECT_EQ(*store->onboardingOccupation, std::nullopt);
  EXPECT_FALSE(*store->occupationBusy);
}

// Question failures go to the runtime log only, never to the user.
TEST_F(OnboardingQuestions, FailuresAreLoggedWithTheirFields) {
  auto store = connectedStore({"onboarding.occupation", "onboarding.address"});
  backend.script("v1/onboarding/occupation", fake::FakeAnswer::error(503, "occupation_down"));
  backend.script("v1/onboarding/address", fake::FakeAnswer::error(503, "address_down"));
  backend.script("v1/onboarding/occupation", fake::FakeAnswer::error(503, "occupation_down"));
  backend.script("v1/onboarding/address", fake::FakeAnswer::error(503, "address_down"));
  run(store->refreshOnboardingOccupation());
  run(store->refreshOnboardingAddress());
  EXPECT_FALSE(runToEnd(executor, store->answerOnboardingOccupation(std::nullopt, std::nullopt, "onboarding")));
  EXPECT_FALSE(runToEnd(executor, store->answerOnboardingAddress("Captain")));

  const auto fieldsOf = [&](const char* event) {
    const std::vector<JSONValue> found = records(event);
    EXPECT_EQ(found.size(), 1u) << event;
    if (found.empty()) return JSONValue();
    EXPECT_EQ(found[0].text("levelLabel", ""), "warn") << event;
    JSONValue::Object fields = found[0].dictionary();
    for (const char* standard : {"time", "level", "levelLabel", "event", "runtimeId", "source"}) {
      fields.erase(standard);
    }
    return JSONValue(std::move(fields));
  };
  EXPECT_EQ(fieldsOf("onboarding.occupation.read_failed"), JSONValue::object({}));
  EXPECT_EQ(fieldsOf("onboarding.occupation.answer_failed"), JSONValue::object({}));
  EXPECT_EQ(fieldsOf("onboarding.address.read_failed"),
            JSONValue::object({{"code", "address_down"}, {"stage", "onboarding"}}));
  EXPECT_EQ(fieldsOf("onboarding.address.answer_failed"),
            JSONValue::object({{"code", "address_down"}, {"stage", "onboarding"}}));
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_FALSE(*store->occupationBusy);
  EXPECT_FALSE(*store->addressBusy);
}

TEST_F(OnboardingQuestions, ACancelledReadLogsNothing) {
  auto store = connectedStore({"onboarding.address"});
  fake::FakeAnswer held = fake::FakeAnswer::domain(JSONValue::object({{"status", "answered"}}));
  held.held = true;
  backend.script("v1/onboarding/address", held);
  auto read = spawn(executor, store->refreshOnboardingAddress());
  ASSERT_TRUE(awaitRequests(1));
  read.cancel();
  ASSERT_TRUE(executor.runUntil([&] { return read.isDone(); }));
  backend.release();
  EXPECT_TRUE(records("onboarding.address.read_failed").empty());
  EXPECT_EQ(*store->onboardingAddress, std::nullopt);
}

}  // namespace
}  // namespace kw::testing
