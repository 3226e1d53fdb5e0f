// The webhook configuration's and runner's processes are killed with
// SIGKILL at each point of a change or an attempt; a new process over the
// same folder finishes it without applying anything twice, and the receiver
// never gets a body twice for one attempt.

#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/features/webhooks/WebhookTestReceiver.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"

namespace kw::testing {
namespace {

using kwtest::ProgramRun;
constexpr int kLimitMs = 30000;

class WebhookKill : public ::testing::Test {
 protected:
  WebhookKill() : backend(fake::FakeScenario(), fake::FakeBackend::Options{}) {}

  std::vector<std::string> probe(const char* mode, const char* stop) const {
    return {KW_WEBHOOK_KILL_PROBE, mode, backend.endpoint(), folder.path().string(), receiver.url("/hook"), stop};
  }
  // Runs the probe until it reports reaching `stop`, then kills it.
  void killAt(const char* mode, const char* stop) {
    ProgramRun first(probe(mode, stop));
    ASSERT_EQ(first.line(kLimitMs), stop);
    ::kill(first.pid(), SIGKILL);
    first.wait(kLimitMs);
  }
  std::vector<fake::FakeRequest> posts(const std::string& route) const {
    std::vector<fake::FakeRequest> found;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method != "POST" || request.route != route) continue;
      EXPECT_TRUE(request.violations.empty()) << route << ": " << request.violations.front();
      found.push_back(request);
    }
    return found;
  }

  fake::FakeBackend backend;
  WebhookTestReceiver receiver;
  TemporaryFolder folder;
};

class WebhookConfigurationKill : public WebhookKill, public ::testing::WithParamInterface<const char*> {};

TEST_P(WebhookConfigurationKill, TheNextProcessSettlesTheChangeOnce) {
  killAt("configure", GetParam());
  const std::filesystem::path journal = folder / "webhook" / "webhook-configuration.json";
  ASSERT_TRUE(std::filesystem::exists(journal));
  const JSONValue journaled = parseJSON(readFile(journal));
  EXPECT_EQ(readFile(journal).find("tok-kill-table"), std::string::npos) << "a secret in the journal";

  ProgramRun resume(probe("resume", "none"));
  EXPECT_EQ(resume.line(kLimitMs), "pending 0");
  EXPECT_EQ(resume.wait(kLimitMs), 0);
  EXPECT_FALSE(std::filesystem::exists(journal));

  // One change, applied once, under the journaled id and revision.
  const auto changes = posts("v1/integrations/webhook");
  ASSERT_EQ(changes.size(), 1u);
  const JSONValue sent = parseJSON(changes[0].body);
  EXPECT_EQ(sent.text("operationId", ""), journaled.text("operationId", ""));
  EXPECT_EQ(sent.number("expectedRevision", -1), journaled.number("revision", -2));
  EXPECT_EQ(changes[0].status, 200);
  backend.withSessionRoutes([&](fake::FakeSessionRoutes& routes) {
    EXPECT_EQ(routes.webhookRevision, 1);
    EXPECT_EQ(routes.webhookPolicy, *journaled.find("policy"));
  });
}

INSTANTIATE_TEST_SUITE_P(Points, WebhookConfigurationKill, ::testing::Values("before-configure", "after-configure"),
                         [](const ::testing::TestParamInfo<const char*>& point) {
                           std::string name = point.param;
                           std::erase(name, '-');
                           return name;
                         });

struct AttemptCase {
  const char* stop;
  std::size_t bodies;          // requests the receiver got in all
  const char* reportedStatus;  // of the one result the backend took
  friend void PrintTo(const AttemptCase& c, std::ostream* out) { *out << c.stop; }
};

class WebhookAttemptKill : public WebhookKill, public ::testing::WithParamInterface<AttemptCase> {
 protected:
  WebhookAttemptKill() {
    backend.withSessionRoutes([](fake::FakeSessionRoutes& routes) {
      routes.webhookDeadline =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count() +
          600'000;
      routes.webhookTasks.push_back(JSONValue::object({{"taskId", "task-kill"},
                                                       {"connectionId", "conn-1"},
                                                       {"eventId", "evt-kill"},
                                                       {"kind", "activity_card"},
                                                       {"body", "{\"card\":\"kill table\"}"},
                                                       {"timeoutMs", 25000},
                                                       {"status", "pending"},
                                                       {"revision", 0},
                                                       {"attempts", 0},
                                                       {"createdAt", 1000},
                                                       {"nextAt", 1000},
                                                       {"attemptId", nullptr},
                                                       {"deadline", nullptr},
                                                       {"result", nullptr}}));
    });
  }
};

TEST_P(WebhookAttemptKill, TheNextProcessFinishesTheAttemptOnce) {
  const AttemptCase& c = GetParam();
  killAt("attempt", c.stop);
  const std::filesystem::path journal = folder / "webhook" / "webhook-attempt.json";
  ASSERT_TRUE(std::filesystem::exists(journal));
  const std::string attemptId = parseJSON(readFile(journal)).text("attemptId", "");

  ProgramRun recover(probe("recover", "none"));
  EXPECT_EQ(recover.line(kLimitMs), "left 0");
  EXPECT_EQ(recover.wait(kLimitMs), 0);
  EXPECT_FALSE(std::filesystem::exists(journal));

  // One start and one report, both of the journaled attempt.
  const auto starts = posts("v1/integrations/webhook/start");
  const auto reports = posts("v1/integrations/webhook/result");
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(parseJSON(starts[0].body).text("attemptId", ""), attemptId);
  const JSONValue report = parseJSON(reports[0].body);
  EXPECT_EQ(report.text("attemptId", ""), attemptId);
  const JSONValue* result = report.find("result");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text("status", ""), c.reportedStatus);

  // The receiver got the body at most once for the attempt.
  const auto bodies = receiver.received();
  EXPECT_EQ(bodies.size(), c.bodies);
  for (const auto& request : bodies) {
    ASSERT_TRUE(request.header("Idempotency-Key"));
    EXPECT_EQ(*request.header("Idempotency-Key"), "evt-kill");
    EXPECT_EQ(request.body, "{\"card\":\"kill table\"}");
  }
}

INSTANTIATE_TEST_SUITE_P(Points, WebhookAttemptKill,
                         ::testing::Values(AttemptCase{"prepared", 1, "sent"}, AttemptCase{"executing", 1, "unknown"},
                                           AttemptCase{"receipt", 1, "sent"}),
                         [](const ::testing::TestParamInfo<AttemptCase>& point) {
                           return std::string(point.param.stop);
                         });

}  // namespace
}  // namespace kw::testing
