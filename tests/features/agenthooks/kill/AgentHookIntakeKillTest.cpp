// Coding-agent intake is killed with SIGKILL at each step of taking a wait
// and a fact; a new process over the same folder flushes what was left. The
// backend must hold each fact once, under its one source id, and each wait
// entry under its one operation id, however often either was posted.

#include <signal.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"

namespace kw::testing {
namespace {

using kwtest::ProgramRun;
constexpr int kLimitMs = 30000;

std::vector<std::string> probe(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KW_AGENTHOOK_INTAKE_PROBE);
  return arguments;
}

struct KillCase {
  const char* stop;
  std::size_t facts;      // facts the backend holds in the end
  std::size_t factPosts;  // posts of them, repeats included
  std::vector<std::string> waitActions;
  friend void PrintTo(const KillCase& c, std::ostream* out) { *out << c.stop; }
};

// The bodies posted to `route`, by their operation id, as received.
std::map<std::string, std::vector<JSONValue>> postsByOperation(const std::vector<fake::FakeRequest>& requests,
                                                               const std::string& route) {
  std::map<std::string, std::vector<JSONValue>> posts;
  for (const fake::FakeRequest& request : requests) {
    if (request.method != "POST" || request.route != route) continue;
    const JSONValue body = parseJSON(request.body);
    posts[body.text("operationId", "")].push_back(body);
  }
  return posts;
}

class AgentHookIntakeKill : public ::testing::TestWithParam<KillCase> {
 protected:
  AgentHookIntakeKill() : backend(fake::FakeScenario(), fake::FakeBackend::Options{}) {
    std::filesystem::create_directories(folder / "resources" / "agent-hooks");
    writeFile(folder / "resources" / "agent-hooks" / "pet-brannock-agent-hook.js", "// hook\n");
  }
  fake::FakeBackend backend;
  TemporaryFolder folder;
};

TEST_P(AgentHookIntakeKill, TheNextProcessSendsWhatWasLeftOnce) {
  const KillCase& c = GetParam();
  {
    ProgramRun events(probe({"events", backend.endpoint(), folder.path().string(), c.stop}));
    std::optional<std::string> line;
    while ((line = events.line(kLimitMs)) && *line != c.stop) {
      EXPECT_EQ(*line, "accepted");
    }
    ASSERT_EQ(line, std::optional<std::string>(c.stop));
    EXPECT_EQ(events.wait(kLimitMs), 128 + SIGKILL);
  }

  ProgramRun flush(probe({"flush", backend.endpoint(), folder.path().string(), "none"}));
  EXPECT_EQ(flush.line(kLimitMs), "left 0");
  EXPECT_EQ(flush.wait(kLimitMs), 0);

  const std::vector<fake::FakeRequest> requests = backend.requests();
  const auto facts = postsByOperation(requests, "v1/activity/batches");
  std::size_t factPosts = 0;
  for (const auto& [id, bodies] : facts) {
    SCOPED_TRACE(id);
    factPosts += bodies.size();
    for (const JSONValue& body : bodies) {
      EXPECT_EQ(body, bodies.front()) << "one source id, one fact";
      EXPECT_EQ(body.text("sourceId", ""), id);
    }
  }
  EXPECT_EQ(facts.size(), c.facts);
  EXPECT_EQ(factPosts, c.factPosts);
  backend.withActivity([&](fake::FakeActivityPlane& activity) { EXPECT_EQ(activity.batches.size(), c.facts); });

  const auto waits = postsByOperation(requests, "v1/agent-waits");
  std::vector<std::string> actions;
  for (const auto& [id, bodies] : waits) {
    SCOPED_TRACE(id);
    for (const JSONValue& body : bodies) EXPECT_EQ(body, bodies.front()) << "one operation id, one entry";
    actions.push_back(bodies.front().text("action", ""));
  }
  std::sort(actions.begin(), actions.end());
  EXPECT_EQ(actions, c.waitActions);

  // Nothing is left to send.
  const JSONValue pending = parseJSON(readFile(folder / "agent-hooks" / "pending.json").empty()
                                          ? std::string("[]")
                                          : readFile(folder / "agent-hooks" / "pending.json"));
  EXPECT_TRUE(pending.values().empty());
  const JSONValue state = parseJSON(readFile(folder / "agent-hooks" / "state.json"));
  EXPECT_TRUE(state.list("waitOutbox").empty());
}

INSTANTIATE_TEST_SUITE_P(Points, AgentHookIntakeKill,
                         ::testing::Values(KillCase{"wait-accepted", 0, 0, {"waiting"}},
                                           KillCase{"store-before", 0, 0, {"clear", "waiting"}},
                                           KillCase{"submit-before", 1, 1, {"clear", "waiting"}},
                                           KillCase{"submit-after", 1, 2, {"clear", "waiting"}},
                                           KillCase{"remove-before", 1, 2, {"clear", "waiting"}},
                                           KillCase{"remove-after", 1, 1, {"clear", "waiting"}}),
                         [](const ::testing::TestParamInfo<KillCase>& point) {
                           std::string name = point.param.stop;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace kw::testing
