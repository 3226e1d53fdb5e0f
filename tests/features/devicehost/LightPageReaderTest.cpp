// The light page reader against loopback servers. Pages are named
// "pages.test" (and "backend.kelwick.test" for the HTTPS fake), which only
// the fake resolver knows: a request that reached them at all connected
// where the reader pinned it, without a lookup of its own. A test policy
// admits exactly the ports of the servers a test allows; the real policy
// refuses them all.

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "features/devicehost/NativeLightPageReader.h"
#include "platform/fake/FakeHostResolver.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "support/http/HttpError.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/features/devicehost/AdmittedPorts.h"
#include "tests/features/devicehost/PageServer.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using testing::PageServer;
using namespace std::chrono_literals;

constexpr const char* kPages = "pages.test";

class LightPageReader : public ::testing::Test {
 protected:
  LightPageReader() { resolver.set(kPages, {platform::IPAddress::v4(127, 0, 0, 1)}); }

  // Admits `admitted` ports on whatever the resolver gives (a literal as
  // itself), refusing every other port.
  NativeLightPageReader::Options admitting(std::set<int> admitted) {
    NativeLightPageReader::Options options;
    options.vet = [this, admitted](const std::string& host, int port) {
      return testing::admittedPorts(resolver, admitted, host, port);
    };
    return options;
  }
  NativeLightPageReader::Options admittingServer() { return admitting({server.port()}); }

  JSONValue read(const std::string& url, NativeLightPageReader::Options options) {
    auto handle = spawn(executor, NativeLightPageReader::read(url, std::move(options)));
    executor.runUntil([&] { return handle.isDone(); }, 60s);
    if (!handle.isDone()) throw std::runtime_error("the read did not end");
    return handle.get();
  }
  // The bare word the read failed with, "http error" for a transport
  // failure, or "" when it succeeded.
  std::string failure(const std::string& url, NativeLightPageReader::Options options) {
    try {
      read(url, std::move(options));
    } catch (const NativeError& error) {
      return error.message();
    } catch (const HttpError&) {
      return "http error";
    }
    return "";
  }

  ManualExecutor executor;
  platform::FakeHostResolver resolver;
  PageServer server;
};

TEST_F(LightPageReader, ReadsAPageAndFollowsRedirectsThatThePolicyAdmits) {
  PageServer second;
  server.page("/only", "<html><body>héllo</body></html>");
  server.serve("/moved", "HTTP/1.1 302 Found\r\nLocation: /only\r\nSet-Cookie: id=1\r\nContent-Length: 0\r\n\r\n");
  server.serve("/away", "HTTP/1.1 301 Moved\r\nLocation: " + second.url("/there", kPages) +
                            "\r\nContent-Length: 0\r\n\r\n");
  second.page("/there", "<p>second</p>");

  const JSONValue page = read(server.url("/only", kPages), admittingServer());
  EXPECT_EQ(page, JSONValue::object({{"html", "<html><body>héllo</body></html>"},
                                     {"finalUrl", server.url("/only", kPages)}}));
  EXPECT_EQ(read(server.url("/moved", kPages), admittingServer()).text("finalUrl", ""), server.url("/only", kPages));
  const JSONValue across = read(server.url("/away", kPages), admitting({server.port(), second.port()}));
  EXPECT_EQ(across.text("finalUrl", ""), second.url("/there", kPages));
  EXPECT_EQ(across.text("html", ""), "<p>second</p>");

  // Each hop's name was looked up once, by the policy; no cookie went back.
  EXPECT_EQ(resolver.asked().size(), 5u);
  for (const std::string& head : server.requests()) {
    EXPECT_EQ(head.find("Cookie"), std::string::npos) << head;
    EXPECT_NE(head.find("Accept: text/html,application/xhtml+xml"), std::string::npos) << head;
  }
}

