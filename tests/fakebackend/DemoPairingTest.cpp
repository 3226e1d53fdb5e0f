// Pairing with the demo scenario as `scripts/run --first-run` does: the
// invitation the fake backend writes, read by the pairing form's own
// reader, the client's pairing against the demo's challenge, the fake's
// approval by itself after its delay, and the "fresh" variant's new binding
// whose empty profile the client prepares before the onboarding begins.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/pairing/PairingInvitation.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/OnboardingView.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/VirtualTime.h"
#include "tests/support/files/TemporaryFolder.h"

extern char** environ;

namespace kw::testing {
namespace {

constexpr std::int64_t kStart = 1767225600000;  // 2026-01-01, on the fake's clock

// A fresh profile folder with an empty vault, and the demo backend on a
// clock the test moves by hand.
class DemoPairing : public ::testing::Test {
 protected:
  explicit DemoPairing(const std::string& variant = "")
      : backend(fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json", variant), options()),
        vault(KeychainBackendStore::make("Kelwick", "profile01", std::make_shared<platform::FakeItemStore>(),
                                         [](std::function<void()> job) { job(); })),
        connection(folder / "native-client", vault, nullptr) {}

  fake::FakeBackend::Options options() {
    fake::FakeBackend::Options options;
    options.wallClock = [clock = clock] { return clock->load(); };
    return options;
  }

  template <class T>
  T run(Task<T> task) {
    return runWithTime(executor, std::move(task));
  }

  // Sends the pairing request the demo's invitation describes, as the
  // pairing form sends it.
  void requestWithTheInvitation() {
    const std::optional<std::string> text = backend.invitation();
    ASSERT_TRUE(text.has_value());
    const PairingInvitation invitation = PairingInvitation::fromJSON(parseJSON(*text));
    const PairingReceipt receipt = run(connection.pairing().request(invitation.endpoint, invitation.challengeId,
                                                                    invitation.code, "Workstation", {}, "en-US"));
    EXPECT_EQ(receipt.state, PairingReceipt::State::pending);
  }

  std::optional<ConnectionSession> complete() { return run(connection.pairing().complete({}, "en-US")); }

  std::string requestState() {
    std::string state;
    backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) {
      if (!plane.requests.empty()) state = plane.requests.begin()->second.state;
    });
    return state;
  }

  std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(kStart);
  ManualExecutor executor;
  fake::FakeBackend backend;
  TemporaryFolder folder;
  std::shared_ptr<KeychainBackendStore> vault;
  NativeBackendConnection connection;
};

// Two seconds on the fake's clock after the request, and not a millisecond
// before, the demo approves it as a watching operator would; the client's
// next completion then binds the device.
TEST_F(DemoPairing, TheDemoApprovesARequestByItselfTwoSecondsAfterIt) {
  requestWithTheInvitation();
  EXPECT_FALSE(complete().has_value());
  clock->store(kStart + 1999);
  EXPECT_FALSE(complete().has_value());
  EXPECT_EQ(requestState(), "pending");
  EXPECT_TRUE(run(connection.pairing().pending()).has_value());

  clock->store(kStart + 2000);
  const std::optional<ConnectionSession> session = complete();
  ASSERT_TRUE(session.has_value());
  EXPECT_TRUE(session->isActive()) << "the plain demo's profile is active";
  EXPECT_EQ(requestState(), "completed");
  EXPECT_FALSE(run(connection.pairing().pending()).has_value());
  // The invitation is used: none is left to hand out.
  EXPECT_FALSE(backend.invitation().has_value());
  for (const fake::FakeRequest& request : backend.requests()) {
    EXPECT_TRUE(request.violations.empty()) << request.path << ": " << request.violations.front();
  }
}

class FreshDemoPairing : public DemoPairing {
 protected:
  FreshDemoPairing() : DemoPairing("fresh") {}
};

// The "fresh" variant answers the new binding with a profile never set up
// that the client may prepare empty; one preparation activates it and the
// onboarding starts at its beginning.
TEST_F(FreshDemoPairing, TheNewBindingIsInactiveAndPreparedEmptyOnceBeforeTheOnboarding) {
  requestWithTheInvitation();
  clock->store(kStart + 2000);
  const std::optional<ConnectionSession> session = complete();
  ASSERT_TRUE(session.has_value());
  ASSERT_FALSE(session->isActive());
  const InactiveBackendSession& inactive = *session->inactive();
  EXPECT_EQ(inactive.profile.state, BackendProfileStatus::State::uninitialized);
  EXPECT_NE(std::find(inactive.capabilities.begin(), inactive.capabilities.end(), "profile.prepare"),
            inactive.capabilities.end());

  const NativeBackendConnection::Session bound = run(connection.initializeEmptyProfile("Europe/Berlin", {}, "en-US"));
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->binding().generation, "gen_demo_1_next");
  int prepares = 0;
  backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) { prepares = plane.prepares; });
  EXPECT_EQ(prepares, 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "native-client" / "backend-binding.json"));

  const OnboardingView onboarding = run(bound->onboarding());
  EXPECT_EQ(onboarding.chapter, OnboardingView::Chapter::meeting);
  EXPECT_FALSE(onboarding.completedAt.has_value());
  for (const fake::FakeRequest& request : backend.requests()) {
    EXPECT_TRUE(request.violations.empty()) << request.path << ": " << request.violations.front();
  }
}

