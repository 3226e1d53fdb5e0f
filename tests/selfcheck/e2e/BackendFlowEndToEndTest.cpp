// The backend-flow run of the kelwick program itself: its launch failures
// and its clean-up of a profile bound to the fake backend, on a display of
// the test's own inside a private D-Bus session and Secret Service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/transport/BackendBinding.h"
#include "backend/vault/KeychainBackendStore.h"
#include "character/render/RigImage.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeActivityPlane.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeDeliveryPlane.h"
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/fakebackend/FakeSessionRoutes.h"
#include "tests/features/voice/PrivatePulse.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

// One scope folder directly in the program's TMPDIR, holding the profile,
// the report folder and the input files side by side.
class BackendFlow : public kwtest::KelwickEndToEnd {
 protected:
  std::filesystem::path scope = folder.path() / "brannock-backend-app-flow-e2e";
  std::filesystem::path report = scope / "report";  // of the next run

  BackendFlow() {
    profile = scope / "profile";
    std::filesystem::create_directories(scope);
  }

  // Runs the program with the flow's switches to its end; gives its output.
  std::vector<std::string> flow(std::vector<std::string> switches, std::vector<std::string> variables = {},
                                int timeoutMs = 120000) {
    switches.insert(switches.begin(), {"--backend-flow-smoke", report.string()});
    variables.push_back("TMPDIR=" + folder.path().string());
    auto run = start(switches, KW_RUNTIME_DIR, variables);
    const auto status = run->wait(timeoutMs);
    auto output = drain(*run);
    EXPECT_EQ(status, 0) << testing::PrintToString(output);
    return output;
  }

  kw::JSONValue written() const {
    std::fprintf(stderr, "REPORT %s\n", kw::testing::readFile(report / "backend-flow.json").c_str());
    return kw::parseJSON(kw::testing::readFile(report / "backend-flow.json"));
  }

  static bool says(const std::vector<std::string>& output, const std::string& line) {
    return std::find(output.begin(), output.end(), line) != output.end();
  }
};

TEST_F(BackendFlow, ALaunchThatCannotRunReportsWhy) {
  // An input file others may read.
  const auto input = scope / "pairing.json";
  kw::testing::writeFile(input, "{}");
  ::chmod(input.c_str(), 0644);
  auto output = flow({"--backend-pairing-input", input.string()});
  EXPECT_EQ(written(), kw::parseJSON(R"({"ok": false, "errorCode": "invalid_backend_flow_input"})"));
  EXPECT_TRUE(says(output, "backend-flow-startup-error: invalid_backend_flow_input"))
      << testing::PrintToString(output);

  // The report folder exists now: a second run into it does not start.
  output = flow({});
  EXPECT_EQ(written(), kw::parseJSON(R"({"ok": false, "errorCode": "backend_flow_startup_failed"})"));
  EXPECT_TRUE(says(output, "backend-flow-startup-error: backend_flow_startup_failed"))
      << testing::PrintToString(output);
}

TEST_F(BackendFlow, TheCleanUpLeavesNoBindingAndNoItemOfTheProfile) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  const auto bindingFile = profile / "native-client" / "backend-binding.json";
  ASSERT_TRUE(std::filesystem::exists(bindingFile));
  const auto binding = kw::BackendBinding::fromJSON(kw::parseJSON(kw::testing::readFile(bindingFile)));

  flow({"--backend-flow-cleanup"});
  const kw::JSONValue found = written();
  EXPECT_EQ(*found.find("ok"), kw::JSONValue(true)) << kw::writeJSON(found);
  EXPECT_EQ(*found.find("fixtureCredentialsCleared"), kw::JSONValue(true));
  EXPECT_EQ(found.text("cleanupStage", ""), "connection_credentials");
  EXPECT_FALSE(std::filesystem::exists(bindingFile));

  // The vault the program would open for this profile holds nothing.
  auto vault = kw::KeychainBackendStore::make(
      "vantrel.kelwick.backend", kw::KeychainBackendStore::profileNamespace(profile.string()),
      std::make_shared<kw::platform::SecretServiceItemStore>(
          kw::platform::SecretServiceItemStore::lockFileOf(profile)));
  kw::ManualExecutor executor;
  auto credential = kw::spawn(executor, vault->connectionCredential());
  auto session = kw::spawn(executor, vault->session(binding));
  ASSERT_TRUE(executor.runUntil([&] { return credential.isDone() && session.isDone(); }));
  EXPECT_EQ(credential.get(), std::nullopt);
  EXPECT_EQ(session.get(), std::nullopt);
}

