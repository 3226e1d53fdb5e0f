#include "tests/fakebackend/FakeBackend.h"

#include <dirent.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <stdexcept>

#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeActivityPlane.h"
#include "tests/fakebackend/FakeCertificate.h"
#include "tests/fakebackend/FakeControlPlane.h"
#include "tests/fakebackend/FakeDeliveryPlane.h"
#include "tests/fakebackend/FakeMatterDays.h"
#include "tests/fakebackend/FakeReviews.h"
#include "tests/fakebackend/FakeRelationship.h"
#include "tests/fakebackend/FakeMusicPlane.h"
#include "tests/fakebackend/FakeRecordDetails.h"
#include "tests/fakebackend/FakeTemplates.h"
#include "tests/fakebackend/FakeUploadAnalysis.h"
#include "tests/fakebackend/FakeWebhookReceiver.h"

namespace kw::fake {

namespace {

constexpr std::string_view kAcceptedFeatures = "aside-intent,moods-v2,proactive-agent-wait,proactive-capability-offer";
constexpr std::size_t kChunk = 64 * 1024;

bool isUpperUUID(std::string_view text) {
  if (!isUUIDText(text)) return false;
  for (char c : text) {
    if (c >= 'a' && c <= 'f') return false;
  }
  return true;
}

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// The descriptor of this process's connection between the two ports: the
// HTTP library does not hand its sockets to handlers, and two faults need
// the raw connection.
int connectionSocket(int localPort, int remotePort) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return -1;
  int found = -1;
  while (dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
    if (portOf(local) == localPort && portOf(peer) == remotePort) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(fds);
  return found;
}

JSONValue headersJSON(const HttpHeaders& headers) {
  JSONValue::Array array;
  for (const auto& [name, value] : headers) {
    JSONValue::Array field;
    field.emplace_back(name);
    field.emplace_back(value);
    array.emplace_back(std::move(field));
  }
  return JSONValue(std::move(array));
}

}  // namespace

namespace {

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> FakeRequest::queryItems() const {
  std::vector<std::pair<std::string, std::string>> items;
  std::size_t start = 0;
  while (!query.empty() && start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string_view item(query.data() + start, end - start);
    std::size_t equals = item.find('=');
    items.emplace_back(percentDecoded(item.substr(0, equals)),
                       equals == std::string_view::npos ? std::string() : percentDecoded(item.substr(equals + 1)));
    start = end + 1;
  }
  return items;
}

std::map<std::string, std::string> FakeRequest::queryMap() const {
  std::map<std::string, std::string> items;
  for (auto& [name, value] : queryItems()) items.emplace(name, value);
  return items;
}

std::optional<std::string> FakeRequest::queryItem(std::string_view name) const {
  for (auto& [itemName, value] : queryItems()) {
    if (itemName == name) return value;
  }
  return std::nullopt;
}

JSONValue FakeRequest::json() const {
  JSONValue::Array broken;
  for (const std::string& violation : violations) broken.emplace_back(violation);
  return JSONValue::object({{"method", method},
                            {"path", path},
                            {"route", route},
                            {"query", query},
                            {"headers", headersJSON(headers)},
                            {"body", body},
                            {"violations", JSONValue(std::move(broken))},
                            {"status", status},
                            {"bodySize", JSONValue(static_cast<std::int64_t>(bodySize))},
                            {"bytesSent", JSONValue(static_cast<std::int64_t>(bytesSent))},
                            {"complete", complete},
                            {"ended", ended}});
}

struct FakeBackend::Server {
  FakeScenario scenario;
  FakeChatTimeline timeline;  // before the jobs, which add to it
  FakeChatJobs chatJobs;
  FakeControlPlane control;
  FakeDomainPlane domain;
  FakeMatterDays matterDays;
  FakeReviews reviews;
  FakeRelationship relationship;
  FakeRecordDetails records;
  FakeActivityPlane activity;
  FakeProfileImport imports;
  FakeOnboarding onboarding;
  FakeSessionRoutes sessionRoutes;
  FakeMusicPlane music;
  FakeDevicePlane devices;
  FakeDeliveryPlane deliveries;
  FakeWebhookReceiver webhookReceiver;
  std::size_t handled = 0;               // requests answered since the start
  std::set<std::size_t> droppedAnswers;  // numbers of requests whose answers are dropped
  std::unique_ptr<httplib::Server> http;
  std::thread listener;
  std::function<std::int64_t()> wallClock;  // empty: the machine's

