#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/http/HttpSession.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/support/http/ConnectProxy.h"

namespace kw {
namespace {

using fake::FakeAnswer;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::failureOf;
using testing::runToEnd;

constexpr std::size_t kCap = 1 << 20;

class HttpSessionTest : public testing::FakeBackendTest {
 protected:
  std::shared_ptr<HttpSession> session(HttpConfiguration with = {}) {
    return HttpSession::make(std::move(with), seconds(12), seconds(15));
  }
  HttpRequest get(const std::string& route) {
    HttpRequest request;
    request.url = backend.endpoint() + route;
    return request;
  }
};

TEST_F(HttpSessionTest, DeliversARedirectAsTheAnswerAndKeepsNoCookies) {
  FakeAnswer redirect = FakeAnswer::withRaw("moved", 302);
  redirect.redirect = backend.endpoint() + "elsewhere";
  redirect.headers = {{"Set-Cookie", "session=abc; Path=/"}};
  backend.script("start", redirect);
  auto http = session();

  HttpResponse answer = runToEnd(executor, fetch(http, get("start"), kCap));
  EXPECT_EQ(answer.head.status, 302);
  ASSERT_TRUE(findHeader(answer.head.headers, "location"));
  EXPECT_EQ(*findHeader(answer.head.headers, "Location"), backend.endpoint() + "elsewhere");
  EXPECT_EQ(answer.body, "moved");

  runToEnd(executor, fetch(http, get("again"), kCap));
  auto seen = backend.requests();
  ASSERT_EQ(seen.size(), 2u);  // the redirect was not followed
  EXPECT_EQ(seen[1].path, "/again");
  EXPECT_FALSE(seen[1].header("Cookie"));
}

// The cap applies to the body as decoded, byte by byte as it arrives: a
// compressed answer that is small on the wire is still too large.
TEST_F(HttpSessionTest, TheCapCountsDecodedBytes) {
  struct Case {
    std::size_t bytes;
    bool compress;
    bool accepted;
  } cases[] = {{kCap, false, true}, {kCap + 1, false, false}, {kCap, true, true}, {kCap + 1, true, false}};
  auto http = session();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.compress ? " compressed" : ""));
    FakeAnswer answer = FakeAnswer::padded(c.bytes);
    answer.compress = c.compress;
    backend.script("big", answer);
    if (c.accepted) {
      EXPECT_EQ(runToEnd(executor, fetch(http, get("big"), kCap)).body.size(), c.bytes);
    } else {
      auto error = failureOf<HttpError>(executor, fetch(http, get("big"), kCap));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->kind(), HttpError::Kind::tooLarge);
    }
  }
  auto seen = backend.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NE(seen[3].header("Accept-Encoding"), nullptr);
}

TEST_F(HttpSessionTest, TellsHowATransferEndedWithoutAWholeAnswer) {
  FakeAnswer cutShort = FakeAnswer::withRaw("{\"partial\":");
  cutShort.declaredBytes = 4096;
  FakeAnswer silentHead = FakeAnswer::withRaw("late");
  silentHead.delayHead = seconds(10);
  FakeAnswer silentBody = FakeAnswer::padded(4096);
  silentBody.delayBody = seconds(10);

  struct Case {
    const char* name;
    std::optional<FakeAnswer> answer;  // none: a port nobody listens on
    HttpError::Kind kind;
    int curlCode;  // 0: any
    enum Limit { none, idle, total } limit = none;
  } cases[] = {
      {"refused", std::nullopt, HttpError::Kind::noAnswer, 7},
      {"closed unanswered", FakeAnswer::of(FakeAnswer::Fault::closeUnanswered), HttpError::Kind::noAnswer, 52},
      {"not HTTP", FakeAnswer::of(FakeAnswer::Fault::notHTTP), HttpError::Kind::notHTTP, 0},
      {"declared length cut short", cutShort, HttpError::Kind::interrupted, 18},
      {"no head within the idle limit", silentHead, HttpError::Kind::noAnswer, 28, Case::idle},
      {"silence in the body", silentBody, HttpError::Kind::interrupted, 28, Case::idle},
      {"no head within the total limit", silentHead, HttpError::Kind::noAnswer, 28, Case::total},
  };
  HttpConfiguration shortTotal;
  shortTotal.totalTimeoutLimit = std::chrono::milliseconds(300);
  auto patient = session();
  auto quickIdle = session(impatient());
  auto quickTotal = session(shortTotal);
  for (const Case& c : cases) {
    auto& http = c.limit == Case::idle ? quickIdle : c.limit == Case::total ? quickTotal : patient;
    SCOPED_TRACE(c.name);
    HttpRequest request = get("fault");
    if (c.answer) {
      backend.script("fault", *c.answer);
    } else {
      request.url = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/fault";
    }
    auto error = failureOf<HttpError>(executor, fetch(http, request, kCap));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), c.kind) << error->what();
    if (c.curlCode) {
      EXPECT_EQ(error->curlCode(), c.curlCode) << error->what();
    }
  }

  HttpRequest ftp;
  ftp.url = "ftp://127.0.0.1/file";
  auto refused = failureOf<HttpError>(executor, fetch(patient, ftp, kCap));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind(), HttpError::Kind::noAnswer);
}

