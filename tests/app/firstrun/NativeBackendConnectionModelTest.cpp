#include "app/firstrun/NativeBackendConnectionModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeConnectionStore.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeConnectionStore;

const std::string invitationText =
    R"({"endpoint":"https://pair.example.net:8443","challengeId":"Ab0_-cdefghijklmnopqrs","code":"01234567"})";

struct Connect {
  ManualExecutor executor;
  FakeConnectionStore store;
  std::unique_ptr<NativeBackendConnectionModel> model;

  explicit Connect(bool firstRun = true, std::string label = "Desk") {
    model = std::make_unique<NativeBackendConnectionModel>(store, executor, firstRun, std::move(label));
  }
  // A bound backend whose profile is still to be prepared or imported.
  void inactive(bool canPrepare = true) {
    store.state.inactiveProfile = true;
    store.state.emptyProfileCreation = canPrepare;
  }
};

TEST(NativeBackendConnectionModelTest, FirstRunPageFollowsTheStore) {
  struct Case {
    const char* name;
    bool endpoint, integration, inactive, canPrepare, legacy, wantsImport, pendingImport, importing;
    NativeConnectPage page;
  };
  using P = NativeConnectPage;
  const std::vector<Case> cases = {
      {"nothing bound, hosted edition", true, true, false, false, false, false, false, false, P::officialSignIn},
      {"endpoint without integration", true, false, false, false, false, false, false, false, P::pairing},
      {"integration without endpoint", false, true, false, false, false, false, false, false, P::pairing},
      {"self-hosted edition", false, false, false, false, false, false, false, false, P::pairing},
      // Prepared by itself: the page behind it stays.
      {"empty profile on its way", false, false, true, true, false, false, false, false, P::pairing},
      {"empty profile on its way, hosted", true, true, true, true, false, false, false, false, P::officialSignIn},
      {"legacy profile found", false, false, true, true, true, false, false, false, P::profile},
      {"import wanted", true, true, true, true, false, true, false, false, P::profile},
      {"backend cannot prepare", false, false, true, false, false, false, false, false, P::profile},
      {"import pending after a restart", true, true, false, false, false, false, true, false, P::profile},
      {"import running", false, false, false, false, false, false, false, true, P::profile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect t;
    auto& s = t.store.state;
    s.officialEndpoint = c.endpoint;
    s.officialIntegration = c.integration;
    s.inactiveProfile = c.inactive;
    s.emptyProfileCreation = c.canPrepare;
    s.hasLegacyProfile = c.legacy;
    if (c.pendingImport) s.pendingProfileImport = JSONValue::object({{"migrationId", "m-1"}});
    s.profileImporting = c.importing;
    if (c.wantsImport) t.model->toggleWantsImport();
    EXPECT_EQ(t.model->firstRunPage(), c.page);
  }
}

TEST(NativeBackendConnectionModelTest, ProfileStepWithAndWithoutTheLegacyChoice) {
  NativeLocalization::setLanguage("en-US");
  struct Case {
    const char* name;
    bool legacy, canPrepare, wantsImport;
    NativeFirstRunPose pose;
    std::string speech;
    NativeProfileStepActions actions;
  };
  const std::vector<Case> cases = {
      {"legacy folder, backend can prepare", true, true, false, NativeFirstRunPose::settle,
       "Is this our first meeting, or did you bring my old memories?", NativeProfileStepActions::legacyChoice},
      {"import wanted, no folder found", false, true, true, NativeFirstRunPose::account,
       "Bring my old memories with you.", NativeProfileStepActions::importButton},
      {"legacy folder, backend cannot prepare", true, false, false, NativeFirstRunPose::account,
       "Bring my old memories with you.", NativeProfileStepActions::importButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect t;
    t.inactive(c.canPrepare);
    t.store.state.hasLegacyProfile = c.legacy;
    t.store.state.legacyProfileKeys = true;
    if (c.wantsImport) t.model->toggleWantsImport();
    t.model->appear();
    t.executor.advance(1s);
    EXPECT_EQ(t.model->firstRunPage(), NativeConnectPage::profile);
    EXPECT_EQ(t.model->profilePose(), c.pose);
    EXPECT_EQ(t.model->profileSpeech(), std::vector<std::string>{c.speech});
    EXPECT_EQ(t.model->profileActions(), c.actions);
    // Nothing is prepared without the user's choice.
    EXPECT_EQ(t.store.count("prepare"), 0);
  }
  NativeLocalization::setLanguage("zh-CN");
}

TEST(NativeBackendConnectionModelTest, EmptyProfileIsPreparedOncePerChangeAndNeverWhileAnErrorShows) {
  Connect t;
  t.inactive();
  t.store.scripts["prepare"] = [](NativeConnectionReading& s) { s.error = "backend_unreachable"; };
  t.model->appear();
  t.executor.advance(1s);
  // Shown with startsEmpty true: one call, which fails and is not repeated.
  EXPECT_EQ(t.store.count("prepare"), 1);
  EXPECT_TRUE(t.model->startsEmpty());
  EXPECT_FALSE(t.model->pairingBusy());  // the error lifts the busy state, so retry can act
  t.store.change([](NativeConnectionReading& s) { s.error.reset(); });
  t.executor.advance(1s);
  EXPECT_EQ(t.store.count("prepare"), 1) << "an error going away is no change of startsEmpty";

  // Off and on again while an error shows: nothing.
  t.store.change([](NativeConnectionReading& s) { s.error = "backend_unreachable"; });
  t.model->toggleWantsImport();
  t.executor.advance(1s);
  t.model->toggleWantsImport();
  t.executor.advance(1s);
  EXPECT_EQ(t.store.count("prepare"), 1);

  // Off and on again without an error: one more.
  t.store.change([](NativeConnectionReading& s) { s.error.reset(); });
  t.model->toggleWantsImport();
  t.executor.advance(1s);
  t.model->toggleWantsImport();
  t.executor.advance(1s);
  EXPECT_EQ(t.store.count("prepare"), 2);

  // A backend bound later with a profile to prepare is prepared at once.
  Connect later;
  later.model->appear();
  later.executor.advance(1s);
  EXPECT_EQ(later.store.count("prepare"), 0);
  later.store.change([](NativeConnectionReading& s) {
    s.inactiveProfile = true;
    s.emptyProfileCreation = true;
  });
  later.executor.advance(1s);
  EXPECT_EQ(later.store.count("prepare"), 1);
  EXPECT_FALSE(later.store.state.inactiveProfile);
}

TEST(NativeBackendConnectionModelTest, NothingIsPreparedWhereTheUserMustChooseOrOffTheFirstRun) {
  struct Case {
    const char* name;
    bool firstRun, canPrepare, legacy, wantsImport;
  };
  const std::vector<Case> cases = {
      {"connection page", false, true, false, false},
      {"no profile.prepare", true, false, false, false},
      {"legacy profile found", true, true, true, false},
      {"import wanted", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect t(c.firstRun);
    t.inactive(c.canPrepare);
    t.store.state.hasLegacyProfile = c.legacy;
    if (c.wantsImport) t.model->toggleWantsImport();
    t.model->appear();
    t.executor.advance(10s);
    EXPECT_FALSE(t.model->startsEmpty());
    EXPECT_EQ(t.store.count("prepare"), 0);
    t.model->pressContinue();
    t.executor.advance(1s);
    EXPECT_EQ(t.store.count("prepare"), 0);
  }
}

TEST(NativeBackendConnectionModelTest, CanPairNeedsALabelAndAnInvitationOrThreeFieldsAsTyped) {
  struct Case {
    const char* name;
    std::string invitation, endpoint, challenge, code, label;
    bool canPair;
  };
  const std::vector<Case> cases = {
      {"invitation, empty fields", invitationText, "", "", "", "Desk", true},
      {"invitation, empty label", invitationText, "", "", "", "", false},
      {"label of one space", invitationText, "", "", "", " ", true},
      {"three fields", "", "https://h.example", "id", "1", "Desk", true},
      {"fields of spaces", "", " ", " ", " ", "Desk", true},
      {"bad invitation, code missing", "nope", "https://h.example", "id", "", "Desk", false},
      {"bad invitation, endpoint missing", "nope", "", "id", "1", "Desk", false},
      {"bad invitation, id missing", "nope", "https://h.example", "", "1", "Desk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect t(true, c.label);
    t.model->setInvitation(c.invitation);
    t.model->setEndpoint(c.endpoint);
    t.model->setChallengeId(c.challenge);
    t.model->setCode(c.code);
    EXPECT_EQ(t.model->canPair(), c.canPair);
    EXPECT_EQ(t.model->requestEnabled(), c.canPair);
  }
}

TEST(NativeBackendConnectionModelTest, ContinueSendsTheInvitationOverTheFieldsAndCompletesAPendingPairing) {
  NativeLocalization::setLanguage("en-US");
  Connect t(true, " Desk ");
  t.model->setEndpoint("https://typed.example ");
  t.model->setChallengeId(" typed");
  t.model->setCode("1 ");
  t.model->appear();
  // The manual fields go as typed while there is no invitation.
  t.model->pressContinue();
  t.executor.advance(200ms);
  // Then the invitation wins over the fields still filled in.
  t.store.change([](NativeConnectionReading& s) { s.pendingPairingID.reset(); });
  t.model->setInvitation(invitationText);
  EXPECT_EQ(t.model->targetLine(), "Connect to pair.example.net");
  t.model->pressContinue();
  t.executor.advance(200ms);
  EXPECT_EQ(t.store.log, (std::vector<std::string>{
                             "request https://typed.example   typed 1  [ Desk ]",
                             "request https://pair.example.net:8443 Ab0_-cdefghijklmnopqrs 01234567 [ Desk ]",
                         }));
  // With a pending pairing the same button asks for the result.
  ASSERT_TRUE(t.model->showsApproval());
  t.model->pressContinue();
  t.executor.advance(200ms);
  EXPECT_EQ(t.store.log.back(), "complete");
  // While busy it does nothing.
  t.store.state.connectionBusy = true;
  t.model->pressContinue();
  t.executor.advance(200ms);
  EXPECT_EQ(t.store.log.size(), 3u);
  NativeLocalization::setLanguage("zh-CN");
}

TEST(NativeBackendConnectionModelTest, PollingWhileAPairingAwaitsApproval) {
  Connect t;
  t.model->setInvitation(invitationText);
  t.model->appear();
  t.executor.runUntilIdle();
  t.model->pressContinue();
  // The request takes 100 ms; the pending pairing is published at its end.
  t.executor.advance(100ms);
  ASSERT_EQ(t.store.state.pendingPairingID, "req-1");
  t.executor.advance(2999ms);
  EXPECT_EQ(t.store.count("complete"), 0);
  t.executor.advance(1ms);
  EXPECT_EQ(t.store.count("complete"), 1) << "first attempt 3 s after the pending pairing";

  // The store is busy at the next attempt: it is skipped, the one after comes 3 s later.
  // The attempt took 100 ms; the next is due 3 s after its end.
  t.executor.advance(2900ms);
  t.store.change([](NativeConnectionReading& s) { s.connectionBusy = true; });
  t.executor.advance(200ms);
  EXPECT_EQ(t.store.count("complete"), 1);
  t.store.change([](NativeConnectionReading& s) { s.connectionBusy = false; });
  t.executor.advance(2999ms);
  EXPECT_EQ(t.store.count("complete"), 1);
  t.executor.advance(1ms);
  EXPECT_EQ(t.store.count("complete"), 2);

  // A new request id replaces the loop: one attempt per period, for the new id.
  t.executor.advance(1s);
  t.store.change([](NativeConnectionReading& s) { s.pendingPairingID = "req-2"; });
  t.executor.advance(2999ms);
  EXPECT_EQ(t.store.count("complete"), 2);
  t.executor.advance(1ms);
  EXPECT_EQ(t.store.count("complete"), 3);
  t.executor.advance(3100ms);
  EXPECT_EQ(t.store.count("complete"), 4);

  // Approval: the completion clears the pending pairing and the loop ends.
  t.executor.advance(200ms);  // past the attempt still running
  t.store.scripts["complete"] = [](NativeConnectionReading& s) { s.pendingPairingID.reset(); };
  t.executor.advance(2900ms);
  EXPECT_EQ(t.store.count("complete"), 5);
  t.executor.advance(30s);
  EXPECT_EQ(t.store.count("complete"), 5);
  EXPECT_EQ(t.executor.pendingTimers(), 0u);
}

TEST(NativeBackendConnectionModelTest, LeavingThePageStopsPollingAndReturningStartsAgain) {
  Connect t;
  t.store.state.pendingPairingID = "req-1";  // restored from the vault at launch
  t.model->appear();
  t.executor.advance(3s);
  EXPECT_EQ(t.store.count("complete"), 1);
  t.model->disappear();
  t.executor.advance(30s);
  EXPECT_EQ(t.store.count("complete"), 1);
  t.model->appear();
  t.executor.advance(3s);
  EXPECT_EQ(t.store.count("complete"), 2);
  // The profile step takes the page's place: no poll there.
  t.store.change([](NativeConnectionReading& s) { s.profileImporting = true; });
  t.executor.advance(30s);
  EXPECT_EQ(t.store.count("complete"), 2);
  // The connection page never polls; its button is the check.
  Connect page(false);
  page.store.state.pendingPairingID = "req-1";
  page.model->appear();
  page.executor.advance(30s);
  EXPECT_EQ(page.store.count("complete"), 0);
  EXPECT_FALSE(page.model->pageRequestEnabled()) << "an empty form cannot pair";
}

TEST(NativeBackendConnectionModelTest, ProfileStepRetryPicksTheRecoveryThatFits) {
  // Pending import first, then the fresh start, then the folder, then the confirmation.
  {
    Connect t;
    t.inactive();
    t.store.state.legacyProfileKeys = true;
    t.store.state.hasLegacyProfile = true;
    t.store.state.pendingProfileImport = JSONValue::object({{"migrationId", "m-1"}});
    t.model->confirmFreshStart();
    t.executor.advance(1s);
    t.model->pressRetry();
    t.executor.advance(1s);
    EXPECT_EQ(t.store.log.back(), "resume");
  }
  {
    Connect t;
    t.inactive();
    t.store.state.legacyProfileKeys = true;
    t.store.state.hasLegacyProfile = true;
    t.model->appear();
    t.model->setConfirmingFreshStart(true);
    t.model->confirmFreshStart();
    t.executor.advance(50ms);
    EXPECT_FALSE(t.model->confirmingFreshStart());
    EXPECT_TRUE(t.model->freshStartShowsProgress());
    EXPECT_FALSE(t.model->freshStartEnabled());
    EXPECT_FALSE(t.model->importEnabled());
    t.store.scripts["prepare"] = [](NativeConnectionReading& s) { s.error = "backend_unreachable"; };
    t.executor.advance(1s);
    t.model->pressRetry();
    t.executor.advance(1s);
    EXPECT_EQ(t.store.count("prepare"), 2) << "the retry repeats the confirmed fresh start";

    // Choosing an import forgets the fresh start; a cancelled panel leaves things be.
    t.model->pressImport();
    t.executor.advance(1s);
    EXPECT_FALSE(t.model->choseFreshStart());
    EXPECT_FALSE(t.model->confirmingImport());
    EXPECT_FALSE(t.model->importURL());
    EXPECT_FALSE(t.store.state.error) << "choosing clears the error";
    t.model->pressRetry();
    t.executor.advance(1s);
    EXPECT_EQ(t.store.count("choose"), 2) << "without a folder the retry opens the panel";
    EXPECT_EQ(t.store.count("prepare"), 2);

    // A folder chosen, the confirmation cancelled: the retry brings it back without the panel.
    t.store.chosenFolder = "/home/u/old";
    t.model->pressImport();
    t.executor.advance(1s);
    EXPECT_TRUE(t.model->confirmingImport());
    EXPECT_EQ(t.model->importURL(), std::filesystem::path("/home/u/old"));
    t.model->setConfirmingImport(false);
    t.model->pressRetry();
    t.executor.advance(1s);
    EXPECT_TRUE(t.model->confirmingImport());
    EXPECT_EQ(t.store.count("choose"), 3);
    t.model->confirmImport();
    t.executor.advance(1s);
    EXPECT_FALSE(t.model->confirmingImport());
    EXPECT_EQ(t.store.log.back(), "import /home/u/old keep");
  }
}

TEST(NativeBackendConnectionModelTest, ImportControlsAndThePendingImportCard) {
  NativeLocalization::setLanguage("en-US");
  Connect t;
  t.inactive(false);
  // Without the keys of old profiles nothing can be imported.
  t.model->pressImport();
  t.executor.advance(1s);
  EXPECT_FALSE(t.model->importEnabled());
  EXPECT_EQ(t.store.count("choose"), 0);

  t.store.state.legacyProfileKeys = true;
  t.store.state.pendingProfileImport = JSONValue::object({{"migrationId", "mig-42"}, {"version", 1}});
  EXPECT_EQ(t.model->profileActions(), NativeProfileStepActions::resumeAndAbort);
  EXPECT_EQ(t.model->pendingImportLine(), "Migration result pending. Check progress.");
  EXPECT_EQ(t.model->pendingMigrationId(), "mig-42");
  // The store's notice replaces the default line, verbatim.
  t.store.state.profileImportNotice = "资料已导入。连接暂时无法确认，请重试。";
  EXPECT_EQ(t.model->pendingImportLine(), "资料已导入。连接暂时无法确认，请重试。");

  // Starting: the import buttons wait, resume and abort do not.
  t.store.state.starting = true;
  EXPECT_FALSE(t.model->importEnabled());
  EXPECT_TRUE(t.model->resumeEnabled());
  t.store.state.starting = false;
  t.store.state.connectionBusy = true;
  EXPECT_FALSE(t.model->resumeEnabled());
  t.store.state.connectionBusy = false;

  t.model->setConfirmingAbort(true);
  t.model->confirmAbort();
  t.executor.advance(1s);
  EXPECT_FALSE(t.model->confirmingAbort());
  EXPECT_EQ(t.store.log.back(), "abort");
  EXPECT_FALSE(t.model->showsPendingImport());
  NativeLocalization::setLanguage("zh-CN");
}

TEST(NativeBackendConnectionModelTest, ConnectionPageShowsTheFirstSectionThatHolds) {
  struct Case {
    const char* name;
    bool starting;
    std::optional<std::string> failure;
    bool pendingImport, endpoint, integration;
    NativeConnectionSection section;
  };
  using S = NativeConnectionSection;
  const std::vector<Case> cases = {
      {"starting over everything", true, "vault_timeout", true, true, true, S::restoring},
      {"keychain timeout over migration", false, "vault_timeout", true, true, true, S::keychain},
      {"keychain refused", false, "vault_access_failed", false, false, false, S::keychain},
      {"other failure falls through", false, "backend_unreachable", true, true, true, S::migration},
      {"migration over sign-in", false, std::nullopt, true, true, true, S::migration},
      {"hosted edition", false, std::nullopt, false, true, true, S::officialSignIn},
      {"endpoint without integration", false, std::nullopt, false, true, false, S::selfHosted},
      {"nothing special", false, std::nullopt, false, false, false, S::selfHosted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect t(false);
    auto& s = t.store.state;
    s.starting = c.starting;
    s.connectionFailureCode = c.failure;
    if (c.pendingImport) s.pendingProfileImport = JSONValue::object({{"migrationId", "m"}});
    s.officialEndpoint = c.endpoint;
    s.officialIntegration = c.integration;
    EXPECT_EQ(t.model->section(), c.section);
    // The loading row stands beside any section while an import runs.
    EXPECT_EQ(t.model->loadingLine(), std::nullopt);
    s.profileImporting = true;
    EXPECT_EQ(t.model->loadingLine(), "正在校验并迁入完整资料…");
    s.zipProfileImport = true;
    EXPECT_EQ(t.model->loadingLine(), "正在打包并导入档案副本…");
    EXPECT_EQ(t.model->section(), c.section);
  }
}

}  // namespace
}  // namespace kw
