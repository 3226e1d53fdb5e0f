#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/http/HttpRequest.h"
#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeActivityPlane.h"
#include "tests/fakebackend/FakeChatJobs.h"
#include "tests/fakebackend/FakeChatTimeline.h"
#include "tests/fakebackend/FakeControlPlane.h"
#include "tests/fakebackend/FakeDeliveryPlane.h"
#include "tests/fakebackend/FakeDevicePlane.h"
#include "tests/fakebackend/FakeDomainPlane.h"
#include "tests/fakebackend/FakeMusicPlane.h"
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/fakebackend/FakeProfileImport.h"
#include "tests/fakebackend/FakeScenario.h"
#include "tests/fakebackend/FakeSessionRoutes.h"
#include "tests/fakebackend/FakeWebhookReceiver.h"

namespace kw::fake {

// One request as the fake backend saw it, with the rules it broke and how
// its answer went out.
struct FakeRequest {
  std::string method;
  std::string path;   // as sent, percent-encoding kept
  std::string route;  // below the base path
  std::string query;  // as sent, without "?"
  HttpHeaders headers;
  std::string body;
  std::vector<std::string> violations;
  int status = 0;            // of the answer; 0 when none was sent
  std::size_t bodySize = 0;  // bytes the answer's body was meant to have
  std::size_t bytesSent = 0;
  bool complete = false;  // the whole answer went out
  bool ended = false;     // the answer is over, complete or not

  const std::string* header(std::string_view name) const { return findHeader(headers, name); }
  // The query's items, names and values percent-decoded, in order.
  std::vector<std::pair<std::string, std::string>> queryItems() const;
  // The value of the first item named `name`, decoded.
  std::optional<std::string> queryItem(std::string_view name) const;
  JSONValue json() const;
  // The query's items by name, percent-decoded (the first of a repeated name).
  std::map<std::string, std::string> queryMap() const;
};

// A loopback backend for tests and end-to-end runs: it serves a scenario's
// routes, checks what the client must send (standard headers, bearer,
// request id, "generation" first in domain reads and absent in writes),
// logs every request, and injects the faults a scripted answer asks for.
// Its server runs on threads of its own; "/_fake/" routes script it and
// read its log over HTTP.
class FakeBackend {
 public:
  struct Options {
    bool https = false;  // with a certificate made at start
    int port = 0;        // 0: any free port
    // The wall clock in milliseconds since 1970 that day and time
    // templates are expanded against (empty: the machine's). When set, the
    // delivery plane's clock follows it too.
    std::function<std::int64_t()> wallClock = nullptr;
  };

  FakeBackend(const FakeScenario& scenario, Options options);
  explicit FakeBackend(const FakeScenario& scenario) : FakeBackend(scenario, Options{}) {}
  FakeBackend() : FakeBackend(FakeScenario(), Options{}) {}
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  int port() const noexcept { return port_; }
  // "http://127.0.0.1:<port>"
  std::string origin() const;
  // The origin with the scenario's base path: the endpoint of a binding.
  std::string endpoint() const;
  // The invitation text for the first pairing challenge no request has
  // used yet, naming endpoint(); none when every challenge is used.
  std::optional<std::string> invitation() const;
  // The certificate to trust (HTTPS only), written as a PEM file.
  void writeCertificate(const std::filesystem::path& path) const;

  void script(const std::string& route, FakeAnswer answer);
  void setDefault(const std::string& route, FakeAnswer answer);
  // Forgets the route's default answer: the scenario answers it again.
  void clearDefault(const std::string& route);
  // The answer of the nth request from now (1: the next) is lost after the
  // request took effect: it breaks off after its head.
  void dropAnswerOfRequest(std::size_t n);
  // Reads or changes the control plane and the account under the server's
  // lock.
  void withControl(const std::function<void(FakeControlPlane&, FakeAccount&)>& change);
  // Reads or changes the domain documents under the server's lock.
  void withDomain(const std::function<void(FakeDomainPlane&)>& change);
  // Reads or changes the activity state under the server's lock.
  void withActivity(const std::function<void(FakeActivityPlane&)>& change);
  // Reads or changes the profile imports under the server's lock.
  void withImports(const std::function<void(FakeProfileImport&)>& change);
  // Reads or changes the onboarding conversation under the server's lock.
  void withOnboarding(const std::function<void(FakeOnboarding&)>& change);
  // Reads or changes the webhook, consent, question and export state.
  void withSessionRoutes(const std::function<void(FakeSessionRoutes&)>& change);
  // Reads or changes the music state under the server's lock.
  void withMusic(const std::function<void(FakeMusicPlane&)>& change);
  // Reads or changes the touch, device-read and presence state.
  void withDevices(const std::function<void(FakeDevicePlane&)>& change);
  // Reads or changes the deliveries, offers, comments and feed.
  void withDeliveries(const std::function<void(FakeDeliveryPlane&)>& change);
  // Reads or changes the user's own webhook receiver ("/_fake/webhook-receiver").
  void withWebhookReceiver(const std::function<void(FakeWebhookReceiver&)>& change);

  void setAccount(FakeAccount account);
  // The chat jobs it keeps (scripted routes of the same path go first).
  FakeChatJobs& chatJobs();
  // The chat timeline it serves, which completed chat jobs add to.
  FakeChatTimeline& chatTimeline();
  FakeAccount account() const;

  std::vector<FakeRequest> requests() const;
  void clearRequests();
  // Blocks until `count` requests have arrived, or the answer of request
  // `index` has ended; false when `limit` passes first.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  bool waitForAnswerEnd(std::size_t index, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  // Lets one held answer go, now or as soon as one is waiting.
  void release();

  // Stops serving; scripted delays end at once.
  void stop();

 private:
  struct Server;
  std::unique_ptr<Server> server_;
  int port_ = 0;
  bool https_ = false;
  std::string certificatePEM_;
};

}  // namespace kw::fake