// Without the scenario's delay only an approver approves; a delay that is
// not a number of seconds from none to a day fails the start.
TEST(AutomaticApproval, OnlyAScenarioWithAValidDelayApprovesByItself) {
  fake::FakeControlPlane plain;
  plain.load(parseJSON(R"({"challenges":[{"challengeId":"chal_demo_first_run_01","code":"27182818"}]})"));
  fake::FakeAccount account;
  fake::FakeRequest request;
  request.method = "POST";
  request.route = "v1/pairing/requests";
  request.body = R"({"challengeId":"chal_demo_first_run_01","code":"27182818","requestId":"r1","deviceId":"d1",)"
                 R"("platform":"linux","label":"Workstation","claimSecret":"s1","sessionToken":"t1"})";
  ASSERT_TRUE(plain.answer(request, account, kStart).has_value());
  EXPECT_EQ(plain.approveDue(kStart + 86400000LL * 365), 0);
  EXPECT_EQ(plain.requests.at("r1").state, "pending");

  for (const char* delay : {"-1", "\"2\"", "86401", "null"}) {
    SCOPED_TRACE(delay);
    fake::FakeControlPlane refused;
    EXPECT_ANY_THROW(refused.load(parseJSON(std::string(R"({"autoApproveAfterSeconds":)") + delay + "}")));
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program as `scripts/run --first-run` starts it: the invitation it
// writes is what the pairing form accepts, naming the endpoint it prints;
// a scenario with no open challenge is refused at the start.
TEST(FakeBackendProgram, WritesTheInvitationThePairingFormAccepts) {
  TemporaryFolder folder;
  struct Case {
    const char* scenario;
    bool invites;
  };
  for (const Case& c : {Case{"demo.json", true}, Case{"basic.json", false}}) {
    SCOPED_TRACE(c.scenario);
    const std::string scenario = std::string(KW_FAKE_SCENARIOS) + "/" + c.scenario;
    const std::string out = (folder / "invitation.txt").string();
    std::filesystem::remove(out);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<const char*> argv = {KW_FAKE_BACKEND_PROGRAM, "--scenario", scenario.c_str(), "--invitation-out",
                                     out.c_str()};
    if (c.invites) argv.insert(argv.end(), {"--variant", "fresh"});  // basic.json has no variants
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, KW_FAKE_BACKEND_PROGRAM, &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    ::close(pipe[1]);
    std::string endpoint;
    char ch = 0;
    while (::read(pipe[0], &ch, 1) == 1 && ch != '\n') endpoint += ch;
    ::close(pipe[0]);
    if (!endpoint.empty()) ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (!c.invites) {
      EXPECT_TRUE(endpoint.empty());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
      continue;
    }
    ASSERT_FALSE(endpoint.empty());
    const PairingInvitation invitation = PairingInvitation::fromJSON(parseJSON(readFile(out)));
    EXPECT_EQ(invitation.endpoint, endpoint);
    EXPECT_EQ(invitation.challengeId, "chal_demo_first_run_01");
    EXPECT_EQ(invitation.code, "27182818");
  }
}

}  // namespace
}  // namespace kw::testing
