// The correction undo's process is killed with SIGKILL at each point of an
// undo; the next processes over the same folder settle it through the
// backend's receipt, and the backend applies the undo exactly once.

#include <signal.h>

#include <filesystem>
#include <map>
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
constexpr const char* kToken = "undo_kill_1";

class CorrectionKill : public ::testing::Test {
 protected:
  // The domain documents, answered from the fake's state: none of the
  // scenario's queued answers.
  static fake::FakeScenario domainScenario() {
    fake::FakeScenario scenario = fake::FakeScenario::load(KW_DOMAIN_SCENARIO);
    scenario.routes.clear();
    return scenario;
  }

  CorrectionKill() : backend(domainScenario(), fake::FakeBackend::Options{}) {
    // The probe's account; the ledger stands at the revision today's
    // matters report.
    backend.setAccount(fake::FakeAccount{});
    backend.withDomain([](fake::FakeDomainPlane& plane) { plane.ledgerRevision = 5; });
  }

  // Runs the probe to its one line of output and its end.
  std::string run(const char* mode, const char* stop = "none") {
    ProgramRun probe({KW_CORRECTION_KILL_PROBE, mode, backend.endpoint(), folder.path().string(), kToken, stop});
    const std::optional<std::string> line = probe.line(kLimitMs);
    const std::optional<int> status = probe.wait(kLimitMs);
    EXPECT_EQ(status, std::string(stop) == "none" ? 0 : 128 + SIGKILL) << mode << " " << stop;
    return line.value_or("(nothing)");
  }
  std::vector<fake::FakeRequest> undos() const {
    std::vector<fake::FakeRequest> found;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method != "POST" || request.route != "v1/activity/operations") continue;
      EXPECT_TRUE(request.violations.empty()) << request.violations.front();
      found.push_back(request);
    }
    return found;
  }
  JSONValue journal() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "correction-undo")) {
      files.push_back(entry.path());
    }
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? JSONValue() : parseJSON(readFile(files[0]));
  }
  // The backend applied one undo, once: one receipt, the ledger one ahead.
  void expectAppliedOnce(const std::string& operationId) {
    backend.withDomain([&](fake::FakeDomainPlane& plane) {
      EXPECT_EQ(plane.corrections.size(), 1u);
      EXPECT_TRUE(plane.corrections.contains(operationId));
      EXPECT_EQ(plane.ledgerRevision, 6);
    });
  }

  fake::FakeBackend backend;
  TemporaryFolder folder;
};

TEST_F(CorrectionKill, KilledBeforeTheSubmissionTheJournaledUndoIsSentOnceLater) {
  EXPECT_EQ(run("undo", "before-submit"), "before-submit");
  const JSONValue journaled = journal();
  const std::string operationId = journaled.text("operationId", "");
  EXPECT_EQ(journaled.number("expectedRevision", -1), 5);
  EXPECT_TRUE(undos().empty());

  // Recovering finds an operation the backend never saw: nothing to do, and
  // the journal stays for the next undo.
  EXPECT_EQ(run("recover"), "none");
  EXPECT_TRUE(undos().empty());
  EXPECT_EQ(journal(), journaled);

  EXPECT_EQ(run("undo"), "undone " + operationId + " 6");
  const auto sent = undos();
  ASSERT_EQ(sent.size(), 1u);
  const JSONValue body = parseJSON(sent[0].body);
  EXPECT_EQ(body.text("operationId", ""), operationId);
  EXPECT_EQ(body.number("expectedRevision", -1), 5);
  EXPECT_EQ(body.text("undoToken", ""), kToken);
  EXPECT_EQ(sent[0].status, 200);
  expectAppliedOnce(operationId);
}

TEST_F(CorrectionKill, KilledAfterTheBackendAppliedItTheReceiptIsTheAnswer) {
  EXPECT_EQ(run("undo", "after-submit"), "after-submit");
  const std::string operationId = journal().text("operationId", "");
  ASSERT_EQ(undos().size(), 1u);
  EXPECT_EQ(undos()[0].status, 200);

  // Recovering, and undoing the token again, both answer the receipt of the
  // one undo the backend holds; neither sends it again.
  EXPECT_EQ(run("recover"), "undone " + operationId + " 6");
  EXPECT_EQ(run("undo"), "undone " + operationId + " 6");
  EXPECT_EQ(undos().size(), 1u);
  expectAppliedOnce(operationId);
}

}  // namespace
}  // namespace kw::testing