TEST_F(BackendFlow, APairingOnlyRunPairsAFreshProfile) {
  kw::fake::FakeBackend backend(kw::fake::FakeScenario::load(KW_DOMAIN_SCENARIO, ""));
  backend.withControl([](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
    kw::fake::FakeControlPlane::Challenge challenge;
    challenge.challengeId = "chal_backend_flow_e2e1";
    challenge.code = "31415926";
    control.addChallenge(challenge);
    // Approved as a watching operator would, a moment after the request.
    control.autoApproveAfterMillis = 300;
  });
  const auto invitation = backend.invitation();
  ASSERT_TRUE(invitation.has_value());
  const auto input = scope / "pairing.json";
  kw::testing::writeFile(input, *invitation);
  ::chmod(input.c_str(), 0600);

  flow({"--backend-pairing-only", "--backend-pairing-input", input.string()});
  const kw::JSONValue found = written();
  EXPECT_EQ(*found.find("ok"), kw::JSONValue(true)) << kw::writeJSON(found);
  EXPECT_EQ(found.text("mode", ""), "pairing-only");
  EXPECT_EQ(*found.find("pairingRequested"), kw::JSONValue(true));
  EXPECT_EQ(*found.find("pairingCompleted"), kw::JSONValue(true));
  EXPECT_TRUE(found.find("connected")->isBool());
  EXPECT_TRUE(found.find("inactiveProfileObserved")->isBool());
}

TEST_F(BackendFlow, APairingRunWithAChatWalksTheOnboardingOfAFreshProfile) {
  kw::fake::FakeBackend backend(kw::fake::FakeScenario::load(KW_DEMO_SCENARIO, "fresh"));
  backend.withControl([](kw::fake::FakeControlPlane& control, kw::fake::FakeAccount&) {
    kw::fake::FakeControlPlane::Challenge challenge;
    challenge.challengeId = "chal_backend_flow_e2e2";
    challenge.code = "27182818";
    control.addChallenge(challenge);
    control.autoApproveAfterMillis = 300;
  });
  // The run walks the move-in, not the about-you questions: the page shows
  // the welcome (and so lets it be completed) once they are settled.
  backend.withSessionRoutes([](kw::fake::FakeSessionRoutes& routes) {
    routes.addressStatus = "answered";
    routes.addressValue = "Tester";
    routes.occupationStatus = "skipped";
  });
  const auto invitation = backend.invitation();
  ASSERT_TRUE(invitation.has_value());
  const auto input = scope / "pairing.json";
  kw::testing::writeFile(input, *invitation);
  ::chmod(input.c_str(), 0600);

  // The reply is spoken by the system voice into a sound server of the
  // test's own.
  std::filesystem::create_directories(folder.path() / "pulse");
  kw::voicetesting::PrivatePulseDaemon pulse(folder.path() / "pulse");
  ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
  const std::vector<std::string> sound{"PULSE_SERVER=" + pulse.server()};
  flow({"--backend-pairing-input", input.string()}, sound);
  kw::JSONValue found = written();
  ASSERT_EQ(*found.find("ok"), kw::JSONValue(true)) << kw::writeJSON(found);
  for (const char* fact : {"pairingCompleted", "emptyProfileActivated", "presenceDisplayed", "workspacePlaybackReleased",
                           "historyRetained", "pausedOnboardingComplete", "workspaceSnapshot"}) {
    EXPECT_EQ(*found.find(fact), kw::JSONValue(true)) << fact;
  }
  EXPECT_EQ(found.text("chatTerminalStatus", ""), "completed");
  EXPECT_EQ(found.text("playbackSource", ""), "system");
  EXPECT_GT(kw::render::decodePng(kw::testing::readFile(report / "workspace.png")).width, 0);

  // With speech output off nothing speaks the reply: the run stops at the
  // presentation, with what came before it written.
  const auto preferences = profile / "native-client" / "preferences.json";
  kw::JSONValue kept = kw::tryParseJSON(kw::testing::readFile(preferences)).value_or(kw::JSONValue::object({}));
  kept.mutableObject()->insert_or_assign("speechOutputMode", kw::JSONValue("placeholder"));
  kw::testing::writeFile(preferences, kw::writeJSON(kept));
  report = scope / "report-quiet";
  flow({"--backend-flow-chat"}, sound);
  found = written();
  EXPECT_EQ(found.text("errorCode", ""), "backend_flow_presentation_incomplete") << kw::writeJSON(found);
  EXPECT_EQ(*found.find("restoredConnection"), kw::JSONValue(true));
  EXPECT_EQ(found.text("chatTerminalStatus", ""), "completed");
  EXPECT_EQ(*found.find("presenceDisplayed"), kw::JSONValue(true));
  EXPECT_NE(found.text("playbackSource", "system"), "system");
  EXPECT_EQ(found.find("historyRetained"), nullptr);

  // A restored run without a chat finds the exchanges kept and the
  // onboarding as it was left.
  report = scope / "report-restored";
  flow({});
  found = written();
  EXPECT_EQ(*found.find("ok"), kw::JSONValue(true)) << kw::writeJSON(found);
  EXPECT_EQ(*found.find("historyRetained"), kw::JSONValue(true));
  EXPECT_EQ(*found.find("pausedOnboardingComplete"), kw::JSONValue(true));
  EXPECT_GT(kw::render::decodePng(kw::testing::readFile(report / "workspace.png")).width, 0);
}