TEST_F(HttpSessionTest, CancellingTheAwaitingTaskCancelsTheTransferLater) {
  FakeAnswer slow = FakeAnswer::withRaw("late");
  slow.delayHead = seconds(10);
  backend.script("slow", slow);
  auto handle = spawn(executor, fetch(session(), get("slow"), kCap));
  executor.runUntilIdle();
  ASSERT_TRUE(backend.waitForRequests(1));

  handle.cancel();
  EXPECT_FALSE(handle.isDone());  // the task resumes on its executor, never inside cancel()
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  EXPECT_THROW(handle.get(), CancellationError);
}

TEST_F(HttpSessionTest, InvalidationEndsRunningTransfersAndRefusesNewOnes) {
  FakeAnswer slow = FakeAnswer::withRaw("late");
  slow.delayHead = seconds(10);
  backend.script("slow", slow);
  auto http = session();
  auto handle = spawn(executor, fetch(http, get("slow"), kCap));
  executor.runUntilIdle();
  ASSERT_TRUE(backend.waitForRequests(1));

  http->invalidateAndCancel();
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  try {
    handle.get();
    ADD_FAILURE() << "the transfer survived its session";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::noAnswer);
  }

  auto late = failureOf<HttpError>(executor, fetch(http, get("ok"), kCap));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->kind(), HttpError::Kind::noAnswer);
  EXPECT_EQ(backend.requests().size(), 1u);  // nothing was sent
}

class HttpsSessionTest : public testing::FakeBackendTest {
 protected:
  HttpsSessionTest() : FakeBackendTest(fake::FakeBackend::Options{.https = true}) {
    backend.writeCertificate(folder / "fake-ca.pem");
  }
  testing::TemporaryFolder folder;
};

TEST_F(HttpsSessionTest, TrustsTheServerOnlyThroughTheConfiguredCertificates) {
  backend.script("hello", FakeAnswer::withRaw("hi"));
  HttpRequest request;
  request.url = backend.endpoint() + "hello";

  HttpConfiguration trusting;
  trusting.extraTrustedCertificates = (folder / "fake-ca.pem").string();
  auto trusted = HttpSession::make(trusting, seconds(12), seconds(15));
  EXPECT_EQ(runToEnd(executor, fetch(trusted, request, kCap)).body, "hi");

  auto plain = HttpSession::make({}, seconds(12), seconds(15));
  auto error = failureOf<HttpError>(executor, fetch(plain, request, kCap));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), HttpError::Kind::noAnswer);
  EXPECT_EQ(error->curlCode(), 60) << error->what();  // the peer's certificate was not verified
}

// The fake's certificate names this host besides the loopback addresses,
// which are never reached through a proxy.
constexpr const char* kProxiedHost = "backend.kelwick.test";

// HTTPS through a proxy given as users give one, in "https_proxy".
class HttpsThroughAProxy : public HttpsSessionTest {
 protected:
  HttpRequest at(const std::string& host, const std::string& route) const {
    HttpRequest request;
    request.url = "https://" + host + ":" + std::to_string(backend.port()) + "/" + route;
    return request;
  }
  std::shared_ptr<HttpSession> trusting() const {
    HttpConfiguration trusted;
    trusted.extraTrustedCertificates = (folder / "fake-ca.pem").string();
    return HttpSession::make(trusted, seconds(12), seconds(15));
  }
  std::string tunnelTarget(const std::string& host) const { return host + ":" + std::to_string(backend.port()); }

  testing::ConnectProxy proxy;
  testing::ScopedEnvironment environment{"https_proxy", proxy.url()};
};

