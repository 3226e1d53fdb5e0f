#include <gtest/gtest.h>

#include "tests/backend/transport/BackendClientFixture.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/support/http/ConnectProxy.h"

namespace kw {
namespace {

using fake::FakeAnswer;
using std::chrono::seconds;
using testing::BackendClientTest;
using testing::Expected;
using testing::expectOutcome;

constexpr std::size_t kMiB = 1 << 20;

FakeAnswer withStatus(FakeAnswer answer, int status) {
  answer.status = status;
  return answer;
}

FakeAnswer redirectTo(std::string location) {
  FakeAnswer answer = FakeAnswer::withRaw("");
  answer.status = 302;
  answer.redirect = std::move(location);
  return answer;
}

FakeAnswer silentHead() {
  FakeAnswer answer = FakeAnswer::domain(JSONValue::object({}));
  answer.delayHead = seconds(10);
  return answer;
}

FakeAnswer cutShort() {
  FakeAnswer answer = FakeAnswer::withRaw(R"({"generation":)");
  answer.declaredBytes = 4096;
  return answer;
}

class BackendClientFailures : public BackendClientTest {};

// Every way a domain call can end, for a read and for a write: the code,
// the status and whether the outcome is unknown.
TEST_F(BackendClientFailures, MapsEveryEndingOfADomainCall) {
  enum class Where { fake, refused, impatient };
  struct Case {
    const char* name;
    std::string route;
    std::optional<FakeAnswer> answer;
    Expected read;
    Expected write;
    Where where = Where::fake;
  };
  const std::string review = "v1/activity/review";
  const std::string rows = "v1/profile/export/rows";
  const Case cases[] = {
      {"2xx", review, FakeAnswer::domain(JSONValue::object({{"ok", true}})), Expected::ok(), Expected::ok()},
      {"empty 2xx",
       review,
       FakeAnswer::withRaw(""),
       {"invalid_domain_response"},
       {"invalid_domain_response", {}, true}},
      {"not JSON",
       review,
       FakeAnswer::withRaw("<html>"),
       {"invalid_domain_response"},
       {"invalid_domain_response", {}, true}},
      {"array",
       review,
       FakeAnswer::withJSON(JSONValue::array({1})),
       {"invalid_domain_response"},
       {"invalid_domain_response", {}, true}},
      {"wrong generation",
       review,
       [] {
         auto a = FakeAnswer::domain(JSONValue::object({}));
         a.generation = FakeAnswer::Generation::wrong;
         return a;
       }(),
       {"invalid_domain_response"},
       {"invalid_domain_response", {}, true}},
      {"missing generation",
       review,
       FakeAnswer::withJSON(JSONValue::object({{"ok", 1}})),
       {"invalid_domain_response"},
       {"invalid_domain_response", {}, true}},
      {"exempt route, array", "v1/character/feed", FakeAnswer::withJSON(JSONValue::array({1})), Expected::ok(),
       Expected::ok()},
      {"exempt route, other generation", "v1/memory/clear",
       FakeAnswer::withJSON(JSONValue::object({{"generation", "gen_0"}})), Expected::ok(), Expected::ok()},
      {"302", review, redirectTo("https://elsewhere.example/"), {"http_error", 302}, {"http_error", 302, true}},
      {"304 without an entry", review, FakeAnswer::withRaw("", 304), {"http_error", 304}, {"http_error", 304, true}},
      {"400 envelope",
       review,
       FakeAnswer::error(400, "invalid_period"),
       {"invalid_period", 400},
       {"invalid_period", 400}},
      {"reason the code may not carry",
       review,
       FakeAnswer::error(400, "invalid_period", "because"),
       {"http_error", 400},
       {"http_error", 400}},
      {"409", review, FakeAnswer::error(409, "claim_lost"), {"claim_lost", 409}, {"claim_lost", 409}},
      {"503", review, FakeAnswer::error(503, "maintenance"), {"maintenance", 503}, {"maintenance", 503, true}},
      {"error page that is not an envelope",
       review,
       FakeAnswer::withRaw("oops", 500),
       {"http_error", 500},
       {"http_error", 500, true}},
      {"refused", review, std::nullopt, {"backend_unreachable"}, {"backend_unreachable", {}, true}, Where::refused},
      {"no head in time",
       review,
       silentHead(),
       {"backend_unreachable"},
       {"backend_unreachable", {}, true},
       Where::impatient},
      {"closed unanswered",
       review,
       FakeAnswer::of(FakeAnswer::Fault::closeUnanswered),
       {"backend_unreachable"},
       {"backend_unreachable", {}, true}},
      {"truncated", review, cutShort(), {"response_interrupted"}, {"response_interrupted", {}, true}},
      {"not HTTP",
       review,
       FakeAnswer::of(FakeAnswer::Fault::notHTTP),
       {"invalid_response"},
       {"invalid_response", {}, true}},
      {"cap on a 1 MiB route", review, FakeAnswer::padded(kMiB), Expected::ok(), Expected::ok()},
      {"cap + 1 on a 1 MiB route",
       review,
       FakeAnswer::padded(kMiB + 1),
       {"response_too_large"},
       {"response_too_large", {}, true}},
      {"2 MiB on a 3 MiB route", rows, FakeAnswer::padded(2 * kMiB), Expected::ok(), Expected::ok()},
      {"cap on a 3 MiB route", rows, FakeAnswer::padded(3 * kMiB), Expected::ok(), Expected::ok()},
      {"cap + 1 on a 3 MiB route",
       rows,
       FakeAnswer::padded(3 * kMiB + 1),
       {"response_too_large"},
       {"response_too_large", {}, true}},
      {"error answer over the cap",
       review,
       withStatus(FakeAnswer::padded(kMiB + 1), 400),
       {"response_too_large"},
       {"response_too_large", {}, true}},
  };

  auto plain = client();
  auto impatient = client(this->impatient());
  auto refused = client({}, nullptr, "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& target = c.where == Where::refused ? refused : c.where == Where::impatient ? impatient : plain;
    for (bool write : {false, true}) {
      SCOPED_TRACE(write ? "write" : "read");
      if (c.answer) backend.script(c.route, *c.answer);
      std::optional<JSONValue> body;
      if (write) body = JSONValue::object({{"value", 1}});
      expectOutcome(executor, target->application(c.route, {}, body), write ? c.write : c.read);
    }
  }
  expectNoViolations();
}

// An answer far over the cap is not read to its end: the transfer stops
// soon after the byte past the cap, and the server sees its answer cut.
TEST_F(BackendClientFailures, StopsReadingAtTheCap) {
  backend.script("v1/activity/review", FakeAnswer::padded(24 * kMiB));
  expectOutcome(executor, client()->application("v1/activity/review", {}, std::nullopt), {"response_too_large"});
  ASSERT_TRUE(backend.waitForAnswerEnd(0));
  fake::FakeRequest seen = backend.requests()[0];
  EXPECT_FALSE(seen.complete);
  EXPECT_GT(seen.bytesSent, kMiB);
  EXPECT_LT(seen.bytesSent, seen.bodySize);
}

// Cancelling the calling task: before sending it is the cancellation
// itself; waiting for the head, "cancelled_locally"; while the body
// streams, "response_interrupted". The outcome is unknown for a write.
TEST_F(BackendClientFailures, CancellingTheCallingTask) {
  auto plain = client();
  const std::string route = "v1/activity/review";
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    std::optional<JSONValue> body;
    if (write) body = JSONValue::object({{"value", 1}});

    backend.clearRequests();
    auto before = spawn(executor, plain->application(route, {}, body));
    before.cancel();
    ASSERT_TRUE(executor.runUntil([&] { return before.isDone(); }));
    EXPECT_THROW(before.get(), CancellationError);
    EXPECT_TRUE(backend.requests().empty());

    backend.script(route, silentHead());
    auto awaitingHead = spawn(executor, plain->application(route, {}, body));
    executor.runUntilIdle();
    ASSERT_TRUE(backend.waitForRequests(1));
    awaitingHead.cancel();
    expectOutcome(executor, awaitingHead, {"cancelled_locally", {}, write});

    FakeAnswer stalls = FakeAnswer::padded(4096);
    stalls.pauseAfter = 100;
    stalls.delayBody = seconds(10);
    backend.script(route, stalls);
    const auto heads = plain->session()->headsDelivered();
    auto streaming = spawn(executor, plain->application(route, {}, body));
    ASSERT_TRUE(executor.runUntil([&] { return plain->session()->headsDelivered() > heads; }));
    streaming.cancel();
    expectOutcome(executor, streaming, {"response_interrupted", {}, write});
  }
}

// A client whose backend is reached through an HTTPS proxy, named the way
// users name one, in "https_proxy". The fake's certificate also carries
// the host name used here, which only the proxy resolves.
class BackendClientThroughAProxy : public BackendClientTest {
 protected:
  BackendClientThroughAProxy() : BackendClientTest(fake::FakeBackend::Options{.https = true}) {
    backend.writeCertificate(folder / "fake-ca.pem");
    trusting.extraTrustedCertificates = (folder / "fake-ca.pem").string();
  }
  std::string origin() const { return "backend.kelwick.test:" + std::to_string(backend.port()); }

