#include <gtest/gtest.h>

#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/backend/transport/BackendClientFixture.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using fake::FakeAnswer;
using std::chrono::seconds;
using testing::BackendClientTest;
using testing::Expected;
using testing::expectOutcome;
using testing::runToEnd;

class BackendHandshake : public BackendClientTest {
 protected:
  Task<BackendSessionIdentity> bootstrap(std::optional<BackendBinding> expected, std::string withToken = "") {
    return BackendClient::bootstrap(backend.endpoint(), withToken.empty() ? token() : withToken, std::move(expected),
                                    configuration, "en", nullptr);
  }
};

TEST_F(BackendHandshake, BootstrapReturnsTheIdentityOfAMatchingBinding) {
  BackendSessionIdentity identity = runToEnd(executor, bootstrap(binding()));
  EXPECT_EQ(identity.binding(backend.endpoint()), binding());
  EXPECT_EQ(identity.timeZone, "Europe/Berlin");

  fake::FakeRequest seen = backend.requests().at(0);
  EXPECT_EQ(seen.path, "/v1/session");
  EXPECT_EQ(seen.query, "");  // no generation item in the handshake
  expectNoViolations();

  BackendBinding otherGeneration = binding();
  otherGeneration.generation = "gen_0";
  expectOutcome(executor, bootstrap(otherGeneration), {"binding_mismatch"});
}

TEST_F(BackendHandshake, RefusesBeforeAnyRequest) {
  BackendBinding elsewhere = binding("https://elsewhere.example");
  expectOutcome(executor, bootstrap(elsewhere), {"binding_mismatch"});
  expectOutcome(executor, bootstrap(std::nullopt, token() + "\n"), {"invalid_session"});
  expectOutcome(executor, BackendClient::connectSession(backend.endpoint(), token() + "\n", {}, "en", nullptr),
                {"invalid_session"});
  expectOutcome(executor, BackendClient::connectSession("http://example.com", token(), {}, "en", nullptr),
                {"invalid_binding"});
  expectOutcome(executor, BackendClient::connectSession(backend.endpoint(), token(), {}, "zh-yue-HK", nullptr),
                {"invalid_client_locale"});
  try {
    BackendClient::make(binding(), token() + "\n", nullptr, {}, "en", nullptr);
    ADD_FAILURE() << "a token with a line feed was accepted";
  } catch (const BackendFailure& failure) {
    EXPECT_EQ(failure.code(), "invalid_session");
  }
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(BackendHandshake, AnInactiveProfileIsNotABinding) {
  fake::FakeAccount account = backend.account();
  account.active = false;
  backend.setAccount(account);
  expectOutcome(executor, bootstrap(std::nullopt), {"profile_not_active"});
  ConnectionSession session =
      runToEnd(executor, BackendClient::connectSession(backend.endpoint(), token(), {}, "en", nullptr));
  ASSERT_FALSE(session.isActive());
  EXPECT_EQ(session.inactive()->profile.migrationId, "mig_1");
}

TEST_F(BackendHandshake, AnswersThatAreNotASessionAndRedirects) {
  backend.script("v1/session", FakeAnswer::withJSON(JSONValue::object({{"serverId", "srv"}})));
  backend.script("v1/session", FakeAnswer::withRaw("<html>"));
  FakeAnswer moved = FakeAnswer::withRaw("");
  moved.status = 302;
  moved.redirect = "https://elsewhere.example/v1/session";
  backend.script("v1/session", moved);
  backend.script("v1/session", FakeAnswer::error(401, "session_revoked"));
  expectOutcome(executor, bootstrap(std::nullopt), {"invalid_session_identity"});
  expectOutcome(executor, bootstrap(std::nullopt), {"invalid_session_identity"});
  expectOutcome(executor, bootstrap(std::nullopt), {"http_error", 302});
  expectOutcome(executor, bootstrap(std::nullopt), {"session_revoked", 401});
  EXPECT_EQ(backend.requests().size(), 4u);
}

TEST_F(BackendHandshake, AnUnacceptedTokenIsRefusedByTheBackend) {
  expectOutcome(executor, bootstrap(std::nullopt, "tok_unknown"), {"unauthorized", 401});
}

class BackendDiagnostics : public BackendClientTest {};

TEST_F(BackendDiagnostics, QueriesTheBackendsLogPage) {
  auto c = client();
  JSONValue page = runToEnd(executor, c->diagnosticLogs("all", ""));
  EXPECT_EQ(page.list("entries").size(), 1u);
  runToEnd(executor, c->diagnosticLogs("error", "3F2C1A9E-op_1"));
  auto seen = backend.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].query, "generation=" + backend.account().generation + "&level=all");
  EXPECT_EQ(seen[1].query, "generation=" + backend.account().generation + "&level=error&correlationId=3F2C1A9E-op_1");
  expectNoViolations();
}