  TemplateClock clockLocked() const {
    return {wallClock ? wallClock() : systemWallMillis(), scenario.account.timeZone};
  }

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::shared_ptr<FakeRequest>> log;  // entries live on with their answers after a clear
  bool stopping = false;
  std::size_t releases = 0;  // held answers that may go and have not yet

  // Waits for a release unless the server stops first; false when it stops.
  bool awaitRelease() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopping || releases > 0; });
    if (stopping) return false;
    --releases;
    return true;
  }

  // Waits `delay` unless the server stops first; false when it stops.
  bool pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, delay, [this] { return stopping; });
  }

  using Entry = std::shared_ptr<FakeRequest>;

  template <class F>
  void update(const Entry& entry, F change) {
    {
      std::lock_guard lock(mutex);
      change(*entry);
    }
    changed.notify_all();
  }

  std::string routeOf(const std::string& path) const {
    const std::string& base = scenario.basePath;
    std::string prefix = base.empty() || base.back() != '/' ? base + "/" : base;
    if (path.rfind(prefix, 0) == 0) return path.substr(prefix.size());
    return {};
  }

  static bool isBatchRoute(const std::string& route) {
    return route.size() >= 6 && route.compare(route.size() - 6, 6, "batch/") == 0;
  }

  // The rules every backend request must keep; what breaks them is logged.
  // The caller holds `mutex` (the account may change).
  void check(FakeRequest& request, bool& authorized) const {
    auto& broken = request.violations;
    const std::string& route = request.route;
    authorized = true;
    if (route.rfind("v1/", 0) != 0) return;
    const bool pairing = route.rfind("v1/pairing/", 0) == 0;
    // A joining device has no token yet: its two pairing posts are
    // authorised by the code and the claim secret in their bodies.
    const bool unauthenticated = route == "v1/pairing/requests" || route == "v1/pairing/complete";
    if (!unauthenticated) {
      const std::string* authorization = request.header("Authorization");
      bool known = false;
      for (const std::string& token : scenario.account.tokens) {
        if (authorization && *authorization == "Bearer " + token) known = true;
      }
      if (!known) {
        broken.push_back("bearer: missing or not an accepted token");
        authorized = false;
      }
    } else if (request.header("Authorization")) {
      broken.push_back("bearer: sent with a joining device's pairing post");
    }
    auto expect = [&](std::string_view name, std::string_view value) {
      const std::string* found = request.header(name);
      if (!found || *found != value) broken.push_back(std::string(name) + ": not \"" + std::string(value) + "\"");
    };
    expect("x-kelwick-data-protocol", "1");
    expect("x-kelwick-accept", kAcceptedFeatures);
    expect("Accept", "application/json");
    const std::string* language = request.header("Accept-Language");
    if (!language || language->empty()) broken.push_back("Accept-Language: missing");
    const std::string* requestId = request.header("X-Request-Id");
    if (!requestId || !isUpperUUID(*requestId)) broken.push_back("X-Request-Id: not an upper-case UUID");
    if (request.header("Cookie")) broken.push_back("Cookie: sent");
    if (std::optional<std::vector<std::string>> importRules = FakeProfileImport::violations(request)) {
      broken.insert(broken.end(), importRules->begin(), importRules->end());
    } else if (request.method == "POST") {
      expect("Content-Type", "application/json");
      if (!request.query.empty()) broken.push_back("query: sent with a write");
      if (!tryParseJSON(request.body)) broken.push_back("body: not JSON");
    } else if (request.method == "GET") {
      if (!request.body.empty()) broken.push_back("body: sent with a read");
      if (request.header("Content-Type")) broken.push_back("Content-Type: sent with a read");
      const bool controlRoute = route == "v1/session" || pairing || route.rfind("v1/devices", 0) == 0 ||
                                route.rfind("v1/profile/status", 0) == 0 || route.rfind("v1/profile/import", 0) == 0;
      // The chat job reads are no domain reads either: their path names the job.
      const bool chatJob = route.rfind("v1/chat/jobs/", 0) == 0;
      if (!controlRoute && !chatJob) {
        const std::string first = "generation=" + scenario.account.generation;
        const std::string& q = request.query;
        if (!(q.rfind(first, 0) == 0 && (q.size() == first.size() || q[first.size()] == '&'))) {
          broken.push_back("query: generation is not the first item");
        }
      }
    }
  }

  // The next answer of a route; the caller holds `mutex`.
  FakeAnswer answerForLocked(const FakeRequest& request, std::int64_t now) {
    const std::string& route = request.route;
    auto found = scenario.routes.find(route);
    if (found != scenario.routes.end()) {
      FakeRoute& scripted = found->second;
      if (!scripted.answers.empty()) {
        FakeAnswer answer = std::move(scripted.answers.front());
        scripted.answers.pop_front();
        return answer;
      }
      if (scripted.fallback) return *scripted.fallback;
    }
    if (std::optional<FakeAnswer> page = timeline.answer(request, scenario.account.generation)) return *page;
    // The real backend takes no chat turn while the user has not agreed
    // to share text with the model; the client turns this refusal into
    // the consent prompt.
    if (route == "v1/chat/jobs" && request.method == "POST" && chatJobs.requiresSharingConsent() &&
        !sessionRoutes.consentEnabled) {
      return FakeAnswer::error(403, "model_sharing_not_authorized");
    }
    if (std::optional<FakeAnswer> chat = chatJobs.answer(request, scenario.account.generation)) return *chat;
    if (std::optional<FakeAnswer> answer = imports.answer(request, scenario.account)) return *answer;
    if (std::optional<FakeAnswer> answer = onboarding.answer(request, scenario.account)) return *answer;
    if (std::optional<FakeAnswer> answer = sessionRoutes.answer(request, scenario.account)) return *answer;
    if (std::optional<FakeAnswer> answer = control.answer(request, scenario.account, now)) return *answer;
    if (std::optional<FakeAnswer> answer = matterDays.answer(request)) return *answer;
    if (std::optional<FakeAnswer> answer = relationship.answer(request, clockLocked(), scenario.account.generation)) {
      return *answer;
    }
    if (std::optional<FakeAnswer> answer = analysedUploadAnswer(request, activity, domain)) return *answer;
    if (std::optional<FakeAnswer> answer = records.answer(request, clockLocked(), domain)) return *answer;
    if (std::optional<FakeAnswer> answer = reviews.answer(request, clockLocked())) return *answer;
    if (std::optional<FakeAnswer> answer = domain.answer(request, scenario.account)) return *answer;
    if (std::optional<FakeAnswer> answer = activity.answer(request, scenario.account.generation)) return *answer;
    if (std::optional<FakeAnswer> answer = music.answer(request, scenario.account)) return *answer;
    if (std::optional<FakeAnswer> answer = devices.answer(request, scenario.account)) return *answer;
    if (std::optional<FakeAnswer> answer = deliveries.answer(request, scenario.account)) return *answer;
    if (route == "v1/session") {
      return FakeAnswer::withJSON(control.sessionAnswer(request.header("Authorization"), scenario.account));
    }
    if (route == "v1/diagnostics/logs") return FakeAnswer::withJSON(diagnosticsAnswer(request));
    if (isBatchRoute(route)) return FakeAnswer::withJSON(JSONValue::object({{"status", 1}}));
    return FakeAnswer::error(404, "not_found");
  }

  // The diagnostics page, with only the entries whose operation or request
  // id is the one asked for when the query names a correlation id.
  JSONValue diagnosticsAnswer(const FakeRequest& request) const {
    const std::optional<std::string> id = request.queryItem("correlationId");
    if (!id || id->empty() || !scenario.diagnosticsPage.isObject()) return scenario.diagnosticsPage;
    JSONValue::Array kept;
    for (const JSONValue& entry : scenario.diagnosticsPage.list("entries")) {
      if (entry.text("operationId", "") == *id || entry.text("requestId", "") == *id) kept.push_back(entry);
    }
    JSONValue::Object page = *scenario.diagnosticsPage.object();
    page["entries"] = JSONValue(std::move(kept));
    return JSONValue(std::move(page));
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    FakeRequest request;
    request.method = req.method;
    std::size_t question = req.target.find('?');
    request.path = req.target.substr(0, question);
    request.query = question == std::string::npos ? "" : req.target.substr(question + 1);
    request.route = routeOf(request.path);
    for (const auto& [name, value] : req.headers) {
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      request.headers.emplace_back(name, value);
    }
    request.body = req.body;
    if (request.route.empty()) request.violations.push_back("path: outside the base path");

    Entry entry;
    std::string generation;
    FakeAnswer answer;
    {
      // The answer is taken together with the logging, so a test that has
      // seen a request arrive knows that its scripted answer is spoken for.
      std::lock_guard lock(mutex);
      bool authorized = true;
      check(request, authorized);
      entry = std::make_shared<FakeRequest>(std::move(request));
      log.push_back(entry);
      generation = scenario.account.generation;
      const TemplateClock clock = clockLocked();
      if (wallClock) deliveries.now = clock.nowMillis;
      answer = authorized ? answerForLocked(*entry, clock.nowMillis) : FakeAnswer::error(401, "unauthorized");
      if (answer.body == FakeAnswer::Body::json) {
        try {
          answer.json = expandTemplates(answer.json, clock);
        } catch (const std::invalid_argument&) {
          // The scenario's own templates were checked at the start; what
          // fails here came from a request the fake echoes back (a text
          // a user typed), and goes back as it came.
        }
      }
      // The request took effect; only its answer is lost, as when the
      // connection breaks on the way back. The answer breaks off after its
      // head: a connection closed before any byte of an answer may make the
      // HTTP library send the request again by itself, and then nothing
      // would be lost.
      if (droppedAnswers.erase(++handled) > 0) {
        answer.compress = false;
        answer.declaredBytes = answer.bodyText(generation).size() + 64;
      }
    }
    changed.notify_all();
    serve(answer, entry, generation, req, res);
  }

  void serve(const FakeAnswer& answer, const Entry& entry, const std::string& generation, const httplib::Request& req,
             httplib::Response& res) {
    if (answer.held && !awaitRelease()) return endUnanswered(entry, req);
    if (answer.delayHead.count() > 0 && !pause(answer.delayHead)) return endUnanswered(entry, req);
    if (answer.fault != FakeAnswer::Fault::none) {
      int fd = req.ssl ? SSL_get_fd(req.ssl) : connectionSocket(req.local_port, req.remote_port);
      if (fd >= 0) {
        if (answer.fault == FakeAnswer::Fault::notHTTP) {
          (void)::send(fd, answer.notHTTPBytes.data(), answer.notHTTPBytes.size(), MSG_NOSIGNAL);
        }
        ::shutdown(fd, SHUT_RDWR);
      }
      return endUnanswered(entry, req);
    }
    const std::string* match = nullptr;
    std::string ifNoneMatch = req.get_header_value("If-None-Match");
    if (answer.etag && !ifNoneMatch.empty() && ifNoneMatch == *answer.etag) match = &*answer.etag;
    if (match) {
      res.status = 304;
      res.set_header("ETag", *match);
      update(entry, [](FakeRequest& r) {
        r.status = 304;
        r.complete = r.ended = true;
      });
      return;
    }

    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    if (answer.etag) res.set_header("ETag", *answer.etag);
    if (answer.redirect) res.set_header("Location", *answer.redirect);
    auto body = std::make_shared<std::string>(answer.bodyText(generation));
    std::string contentType = "application/json";
    if (answer.body == FakeAnswer::Body::raw) {
      const std::string* given = findHeader(answer.headers, "Content-Type");
      contentType = given ? *given : "text/plain";
    }
    update(entry, [&](FakeRequest& r) {
      r.status = answer.status;
      r.bodySize = body->size();
    });
    if (answer.compress || (body->empty() && !answer.declaredBytes)) {
      if (!body->empty()) res.set_content(*body, contentType);
      update(entry, [&](FakeRequest& r) {
        r.bytesSent = body->size();
        r.complete = r.ended = true;
      });
      return;
    }

    const std::size_t length = answer.declaredBytes.value_or(body->size());
    const std::size_t pauseAt = answer.pauseAfter.value_or(body->size() / 2);
    auto paused = std::make_shared<bool>(answer.delayBody.count() == 0);
    const auto delay = answer.delayBody;
    res.set_content_provider(
        length, contentType,
        [this, body, entry, pauseAt, paused, delay, length](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (!*paused && offset >= pauseAt) {
            *paused = true;
            if (!pause(delay)) return false;
          }
          if (offset >= body->size()) return false;  // declared more than there is: close short
          std::size_t end = std::min(body->size(), offset + kChunk);
          if (!*paused && pauseAt > offset) end = std::min(end, pauseAt);
          if (!sink.write(body->data() + offset, end - offset)) return false;
          update(entry, [&](FakeRequest& r) {
            r.bytesSent = end;
            r.complete = end == length && end == body->size();
          });
          return true;
        },
        [this, entry](bool) { update(entry, [](FakeRequest& r) { r.ended = true; }); });
  }

  void endUnanswered(const Entry& entry, const httplib::Request&) {
    update(entry, [](FakeRequest& r) { r.ended = true; });
  }

  void admin(httplib::Server& server) {
    auto json = [](httplib::Response& res, const JSONValue& value, int status = 200) {
      res.status = status;
      res.set_content(writeJSON(value), "application/json");
    };
    server.Get("/_fake/requests", [this, json](const httplib::Request&, httplib::Response& res) {
      JSONValue::Array all;
      {
        std::lock_guard lock(mutex);
        for (const Entry& request : log) all.push_back(request->json());
      }
      json(res, JSONValue::object({{"requests", JSONValue(std::move(all))}}));
    });
    server.Post("/_fake/requests/clear", [this, json](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        log.clear();
      }
      json(res, JSONValue::object({}));
    });
    server.Post("/_fake/routes", [this, json](const httplib::Request& req, httplib::Response& res) {
      try {
        JSONValue body = parseJSON(req.body);
        const std::string& route = body.find("route") ? body.find("route")->text() : std::string();
        if (route.empty()) throw std::invalid_argument("route: missing");
        // {"route": "v1/chat/jobs", "jobFailure": {"code", "times"}}: the
        // next jobs end failed with that code, as a reply the backend
        // could not finish does; the request itself goes through.
        if (const JSONValue* failure = body.find("jobFailure")) {
          if (route != "v1/chat/jobs") throw std::invalid_argument("jobFailure: only for v1/chat/jobs");
          if (!failure->isObject()) throw std::invalid_argument("jobFailure: not an object");
          const JSONValue* times = failure->find("times");
          if (times && !times->number()) throw std::invalid_argument("jobFailure.times: not a number");
          const double count = times ? *times->number() : 1;
          if (!(count >= 1 && count <= 1000) || count != std::floor(count)) {
            throw std::invalid_argument("jobFailure.times: not a whole number from 1 to 1000");
          }
          chatJobs.failNextJobs(failure->text("code", ""), static_cast<int>(count));
          json(res, JSONValue::object({{"route", route}, {"failingJobs", chatJobs.failingJobs()}}));
          return;
        }
        std::lock_guard lock(mutex);
        FakeRoute& target = scenario.routes[route];
        for (const JSONValue& answer : body.list("answers")) target.answers.push_back(FakeAnswer::fromJSON(answer));
        if (const JSONValue* fallback = body.find("default")) target.fallback = FakeAnswer::fromJSON(*fallback);
        json(res, JSONValue::object({{"route", route}, {"queued", static_cast<std::int64_t>(target.answers.size())}}));
      } catch (const std::exception& e) {
        json(res, JSONValue::object({{"error", std::string(e.what())}}), 400);
      }
    });
    chatJobs.admin(server);
    timeline.admin(server);
    server.Get("/_fake/control", [this, json](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      control.approveDue(clockLocked().nowMillis);
      json(res, control.json());
    });
    // Approval as an authorised device gives it: one request by id, or
    // every pending one.
    server.Post("/_fake/pairing/approve", [this, json](const httplib::Request& req, httplib::Response& res) {
      std::optional<JSONValue> body = tryParseJSON(req.body);
      std::lock_guard lock(mutex);
      const std::string requestId = body ? body->text("requestId", "") : "";
      int approved = requestId.empty() ? control.approvePending() : (control.approve(requestId) ? 1 : 0);
      json(res, JSONValue::object({{"approved", approved}}));
    });
    // The onboarding's chapter, its two questions and the model-sharing
    // consent, set as a test or a demo needs them and read back.
    server.Get("/_fake/onboarding", [this, json](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json(res, onboarding.scriptState(sessionRoutes));
    });
    server.Post("/_fake/onboarding", [this, json](const httplib::Request& req, httplib::Response& res) {
      try {
        JSONValue body = parseJSON(req.body);
        std::lock_guard lock(mutex);
        onboarding.applyScript(body, sessionRoutes);
        json(res, onboarding.scriptState(sessionRoutes));
      } catch (const std::exception& e) {
        json(res, JSONValue::object({{"error", std::string(e.what())}}), 400);
      }
    });
    // The user's own webhook receiver: what a delivery must carry, the
    // deliveries themselves, and what arrived.
    server.Post("/_fake/webhook-receiver/expect", [this, json](const httplib::Request& req, httplib::Response& res) {
      std::optional<JSONValue> body = tryParseJSON(req.body);
      std::lock_guard lock(mutex);
      webhookReceiver.expect(body ? *body : JSONValue());
      json(res, webhookReceiver.state());
    });
    server.Post("/_fake/webhook-receiver", [this, json](const httplib::Request& req, httplib::Response& res) {
      HttpHeaders headers;
      for (const auto& [name, value] : req.headers) headers.emplace_back(name, value);
      std::lock_guard lock(mutex);
      auto [status, answer] = webhookReceiver.receive(headers, req.body);
      json(res, answer, status);
    });
    server.Get("/_fake/webhook-receiver", [this, json](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json(res, webhookReceiver.state());
    });
    server.Post("/_fake/account", [this, json](const httplib::Request& req, httplib::Response& res) {
      try {
        FakeAccount account = FakeAccount::fromJSON(parseJSON(req.body));
        std::lock_guard lock(mutex);
        scenario.account = std::move(account);
        json(res, JSONValue::object({}));
      } catch (const std::exception& e) {
        json(res, JSONValue::object({{"error", std::string(e.what())}}), 400);
      }
    });
  }
};