TEST_F(LightPageReader, Failures) {
  PageServer elsewhere;
  elsewhere.page("/secret", "<p>private</p>");
  server.serve("/to-ftp", "HTTP/1.1 302 Found\r\nLocation: ftp://pages.test/file\r\nContent-Length: 0\r\n\r\n");
  server.serve("/to-elsewhere", "HTTP/1.1 307 Temporary Redirect\r\nLocation: " +
                                    elsewhere.url("/secret", kPages) + "\r\nContent-Length: 0\r\n\r\n");
  server.serve("/to-nowhere", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n");
  server.serve("/announced", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 300000\r\n\r\n<p>",
               /*hold=*/true);
  server.serve("/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n<p>no</p>");
  server.serve("/at-limit", PageServer::chunked(std::string(262'144, 'a')));
  server.serve("/over-limit", PageServer::chunked(std::string(262'145, 'a')));
  server.page("/latin1", "caf\xe9");
  server.page("/empty", "");

  struct Case {
    std::string url;
    const char* failure;
  };
  const Case cases[] = {
      {server.url("/to-ftp", kPages), "device_read_failed"},
      {server.url("/to-elsewhere", kPages), "device_read_failed"},
      {server.url("/to-nowhere", kPages), "device_read_failed"},
      {server.url("/announced", kPages), "device_read_failed"},
      {server.url("/missing", kPages), "device_read_failed"},
      {server.url("/at-limit", kPages), ""},
      {server.url("/over-limit", kPages), "device_read_too_large"},
      {server.url("/latin1", kPages), "device_read_invalid_html"},
      {server.url("/empty", kPages), "device_read_invalid_html"},
      {"http://user:secret@pages.test:" + std::to_string(server.port()) + "/only", "invalid_device_read_url"},
      {"ftp://pages.test/only", "invalid_device_read_url"},
      {elsewhere.url("/secret", kPages), "invalid_device_read_url"},
      {server.url("/only", "unknown.test"), "http error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(failure(c.url, admittingServer()), c.failure);
  }
  EXPECT_TRUE(elsewhere.requests().empty()) << "a refused hop reached its server";
}

TEST_F(LightPageReader, ACancelledReadEndsWithACancellation) {
  // The head and a little of the body come, then nothing more.
  server.serve("/slow", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>partial", /*hold=*/true);
  auto handle = spawn(executor, NativeLightPageReader::read(server.url("/slow", kPages), admittingServer()));
  ASSERT_TRUE(executor.runUntil([&] { return server.requests().size() == 1; }, 20s));
  handle.cancel();
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }, 10s)) << "the read went on";
  EXPECT_THROW(handle.get(), CancellationError);
}

// The address policy as the program uses it: this machine's listeners are
// out of reach, whatever the address is called.
TEST_F(LightPageReader, TheRealPolicyRefusesLoopback) {
  server.page("/only", "<p>local</p>");
  NativeLightPageReader::Options options;
  options.vet = NativeLightPageReader::policy(resolver);
  for (const std::string& url : {server.url("/only"), server.url("/only", kPages), server.url("/only", "[::1]"),
                                 server.url("/only", "2130706433"), server.url("/only", "localhost")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(failure(url, options), "invalid_device_read_url");
  }
  EXPECT_EQ(failure(server.url("/only"), NativeLightPageReader::Options{}), "invalid_device_read_url")
      << "no policy admits nothing";
  EXPECT_TRUE(server.requests().empty());
}

// HTTPS, with the fake backend's own certificate trusted.
class LightPageReaderHttps : public LightPageReader {
 protected:
  LightPageReaderHttps() : backend(fake::FakeScenario(), fake::FakeBackend::Options{.https = true}) {
    backend.writeCertificate(folder / "fake-ca.pem");
    resolver.set("backend.kelwick.test", {platform::IPAddress::v4(127, 0, 0, 1)});
  }
  NativeLightPageReader::Options trusting() {
    NativeLightPageReader::Options options = admitting({backend.port()});
    options.http.extraTrustedCertificates = (folder / "fake-ca.pem").string();
    return options;
  }
  std::string at(const std::string& route) const {
    return "https://backend.kelwick.test:" + std::to_string(backend.port()) + "/" + route;
  }

  fake::FakeBackend backend;
  testing::TemporaryFolder folder;
};

TEST_F(LightPageReaderHttps, FollowsHttpsRedirectsButNeverToAnotherScheme) {
  backend.script("page", fake::FakeAnswer::withRaw("<p>secure</p>"));
  fake::FakeAnswer toPage = fake::FakeAnswer::withRaw("", 302);
  toPage.redirect = at("page");
  backend.script("to-page", toPage);
  fake::FakeAnswer toFtp = fake::FakeAnswer::withRaw("", 302);
  toFtp.redirect = "ftp://backend.kelwick.test/page";
  backend.script("to-ftp", toFtp);

  const JSONValue page = read(at("to-page"), trusting());
  EXPECT_EQ(page, JSONValue::object({{"html", "<p>secure</p>"}, {"finalUrl", at("page")}}));
  EXPECT_EQ(failure(at("to-ftp"), trusting()), "device_read_failed");
}

}  // namespace
}  // namespace kw
