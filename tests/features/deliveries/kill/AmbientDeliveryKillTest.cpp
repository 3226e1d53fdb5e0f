// The player's process is killed with SIGKILL at each point of a delivery;
// a new process over the same folder finishes it under the operation ids
// the journal kept, and the backend never applies one operation twice.

#include <signal.h>

#include <filesystem>
#include <map>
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
  arguments.insert(arguments.begin(), KW_AMBIENT_DELIVERY_PROBE);
  return arguments;
}

struct KillCase {
  const char* point;
  // The writes the backend sees, in order, across both processes.
  std::vector<std::string> writes;
  friend void PrintTo(const KillCase& c, std::ostream* out) { *out << c.point; }
};

class AmbientDeliveryKill : public ::testing::TestWithParam<KillCase> {
 protected:
  AmbientDeliveryKill() {
    backend.withDeliveries([](fake::FakeDeliveryPlane& plane) {
      plane.deliveries = {JSONValue::object({{"candidateId", "cand-k"},
                                             {"deliveryId", "del-k"},
                                             {"kind", "proactive"},
                                             {"mode", "check_in"},
                                             {"stage", "playback"},
                                             {"text", "You have been at this for two hours."},
                                             {"presenceIntent", nullptr},
                                             {"mood", nullptr},
                                             {"claimRequired", true}})};
    });
  }

  // Each write as "route action stage outcome", with its operation id.
  std::vector<std::pair<std::string, std::string>> writes() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method != "POST") continue;
      const JSONValue body = parseJSON(request.body);
      std::string what = request.route.substr(request.route.rfind('/') + 1);
      for (const char* key : {"action", "stage", "outcome"}) {
        if (const JSONValue* member = body.find(key)) what += " " + member->text();
      }
      out.emplace_back(what, body.text("operationId", ""));
    }
    return out;
  }
  JSONValue journal() const { return parseJSON(readFile(folder / "ambient-delivery.json")); }

  fake::FakeBackend backend;
  TemporaryFolder folder;
};

TEST_P(AmbientDeliveryKill, TheNextProcessFinishesUnderTheJournaledIds) {
  const KillCase& c = GetParam();
  {
    ProgramRun run(probe({"run", backend.endpoint(), folder.path().string(), c.point}));
    ASSERT_EQ(run.line(kLimitMs), c.point);
    EXPECT_EQ(run.wait(kLimitMs), 128 + SIGKILL);
  }
  const JSONValue killed = journal();
  ASSERT_EQ(killed.list("records").size(), 1u);
  const JSONValue owed = killed.list("records")[0];
  const std::size_t before = writes().size();

  ProgramRun recover(probe({"recover", backend.endpoint(), folder.path().string(), "none"}));
  EXPECT_EQ(recover.line(kLimitMs), "left 0");
  EXPECT_EQ(recover.wait(kLimitMs), 0);
  EXPECT_TRUE(journal().list("records").empty());

  const auto seen = writes();
  std::vector<std::string> what;
  for (const auto& [write, id] : seen) what.push_back(write);
  EXPECT_EQ(what, c.writes);
  // The first write after the restart repeats or finishes what the journal
  // owed, under the id it kept.
  ASSERT_GT(seen.size(), before);
  const std::string& resumed = seen[before].second;
  EXPECT_TRUE(resumed == owed.text("operationId", "") || resumed == owed.text("claimOperationId", "")) << resumed;
  // No operation applied twice: each kind of write went out under one id.
  std::map<std::string, std::set<std::string>> ids;
  for (const auto& [write, id] : seen) ids[write].insert(id);
  for (const auto& [write, set] : ids) EXPECT_EQ(set.size(), 1u) << write;
  backend.withDeliveries([](fake::FakeDeliveryPlane& plane) { EXPECT_TRUE(plane.deliveries.empty()); });
}

INSTANTIATE_TEST_SUITE_P(
    Points, AmbientDeliveryKill,
    ::testing::Values(KillCase{"playing", {"claim", "ack playback cancelled"}},
                      KillCase{"playing-dismissed", {"claim", "ack playback played", "ack suggestions dismissed"}},
                      KillCase{"claimed", {"claim", "claim", "ack playback played"}},
                      KillCase{"acknowledged", {"claim", "ack playback played", "ack playback played"}}),
    [](const ::testing::TestParamInfo<KillCase>& point) {
      std::string name = point.param.point;
      std::erase(name, '-');
      return name;
    });

}  // namespace
}  // namespace kw::testing
