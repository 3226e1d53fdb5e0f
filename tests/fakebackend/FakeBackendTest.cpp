#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "backend/domainwire/ActivityAnswers.h"
#include "backend/domainwire/BackendArtifactPart.h"
#include "backend/domainwire/MatterDocuments.h"
#include "backend/domainwire/NativeReviewWire.h"
#include "backend/domainwire/ProfileDocuments.h"
#include "backend/transport/BackendClient.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/FakeWebhookReceiver.h"

extern char** environ;

namespace kw {
namespace {

using fake::FakeAnswer;
using fake::FakeBackend;
using fake::FakeScenario;
using testing::runToEnd;

std::vector<std::filesystem::path> scenarioFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(KW_FAKE_SCENARIOS)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The check the client makes of an answer on a domain route, as its
// session operation makes it; routes without one pass.
void validateDomainAnswer(const std::string& route, const JSONValue& answer) {
  namespace wire = NativeDomainWire;
  if (route == "v1/settings") return wire::settings(answer);
  if (route == "v1/character") return wire::character(answer);
  if (route == "v1/chat/sessions") return wire::conversations(answer);
  if (route == "v1/history") {
    wire::exact(answer, {"generation", "entries", "nextCursor"});
    return wire::historyPage(answer);
  }
  if (route == "v1/history/detail") {
    wire::exact(answer, {"generation", "entry"});
    return wire::historyEntry(*answer.find("entry"), true);
  }
  if (route == "v1/activity/now") return wire::activityNow(answer);
  if (route == "v1/activity/worklines/catalog") return wire::activityCatalog(answer);
  if (route == "v1/activity/timeline") return wire::activityTimeline(answer);
  if (route == "v1/activity/detail") return wire::activityDetail(answer);
  if (route == "v1/activity/worklines") return wire::activityWorklines(answer);
  if (route == "v1/activity/recap") return wire::activityRecap(answer);
  if (route == "v1/activity/matters") return wire::matters(answer);
  if (route == "v1/activity/matters/days") return wire::matterDays(answer);
  if (route == "v1/activity/review") return NativeReviewWire::validate(answer);
  if (route == "v1/activity/operations" || route == "v1/activity/operations/receipt")
    return wire::activityReceipt(answer);
  if (route == "v1/activity/recap/jobs" || route == "v1/activity/recap/jobs/receipt")
    return wire::paidActivityReceipt(answer, true);
  if (route == "v1/activity/reprocess" || route == "v1/activity/reprocess/receipt")
    return wire::paidActivityReceipt(answer, false);
  if (route == "v1/character/relationship") return wire::relationship(answer);
  if (route == "v1/character/history") return wire::characterHistory(answer);
  if (route == "v1/activity/artifact") {
    // The part asked for is the one the answer carries.
    const JSONValue* part = answer.find("part");
    std::optional<std::uint64_t> index;
    if (part && part->isObject()) index = static_cast<std::uint64_t>(part->number("index", 0));
    BackendArtifactPart(answer, answer.text("generation", ""), answer.text("artifactId", ""), index);
  }
}

// Every fixture answer must pass the client's own readers and, on a domain
// route, the client's validator, so the fake cannot drift away from what
// the client accepts.
TEST(FakeBackendFixtures, EveryScenarioAnswerPassesTheClientsReaders) {
  ASSERT_FALSE(scenarioFiles().empty());
  for (const auto& file : scenarioFiles()) {
    SCOPED_TRACE(file.filename().string());
    FakeScenario scenario = FakeScenario::load(file.string());
    FakeBackend backend(scenario);
    ManualExecutor executor;
    const auto& account = scenario.account;
    const std::string token = account.tokens.front();

    ConnectionSession session =
        runToEnd(executor, BackendClient::connectSession(backend.endpoint(), token, {}, "en", nullptr));
    EXPECT_EQ(session.isActive(), account.active);
    EXPECT_EQ(session.serverId(), account.serverId);
    if (!account.active) continue;

    BackendBinding binding =
        runToEnd(executor, BackendClient::bootstrap(backend.endpoint(), token, std::nullopt, {}, "en", nullptr))
            .binding(backend.endpoint());
    auto client = BackendClient::make(binding, token, nullptr, {}, "en", nullptr);
    runToEnd(executor, client->diagnosticLogs("all", ""));
    for (const auto& [route, scripted] : scenario.routes) {
      SCOPED_TRACE(route);
      std::vector<FakeAnswer> answers(scripted.answers.begin(), scripted.answers.end());
      if (scripted.fallback) answers.push_back(*scripted.fallback);
      for (std::size_t i = 0; i < answers.size(); ++i) {
        try {
          const JSONValue answer = runToEnd(executor, client->application(route, {}, std::nullopt));
          validateDomainAnswer(route, answer);
        } catch (const BackendFailure& failure) {
          ADD_FAILURE() << "answer " << i << ": " << failure.code();
        }
      }
    }
    for (const auto& request : backend.requests()) {
      EXPECT_TRUE(request.violations.empty()) << request.path << ": " << request.violations.front();
    }
  }
}

// The checker itself: a request that breaks the rules is logged with them.
TEST(FakeBackendChecks, LogsWhatARequestBreaks) {
  FakeBackend backend;
  ManualExecutor executor;
  auto session = HttpSession::make({}, std::chrono::seconds(5), std::chrono::seconds(5));
  HttpRequest request;
  request.method = "POST";
  request.url = backend.endpoint() + "v1/settings?generation=gen_1";
  request.headers = {{"Authorization", "Bearer wrong"}, {"X-Request-Id", "3f2c1a9e-0000-4000-8000-000000000000"}};
  request.body = "not json";
  HttpResponse response = runToEnd(executor, fetch(session, request, 1 << 20));
  EXPECT_EQ(response.head.status, 401);
  ASSERT_TRUE(backend.waitForRequests(1));
  std::vector<std::string> violations = backend.requests()[0].violations;
  auto has = [&](std::string_view prefix) {
    return std::any_of(violations.begin(), violations.end(), [&](const auto& v) { return v.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("bearer:"));
  EXPECT_TRUE(has("X-Request-Id:"));
  EXPECT_TRUE(has("x-kelwick-data-protocol:"));
  EXPECT_TRUE(has("Content-Type:"));
  EXPECT_TRUE(has("query: sent with a write"));
  EXPECT_TRUE(has("body: not JSON"));
}

// The program prints its endpoint, answers the token's session read, and
// lists that read on its admin route.
TEST(FakeBackendProgram, PrintsItsAddressAndServesTheScenario) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string scenario = std::string(KW_FAKE_SCENARIOS) + "/basic.json";
  const char* argv[] = {KW_FAKE_BACKEND_PROGRAM, "--scenario", scenario.c_str(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, KW_FAKE_BACKEND_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  ::close(out[1]);
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  ASSERT_EQ(line.rfind("http://127.0.0.1:", 0), 0u) << line;

  ManualExecutor executor;
  auto session = HttpSession::make({}, std::chrono::seconds(5), std::chrono::seconds(5));
  HttpRequest read = BackendClient::standardRequest("GET", line + "v1/session", "tok_basic_8f3a2c91", "en");
  read.headers.emplace_back("X-Request-Id", makeUUID());
  HttpResponse answer = runToEnd(executor, fetch(session, read, 1 << 20));
  EXPECT_EQ(answer.head.status, 200);
  EXPECT_EQ(parseJSON(answer.body).text("accountId", ""), "acct_basic");

  HttpRequest list;
  list.url = line + "_fake/requests";
  JSONValue log = parseJSON(runToEnd(executor, fetch(session, list, 1 << 20)).body);
  ASSERT_EQ(log.list("requests").size(), 1u);
  EXPECT_EQ(log.list("requests")[0].text("path", ""), "/v1/session");
  EXPECT_TRUE(log.list("requests")[0].list("violations").empty());

  session->invalidateAndCancel();  // no idle connection keeps the server waiting
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The user's own receiver takes a delivery only with the credential a test
// said to expect, and keeps every delivery that came.
TEST(FakeWebhookReceiver, ChecksTheBearerAndTheSignatureOverTheTimestampAndBody) {
  fake::FakeWebhookReceiver receiver;
  const std::string body = R"({"test":true})";
  EXPECT_EQ(receiver.receive({}, body).first, 200);
  receiver.expect(JSONValue::object({{"bearerToken", "tok"}, {"signingSecret", "sig-secret"}}));
  const std::string signature = "2ac3668743eaa34f6ce8527f653dcfe255c1a6f33a8862ede8d5107765c0d352";
  struct Case {
    const char* what;
    HttpHeaders headers;
    int status;
  };
  for (const Case& c : {
           Case{"nothing", {}, 401},
           Case{"bearer only", {{"Authorization", "Bearer tok"}}, 401},
           Case{"another bearer",
                {{"Authorization", "Bearer tok2"}, {"X-Webhook-Timestamp", "1765800000"},
                 {"X-Webhook-Signature-V2", signature}},
                401},
           Case{"another timestamp",
                {{"Authorization", "Bearer tok"}, {"X-Webhook-Timestamp", "1765800001"},
                 {"X-Webhook-Signature-V2", signature}},
                401},
           Case{"both",
                {{"Authorization", "Bearer tok"}, {"X-Webhook-Timestamp", "1765800000"},
                 {"X-Webhook-Signature-V2", signature}, {"Idempotency-Key", "test:op-1"}},
                200},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(receiver.receive(c.headers, body).first, c.status);
  }
  const JSONValue state = receiver.state();
  ASSERT_EQ(state.list("deliveries").size(), 6u);
  EXPECT_EQ(state.list("deliveries")[5].text("eventId", ""), "test:op-1");
  EXPECT_TRUE(state.list("deliveries")[5].flag("authorized", false));
  EXPECT_FALSE(state.list("deliveries")[1].flag("authorized", true));
}

}  // namespace
}  // namespace kw
