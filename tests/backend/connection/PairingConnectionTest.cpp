#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/connection/ConnectionFixture.h"

namespace kw::testing {
namespace {

const std::string kChallenge = "chal_0123456789abcdefg";  // 22 characters
const std::string kCode = "04812345";

// A profile with nothing stored, and an account with an open challenge.
class PairingTest : public ConnectionTest {
 protected:
  PairingTest() {
    backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) {
      plane.addChallenge({kChallenge, kCode, 4102444800000, std::nullopt});
    });
  }
  NativePairingConnection pairing() { return connection->pairing(); }
  Task<PairingReceipt> request(const std::string& label = "Studio Mac") {
    return pairing().request(backend.endpoint(), kChallenge, kCode, label, configuration, std::nullopt);
  }
  Task<std::optional<ConnectionSession>> complete() { return pairing().complete(configuration, std::nullopt); }
  void approve() {
    backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) { plane.approvePending(); });
  }
  std::vector<fake::FakeRequest> sentTo(const std::string& route) const {
    std::vector<fake::FakeRequest> found;
    for (const auto& r : backend.requests()) {
      if (r.route == route) found.push_back(r);
    }
    return found;
  }
};

std::set<std::string> memberNames(const std::string& body) {
  std::set<std::string> names;
  const JSONValue json = parseJSON(body);
  for (const auto& [name, value] : json.dictionary()) names.insert(name);
  return names;
}

TEST_F(PairingTest, RequestSendsTheStoredPairingAgainUnchanged) {
  PairingReceipt first = run(request());
  EXPECT_EQ(first.state, PairingReceipt::State::pending);
  std::optional<PendingPairing> pending = run(pairing().pending());
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->requestId.size(), 36u);
  EXPECT_EQ(pending->deviceId.rfind("macos_", 0), 0u);
  EXPECT_EQ(pending->deviceId.size(), 42u);
  EXPECT_EQ(pending->claimSecret.size(), 43u);
  EXPECT_NE(pending->claimSecret, pending->sessionToken);

  run(request());
  run(pairing().resumeRequest(configuration, std::nullopt));
  auto sent = sentTo("v1/pairing/requests");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(memberNames(sent[0].body), (std::set<std::string>{"deviceId", "platform", "label", "challengeId", "code",
                                                              "requestId", "claimSecret"}));
  EXPECT_EQ(parseJSON(sent[0].body).text("platform", ""), "macos");
  EXPECT_EQ(parseJSON(sent[1].body), parseJSON(sent[0].body));
  EXPECT_EQ(parseJSON(sent[2].body), parseJSON(sent[0].body));
  for (const auto& r : sent) EXPECT_TRUE(r.violations.empty()) << r.violations.front();

  // Another label is another pairing: refused, and nothing goes out.
  backend.clearRequests();
  BackendFailure refused = failureOf<BackendFailure>(executor, request("Other Mac")).value_or(BackendFailure("none"));
  EXPECT_EQ(refused.code(), "pairing_in_progress");
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(PairingTest, CompleteWaitsForApprovalThenSavesTheCredential) {
  EXPECT_EQ(outcome(complete()), "pairing_missing");
  EXPECT_EQ(outcome(pairing().resumeRequest(configuration, std::nullopt)), "pairing_missing");
  run(request());
  EXPECT_FALSE(run(complete()));
  EXPECT_TRUE(run(pairing().pending()));

  approve();
  std::optional<ConnectionSession> session = run(complete());
  ASSERT_TRUE(session);
  auto completes = sentTo("v1/pairing/complete");
  ASSERT_EQ(completes.size(), 2u);
  EXPECT_EQ(memberNames(completes[1].body), (std::set<std::string>{"requestId", "claimSecret", "sessionToken"}));
  const std::string token = parseJSON(completes[1].body).text("sessionToken", "");
  auto sessions = sentTo("v1/session");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(*sessions[0].header("Authorization"), "Bearer " + token);
  EXPECT_TRUE(sessions[0].body.empty());

  EXPECT_FALSE(run(pairing().pending()));
  std::optional<BackendConnectionCredential> saved = run(vault->connectionCredential());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->deviceID, session->deviceId());
  EXPECT_EQ(saved->token, token);

  // The next start recovers the binding from the new credential.
  NativeBackendConnection::Session restored = restore();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->binding().deviceID, session->deviceId());
}

TEST_F(PairingTest, ACompletionForAnotherDeviceSavesNothingAndAsksNothing) {
  run(request());
  backend.script("v1/pairing/complete",
                 fake::FakeAnswer::withJSON(JSONValue::object({{"requestId", run(pairing().pending())->requestId},
                                                               {"state", "completed"},
                                                               {"deviceId", "macos_someone_else"},
                                                               {"expiresAt", 5}})));
  BackendFailure failure = failureOf<BackendFailure>(executor, complete()).value_or(BackendFailure("none"));
  EXPECT_EQ(failure.code(), "binding_mismatch");
  EXPECT_TRUE(failure.outcomeUnknown());
  EXPECT_TRUE(sentTo("v1/session").empty());
  EXPECT_TRUE(run(pairing().pending()));
  EXPECT_FALSE(run(vault->connectionCredential()));
}

TEST_F(PairingTest, ReceiptsThatDoNotAnswerTheRequest) {
  backend.script("v1/pairing/requests",
                 fake::FakeAnswer::withJSON(JSONValue::object({{"requestId", "someone_else"}, {"state", "pending"}})));
  BackendFailure other = failureOf<BackendFailure>(executor, request()).value_or(BackendFailure("none"));
  EXPECT_EQ(other.code(), "invalid_pairing_response");
  EXPECT_TRUE(other.outcomeUnknown());
  EXPECT_TRUE(run(pairing().pending()));

  backend.script("v1/pairing/requests",
                 fake::FakeAnswer::withJSON(JSONValue::object({{"requestId", "x"}, {"state", "waiting"}})));
  EXPECT_EQ(outcome(request()), "invalid_pairing_response");

  run(pairing().discardPending());
  EXPECT_FALSE(run(pairing().pending()));
  EXPECT_EQ(outcome(pairing().discardPending()), "ok");
}

TEST_F(PairingTest, AnInactiveSessionStillCompletesThePairing) {
  fake::FakeAccount inactive = account();
  inactive.active = false;
  backend.setAccount(inactive);
  run(request());
  approve();
  std::optional<ConnectionSession> session = run(complete());
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->isActive());
  EXPECT_FALSE(run(pairing().pending()));
  EXPECT_TRUE(run(vault->connectionCredential()));
}

}  // namespace
}  // namespace kw::testing