FakeBackend::FakeBackend(const FakeScenario& scenario, Options options)
    : server_(std::make_unique<Server>()), https_(options.https) {
  server_->scenario = scenario;
  server_->wallClock = options.wallClock;
  server_->control.load(scenario.control);
  server_->domain.load(scenario.domain);
  server_->matterDays.load(scenario.matterDays);
  server_->reviews.load(scenario.reviews, scenario.reviewOptions);
  server_->relationship.load(scenario.relationship);
  server_->records.load(scenario.recordDetails, scenario.matterDays);
  // A malformed template fails the start, not the answer that carries it.
  const TemplateClock clock = server_->clockLocked();
  for (const auto& [route, scripted] : scenario.routes) {
    for (const FakeAnswer& answer : scripted.answers) expandTemplates(answer.json, clock);
    if (scripted.fallback) expandTemplates(scripted.fallback->json, clock);
  }
  expandTemplates(scenario.domain, clock);
  expandTemplates(scenario.matterDays, clock);
  expandTemplates(scenario.recordDetails, clock);
  expandTemplates(scenario.reviews, clock);
  expandTemplates(scenario.deliveries, clock);
  if (const JSONValue::Array* queue = scenario.deliveries.array()) {
    server_->deliveries.deliveries.assign(queue->begin(), queue->end());
  }
  server_->onboarding.load(expandTemplates(scenario.onboarding, clock), server_->sessionRoutes);
  server_->timeline.setClock([server = server_.get()] {
    return server->wallClock ? server->wallClock() : systemWallMillis();
  });
  if (!scenario.chatTimeline.isNull()) {
    server_->timeline.seed(scenario.chatTimeline, clock.nowMillis, scenario.account.timeZone);
  }
  server_->chatJobs.setTimeline(&server_->timeline);
  server_->chatJobs.load(scenario.chat);
  if (scenario.modelConfiguration.isObject()) {
    // "hasProviderKeys" names the providers whose key the backend holds;
    // the rest is the configuration.
    JSONValue::Object configuration = scenario.modelConfiguration.dictionary();
    if (auto keys = configuration.find("hasProviderKeys"); keys != configuration.end()) {
      if (const JSONValue::Object* held = keys->second.object()) {
        for (const auto& [provider, flag] : *held) server_->activity.providerKeys[provider] = flag.isBool() && *flag.boolean();
      }
      configuration.erase(keys);
    }
    server_->activity.modelConfiguration = JSONValue(std::move(configuration));
  }
  if (scenario.webhookPolicy.isObject()) {
    server_->sessionRoutes.webhookPolicy = scenario.webhookPolicy;
    server_->sessionRoutes.webhookRevision = 1;
  }
  if (scenario.capturePermission.isObject()) {
    server_->activity.captureEnabled = scenario.capturePermission.flag("enabled", false);
    server_->activity.externalAgentEnabled = scenario.capturePermission.flag("externalAgentEnabled", false);
  }
  if (server_->scenario.diagnosticsPage.isNull()) {
    server_->scenario.diagnosticsPage = parseJSON(
        R"({"entries":[{"time":"2026-03-01T09:15:02.481Z","level":30,"levelLabel":"info","event":"backend.ready",)"
        R"("runtimeId":"RUN-backend","source":"backend"}],"truncated":false})");
  }
  if (https_) {
    FakeCertificate certificate = FakeCertificate::make();
    certificatePEM_ = certificate.certificatePEM;
    BIO* certificateBio =
        BIO_new_mem_buf(certificate.certificatePEM.data(), static_cast<int>(certificate.certificatePEM.size()));
    X509* x509 = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    BIO_free(certificateBio);
    BIO* keyBio = BIO_new_mem_buf(certificate.privateKeyPEM.data(), static_cast<int>(certificate.privateKeyPEM.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    server_->http = std::make_unique<httplib::SSLServer>(x509, key);
    X509_free(x509);
    EVP_PKEY_free(key);
  } else {
    server_->http = std::make_unique<httplib::Server>();
  }
  httplib::Server& http = *server_->http;
  if (!http.is_valid()) throw std::runtime_error("fake backend: the server cannot start");
  http.set_keep_alive_timeout(2);
  http.set_tcp_nodelay(true);  // the head and the body go out in separate writes
  server_->admin(http);
  auto handler = [server = server_.get()](const httplib::Request& req, httplib::Response& res) {
    server->handle(req, res);
  };
  http.Get(".*", handler);
  http.Post(".*", handler);
  http.Put(".*", handler);
  http.Delete(".*", handler);
  if (options.port > 0) {
    if (!http.bind_to_port("127.0.0.1", options.port)) throw std::runtime_error("fake backend: the port is taken");
    port_ = options.port;
  } else {
    port_ = http.bind_to_any_port("127.0.0.1");
  }
  if (port_ <= 0) throw std::runtime_error("fake backend: cannot listen on loopback");
  server_->listener = std::thread([&http] { http.listen_after_bind(); });
  // The library's stop() does nothing until its listener has started, and
  // a test may end before that.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!http.is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeBackend::~FakeBackend() { stop(); }

void FakeBackend::stop() {
  {
    std::lock_guard lock(server_->mutex);
    if (server_->stopping) return;
    server_->stopping = true;
  }
  server_->changed.notify_all();
  server_->http->stop();
  if (server_->listener.joinable()) server_->listener.join();
}

std::string FakeBackend::origin() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeBackend::endpoint() const {
  const std::string& base = server_->scenario.basePath;
  return origin() + (base.empty() || base.front() != '/' ? "/" + base : base);
}

std::optional<std::string> FakeBackend::invitation() const {
  std::lock_guard lock(server_->mutex);
  return server_->control.invitation(endpoint());
}

void FakeBackend::writeCertificate(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << certificatePEM_;
}

void FakeBackend::script(const std::string& route, FakeAnswer answer) {
  std::lock_guard lock(server_->mutex);
  server_->scenario.routes[route].answers.push_back(std::move(answer));
}

void FakeBackend::setDefault(const std::string& route, FakeAnswer answer) {
  std::lock_guard lock(server_->mutex);
  server_->scenario.routes[route].fallback = std::move(answer);
}

void FakeBackend::clearDefault(const std::string& route) {
  std::lock_guard lock(server_->mutex);
  if (auto found = server_->scenario.routes.find(route); found != server_->scenario.routes.end()) {
    found->second.fallback.reset();
  }
}

void FakeBackend::dropAnswerOfRequest(std::size_t n) {
  std::lock_guard lock(server_->mutex);
  server_->droppedAnswers.insert(server_->handled + n);
}

void FakeBackend::withActivity(const std::function<void(FakeActivityPlane&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->activity);
}

void FakeBackend::withControl(const std::function<void(FakeControlPlane&, FakeAccount&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->control, server_->scenario.account);
}

void FakeBackend::withDomain(const std::function<void(FakeDomainPlane&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->domain);
}

void FakeBackend::withImports(const std::function<void(FakeProfileImport&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->imports);
}

void FakeBackend::withOnboarding(const std::function<void(FakeOnboarding&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->onboarding);
}

void FakeBackend::withSessionRoutes(const std::function<void(FakeSessionRoutes&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->sessionRoutes);
}

void FakeBackend::withWebhookReceiver(const std::function<void(FakeWebhookReceiver&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->webhookReceiver);
}

void FakeBackend::withMusic(const std::function<void(FakeMusicPlane&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->music);
}

void FakeBackend::withDevices(const std::function<void(FakeDevicePlane&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->devices);
}

void FakeBackend::withDeliveries(const std::function<void(FakeDeliveryPlane&)>& change) {
  std::lock_guard lock(server_->mutex);
  change(server_->deliveries);
}

void FakeBackend::setAccount(FakeAccount account) {
  std::lock_guard lock(server_->mutex);
  server_->scenario.account = std::move(account);
}

FakeChatJobs& FakeBackend::chatJobs() { return server_->chatJobs; }

FakeChatTimeline& FakeBackend::chatTimeline() { return server_->timeline; }

FakeAccount FakeBackend::account() const {
  std::lock_guard lock(server_->mutex);
  return server_->scenario.account;
}

void FakeBackend::release() {
  {
    std::lock_guard lock(server_->mutex);
    ++server_->releases;
  }
  server_->changed.notify_all();
}

std::vector<FakeRequest> FakeBackend::requests() const {
  std::lock_guard lock(server_->mutex);
  std::vector<FakeRequest> copies;
  for (const auto& entry : server_->log) copies.push_back(*entry);
  return copies;
}

void FakeBackend::clearRequests() {
  std::lock_guard lock(server_->mutex);
  server_->log.clear();
}

bool FakeBackend::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(server_->mutex);
  return server_->changed.wait_for(lock, limit, [&] { return server_->log.size() >= count; });
}

bool FakeBackend::waitForAnswerEnd(std::size_t index, std::chrono::milliseconds limit) const {
  std::unique_lock lock(server_->mutex);
  return server_->changed.wait_for(lock, limit,
                                   [&] { return server_->log.size() > index && server_->log[index]->ended; });
}

}  // namespace kw::fake