// The domain pass of a restored run on a profile that chatted in an earlier
// run: sampling on, the backend analyses an upload of this run into a
// periodic screen batch with a card; then the workbench, the day's recap
// and the card's comment, which the character plays; then the history
// holds the earlier chat.
TEST_F(BackendFlow, TheDomainPassCapturesReviewsAndPlaysTheCardsComment) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  // A restored run expects the onboarding done with recording paused.
  bound.backend().withOnboarding(
      [](kw::fake::FakeOnboarding& onboarding) { onboarding.recordingChoice = "paused"; });
  // The user agreed to share text with the model, so the chat is taken.
  bound.backend().withSessionRoutes([](kw::fake::FakeSessionRoutes& routes) { routes.consentEnabled = true; });
  bound.backend().withActivity([](kw::fake::FakeActivityPlane& activity) { activity.analyseUploads = true; });
  bound.backend().withDeliveries([](kw::fake::FakeDeliveryPlane& deliveries) { deliveries.deliverComments = true; });
  std::filesystem::create_directories(folder.path() / "pulse");
  kw::voicetesting::PrivatePulseDaemon pulse(folder.path() / "pulse");
  ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";

  // The chat of an earlier run, which the domain run's history check finds.
  flow({"--backend-flow-chat"}, {"PULSE_SERVER=" + pulse.server()});
  ASSERT_EQ(*written().find("ok"), kw::JSONValue(true));

  // A sampling interval of 30 s, then the recap's and the comment's jobs.
  // No sound server: the comment is shown for its reading time.
  report = scope / "report-domains";
  flow({"--backend-flow-domains"}, {}, 400000);
  const kw::JSONValue found = written();
  ASSERT_EQ(*found.find("ok"), kw::JSONValue(true)) << kw::writeJSON(found);
  EXPECT_EQ(found.text("domainStage", ""), "capture_workbench_recap_complete");
  for (const char* fact : {"normalCaptureAnalyzed", "workbenchDisplayed", "recapRead", "reviewDisplayed",
                           "ambientCommentPlayed", "historyRetained"}) {
    EXPECT_EQ(*found.find(fact), kw::JSONValue(true)) << fact;
  }
  // The batch is this run's upload, and the comment played is the one the
  // backend queued for its card.
  const std::vector<std::string> uploads = [&] {
    std::vector<std::string> ids;
    bound.backend().withActivity([&](kw::fake::FakeActivityPlane& activity) { ids = activity.analysedBatches; });
    return ids;
  }();
  EXPECT_NE(std::find(uploads.begin(), uploads.end(), found.text("activityBatchId", "")), uploads.end())
      << kw::writeJSON(found);
  const std::string operation = found.text("ambientCommentOperationId", "");
  EXPECT_FALSE(operation.empty());
  EXPECT_EQ(found.text("ambientCommentCandidateId", ""), "cand-comment-" + operation);
  EXPECT_EQ(found.text("ambientCommentDeliveryId", ""), "del-comment-" + operation);
  for (const char* picture : {"renderer.png", "workbench.png", "review.png"}) {
    EXPECT_GT(kw::render::decodePng(kw::testing::readFile(report / picture)).width, 0) << picture;
  }
}

}  // namespace