// The proxy's "200 Connection established" opens the tunnel; the answer is
// the head that comes through it. A proxy that refuses or drops the tunnel
// gives no answer at all, never one with the proxy's status.
TEST_F(HttpsThroughAProxy, ReadsTheServersAnswerNotTheProxys) {
  using Mode = testing::ConnectProxy::Mode;
  struct Case {
    const char* name;
    int status;  // 0: no answer
    Mode mode = Mode::relay;
  } cases[] = {{"200", 200},
               {"401", 401},
               {"500", 500},
               {"tunnel refused", 0, Mode::refuse},
               {"tunnel closed once open", 0, Mode::closeAfterConnect}};
  std::size_t served = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proxy.setMode(c.mode);
    auto http = trusting();  // a tunnel of its own
    FakeAnswer answer = FakeAnswer::withRaw("from the server", c.status);
    answer.headers = {{"X-Served-By", "fake"}};
    if (c.status) backend.script("hello", answer);
    HttpRequest request = at(kProxiedHost, "hello");
    request.method = "POST";
    request.body = "{}";
    if (c.status) {
      HttpResponse response = runToEnd(executor, fetch(http, request, kCap));
      EXPECT_EQ(response.head.status, c.status);
      const std::string* servedBy = findHeader(response.head.headers, "X-Served-By");
      EXPECT_TRUE(servedBy && *servedBy == "fake");
      EXPECT_EQ(response.body, "from the server");
      ++served;
    } else {
      auto error = failureOf<HttpError>(executor, fetch(http, request, kCap));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->kind(), HttpError::Kind::noAnswer) << error->what();
    }
  }
  EXPECT_EQ(backend.requests().size(), served);
  const auto targets = proxy.targets();
  EXPECT_EQ(targets.size(), std::size(cases));
  for (const std::string& target : targets) EXPECT_EQ(target, tunnelTarget(kProxiedHost));
}

// A certificate the session trusts, for a name other than the one asked
// for, is refused before anything is sent. The proxy takes any name to the
// server, which stands in for a host that answers under a wrong name.
TEST_F(HttpsThroughAProxy, RefusesATrustedCertificateForAnotherHostName) {
  backend.setDefault("hello", FakeAnswer::withRaw("hi"));
  auto http = trusting();
  EXPECT_EQ(runToEnd(executor, fetch(http, at(kProxiedHost, "hello"), kCap)).body, "hi");

  auto error = failureOf<HttpError>(executor, fetch(http, at("elsewhere.kelwick.test", "hello"), kCap));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), HttpError::Kind::noAnswer);
  EXPECT_EQ(error->curlCode(), 60) << error->what();  // the peer's certificate was not verified
  EXPECT_EQ(backend.requests().size(), 1u);
  EXPECT_EQ(proxy.targets().back(), tunnelTarget("elsewhere.kelwick.test"));
}

// A proxy named by the environment is never used for loopback addresses.
TEST(HttpSessionProxy, LoopbackIsReachedDirectly) {
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);  // before the I/O thread reads it
  fake::FakeBackend backend;
  backend.script("direct", FakeAnswer::withRaw("direct"));
  ManualExecutor executor;
  HttpRequest request;
  request.url = backend.endpoint() + "direct";
  auto http = HttpSession::make({}, seconds(12), seconds(15));
  EXPECT_EQ(runToEnd(executor, fetch(http, request, kCap)).body, "direct");
}

// Registered before the engine starts, so it runs after the engine's exit
// handler: a transfer started then fails at once, where a running engine
// would have found the port closed.
void startATransferAfterTheEngineStopped() {
  ManualExecutor executor;
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/";
  try {
    runToEnd(executor, fetch(HttpSession::make({}, seconds(12), seconds(15)), request, kCap));
  } catch (const HttpError& error) {
    if (error.curlCode() == 42) return;  // aborted, not refused by the closed port
    std::fprintf(stderr, "the late transfer reached libcurl: %s\n", error.what());
    std::_Exit(4);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "the late transfer: %s\n", error.what());
    std::_Exit(3);
  }
  std::_Exit(5);
}

[[noreturn]] void exitWithATLSTransferInFlight() {
  std::atexit(startATransferAfterTheEngineStopped);
  // A listener that takes the connection and never answers: the client's
  // TLS handshake waits for the server's hello.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::_Exit(2);
  }
  ManualExecutor executor;
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  auto task = spawn(executor, fetch(HttpSession::make({}, seconds(12), seconds(15)), request, kCap));
  executor.runUntilIdle();
  const int connection = ::accept(listener, nullptr, nullptr);
  char hello = 0;
  if (connection < 0 || ::recv(connection, &hello, 1, 0) != 1) std::_Exit(2);
  std::exit(0);  // with the handshake in flight and its task suspended
}

// At exit the I/O thread lets go of a transfer still in its TLS handshake
// and ends before OpenSSL cleans up after itself; a transfer started later
// fails at once instead of waiting for a thread that is gone.
TEST(HttpEngineAtExit, EndsTheIOThreadAndFailsLaterTransfersAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitWithATLSTransferInFlight(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kw