TEST_F(BackendDiagnostics, RefusesABadQueryAndABadPage) {
  auto c = client();
  for (auto [level, correlation] : std::vector<std::pair<std::string, std::string>>{
           {"All", ""}, {"trace", ""}, {"warning", ""}, {"info", "a.b"}, {"info", std::string(129, 'a')}}) {
    expectOutcome(executor, c->diagnosticLogs(level, correlation), {"invalid_diagnostic_query"});
  }
  EXPECT_TRUE(backend.requests().empty());

  backend.script("v1/diagnostics/logs", FakeAnswer::withJSON(JSONValue::object({{"entries", JSONValue::array({})}})));
  backend.script("v1/diagnostics/logs", FakeAnswer::withRaw("not json"));
  EXPECT_THROW(runToEnd(executor, c->diagnosticLogs("all", "")), NativeError);
  EXPECT_THROW(runToEnd(executor, c->diagnosticLogs("all", "")), JSONError);
}

class BackendClientLifetime : public BackendClientTest {};

// A call holds its client; releasing the client ends what others still
// run on its session.
TEST_F(BackendClientLifetime, ReleasingTheClientEndsTheTransfersOnItsSession) {
  FakeAnswer slow = FakeAnswer::domain(JSONValue::object({}));
  slow.delayHead = seconds(2);
  backend.script("v1/settings", slow);
  auto held = client();
  auto call = spawn(executor, held->application("v1/settings", {}, std::nullopt));
  executor.runUntilIdle();
  held.reset();  // the call keeps the client alive and finishes
  expectOutcome(executor, call, Expected::ok());

  FakeAnswer silent = FakeAnswer::domain(JSONValue::object({}));
  silent.delayHead = seconds(10);
  backend.script("v1/settings", silent);
  auto released = client();
  HttpRequest request = BackendClient::standardRequest(
      "GET", backend.endpoint() + "v1/settings?generation=" + backend.account().generation, token(), "en");
  auto orphan = spawn(
      executor, BackendClient::response(request, released->session(), false, BackendClient::defaultAnswerCap, nullptr));
  executor.runUntilIdle();
  ASSERT_TRUE(backend.waitForRequests(2));
  released.reset();
  expectOutcome(executor, orphan, {"backend_unreachable"});
}

class BackendOverTLS : public BackendClientTest {
 protected:
  BackendOverTLS() : BackendClientTest(fake::FakeBackend::Options{.https = true}) {
    backend.writeCertificate(folder / "ca.pem");
  }
  testing::TemporaryFolder folder;
};

TEST_F(BackendOverTLS, AnUntrustedCertificateFails) {
  HttpConfiguration trusting;
  trusting.extraTrustedCertificates = (folder / "ca.pem").string();
  ConnectionSession session =
      runToEnd(executor, BackendClient::connectSession(backend.endpoint(), token(), trusting, "en", nullptr));
  EXPECT_TRUE(session.isActive());
  expectOutcome(executor, BackendClient::connectSession(backend.endpoint(), token(), {}, "en", nullptr),
                {"backend_unreachable"});
}

}  // namespace
}  // namespace kw