  testing::TemporaryFolder folder;
  HttpConfiguration trusting;
  testing::ConnectProxy proxy;
  testing::ScopedEnvironment environment{"https_proxy", proxy.url()};
};

// The status of the server's answer decides, as it does without a proxy;
// the proxy's answer to CONNECT is no answer of the server. A tunnel that
// is refused or breaks leaves a write's outcome unknown.
TEST_F(BackendClientThroughAProxy, MapsTheServersAnswerAndABrokenTunnel) {
  using Mode = testing::ConnectProxy::Mode;
  FakeAnswer stalls = FakeAnswer::padded(4096);
  stalls.pauseAfter = 100;
  stalls.delayBody = seconds(10);
  struct Case {
    const char* name;
    std::optional<FakeAnswer> answer;  // none: the request never reaches the server
    Expected read;
    Expected write;
    Mode mode = Mode::relay;
    bool cutAfterHead = false;
  } cases[] = {
      {"200", FakeAnswer::domain(JSONValue::object({{"ok", true}})), Expected::ok(), Expected::ok()},
      {"401", FakeAnswer::withRaw("", 401), {"http_error", 401}, {"http_error", 401}},
      {"500", FakeAnswer::withRaw("oops", 500), {"http_error", 500}, {"http_error", 500, true}},
      {"tunnel refused", std::nullopt, {"backend_unreachable"}, {"backend_unreachable", {}, true}, Mode::refuse},
      {"tunnel closed once open",
       std::nullopt,
       {"backend_unreachable"},
       {"backend_unreachable", {}, true},
       Mode::closeAfterConnect},
      {"tunnel cut mid-answer",
       stalls,
       {"response_interrupted"},
       {"response_interrupted", {}, true},
       Mode::relay,
       true},
  };
  const std::string route = "v1/activity/review";
  std::size_t tunnels = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proxy.setMode(c.mode);
    for (bool write : {false, true}) {
      SCOPED_TRACE(write ? "write" : "read");
      auto proxied = client(trusting, nullptr, "https://" + origin() + "/");  // a tunnel of its own
      ++tunnels;
      if (c.answer) backend.script(route, *c.answer);
      std::optional<JSONValue> body;
      if (write) body = JSONValue::object({{"value", 1}});
      auto call = spawn(executor, proxied->application(route, {}, body));
      if (c.cutAfterHead) {
        ASSERT_TRUE(executor.runUntil([&] { return proxied->session()->headsDelivered() > 0; }));
        proxy.cutTunnels();
      }
      expectOutcome(executor, call, write ? c.write : c.read);
    }
  }
  expectNoViolations();
  const auto targets = proxy.targets();
  EXPECT_EQ(targets.size(), tunnels);
  for (const std::string& target : targets) EXPECT_EQ(target, origin());
}

}  // namespace
}  // namespace kw
