// The two pairing requests the hosted account makes as the signed-in
// account, against the fake backend on loopback.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "features/account/NativeOfficialAccount.h"
#include "features/account/OfficialAccountRuntime.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {
namespace {

// A runtime signed in to an account whose token it holds.
struct SignedInRuntime final : OfficialAccountRuntime {
  SignedInRuntime(std::string state, std::optional<std::string> held)
      : session(std::move(state)), token(std::move(held)) {}
  Task<void> send(std::string, JSONValue::Object) override { co_return; }
  Task<void> signInWithSteam(std::shared_ptr<NativeSteamProviding>) override { co_return; }
  void stop() override {}
  std::optional<std::string> accessToken() const override { return token; }
  JSONValue snapshot() const override {
    return JSONValue::object({{"session", session}, {"stale", false}, {"backendAccountId", "acct_fake"}});
  }
  void setStateObserver(std::function<void(const JSONValue&)>) override {}
  std::string session;
  std::optional<std::string> token;
};

class OfficialPairingTest : public FakeBackendTest {
 protected:
  std::shared_ptr<NativeOfficialAccount> account(std::shared_ptr<OfficialAccountRuntime> runtime,
                                                 std::optional<std::string> endpoint = std::nullopt) {
    return std::make_shared<NativeOfficialAccount>(
        "https://gateway.example", endpoint.value_or(backend.endpoint()),
        NativeOfficialClientIdentity::fromBuild({}, "direct", "x86_64"), "/profile", nullptr, nullptr,
        HttpConfiguration{}, std::move(runtime));
  }
  std::shared_ptr<NativeOfficialAccount> signedIn() {
    return account(std::make_shared<SignedInRuntime>("signedIn", backend.account().tokens.front()));
  }
};

TEST_F(OfficialPairingTest, ChallengeGivesAnInvitationToTheHostedEndpoint) {
  auto facade = signedIn();
  const PairingInvitation invitation = runToEnd(executor, facade->createOfficialPairingChallenge());
  std::optional<fake::FakeControlPlane::Challenge> made;
  backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) {
    ASSERT_EQ(plane.challenges.size(), 1u);
    made = plane.challenges.begin()->second;
  });
  ASSERT_TRUE(made);
  EXPECT_EQ(invitation, (PairingInvitation{backend.endpoint(), made->challengeId, made->code}));
  const auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].route, "v1/pairing/challenges");
  EXPECT_EQ(*requests[0].header("Authorization"), "Bearer " + backend.account().tokens.front());
  EXPECT_TRUE(requests[0].violations.empty()) << requests[0].violations.front();
}

TEST_F(OfficialPairingTest, ApprovalSendsExactlyTheRequestIdAndApprove) {
  backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) {
    fake::FakeControlPlane::PairingRequest pending;
    pending.challengeId = "chal1";
    pending.requestId = "req_1";
    plane.requests.emplace("req_1", pending);
  });
  auto facade = signedIn();
  runToEnd(executor, facade->approveOfficialPairingRequest("req_1"));
  const auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].route, "v1/pairing/confirm");
  EXPECT_EQ(requests[0].body, R"({"approve":true,"requestId":"req_1"})");
  EXPECT_EQ(*requests[0].header("Authorization"), "Bearer " + backend.account().tokens.front());
  EXPECT_TRUE(requests[0].violations.empty()) << requests[0].violations.front();
  backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) {
    EXPECT_EQ(plane.requests.at("req_1").state, "approved");
  });
}

TEST_F(OfficialPairingTest, NothingIsSentWithoutASignedInAccountOrToASafeEndpoint) {
  const std::string token = backend.account().tokens.front();
  struct Case {
    const char* what;
    std::shared_ptr<OfficialAccountRuntime> runtime;
    std::optional<std::string> endpoint;
    std::string failure;
  } cases[] = {
      {"the build cannot sign in", nullptr, std::nullopt, "native:commercial_sign_in_required"},
      {"signed in without a token", std::make_shared<SignedInRuntime>("signedIn", std::nullopt), std::nullopt,
       "native:commercial_sign_in_required"},
      {"a token left from a signed-out account", std::make_shared<SignedInRuntime>("signedOut", token), std::nullopt,
       "native:commercial_sign_in_required"},
      {"plain http to another host", std::make_shared<SignedInRuntime>("signedIn", token), "http://example.com",
       "backend:invalid_binding"},
      {"a token that would break its header", std::make_shared<SignedInRuntime>("signedIn", token + "\r\nX: y"),
       std::nullopt, "backend:invalid_session"},
  };
  const auto failure = [&](Task<void> task) -> std::string {
    try {
      runToEnd(executor, std::move(task));
      return "sent";
    } catch (const NativeError& error) {
      return "native:" + error.code().value_or(error.message());
    } catch (const BackendFailure& error) {
      return "backend:" + error.code();
    }
  };
  for (Case& c : cases) {
    auto facade = account(c.runtime, c.endpoint);
    auto challenge = [&]() -> Task<void> { (void)co_await facade->createOfficialPairingChallenge(); };
    EXPECT_EQ(failure(challenge()), c.failure) << c.what;
    EXPECT_EQ(failure(facade->approveOfficialPairingRequest("req_1")), c.failure) << c.what;
  }
  EXPECT_TRUE(backend.requests().empty());
  // The refusal speaks to the user.
  try {
    runToEnd(executor, account(nullptr)->approveOfficialPairingRequest("req_1"));
  } catch (const NativeError& error) {
    EXPECT_EQ(error.message(), "没登上呢。再试一次吧。");
  }
}

}  // namespace
}  // namespace kw::testing
