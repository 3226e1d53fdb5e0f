// A job's process is killed at each step of a submission; the next process
// must find the job, settle it through its receipt and never post it again.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakebackend/FakeBackend.h"
#include "tests/tools/petview/ProgramRun.h"

namespace kw::testing {
namespace {

using kwtest::ProgramRun;
constexpr int kLimitMs = 30000;

// The probe program run with `arguments`.
std::vector<std::string> probe(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KW_ACTIVITY_JOB_PROBE);
  return arguments;
}
// Every remaining line of a run's output.
std::vector<std::string> lines(ProgramRun& run) {
  std::vector<std::string> all;
  while (std::optional<std::string> next = run.line(kLimitMs)) all.push_back(std::move(*next));
  return all;
}

struct CrashCase {
  const char* name;
  const char* stop;  // the probe's stop
  const char* kind;
  bool holdAnswer;  // the fake stores the job and keeps its answer
  std::vector<std::string> recovered;
  friend void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }
};

class ActivityJobCrash : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    if (!std::getenv("KW_PRIVATE_KEYRING")) GTEST_SKIP() << "runs inside tests/with-private-keyring";
  }
  std::size_t postsOf(const std::string& id) const {
    std::size_t posts = 0;
    for (const auto& request : backend.requests()) {
      if (request.method == "POST" && request.body.find("\"" + id + "\"") != std::string::npos) ++posts;
    }
    return posts;
  }
  fake::FakeBackend backend;
};

TEST_P(ActivityJobCrash, TheNextProcessSettlesTheJobWithoutPostingItAgain) {
  const CrashCase& c = GetParam();
  const std::string profile = std::string("crash-") + c.stop;
  const std::string id = std::string("job_") + c.kind;
  backend.withActivity([&](fake::FakeActivityPlane& activity) { activity.holdWriteAnswers = c.holdAnswer; });
  {
    ProgramRun submit(probe({"submit", backend.endpoint(), profile, c.stop, c.kind, id}));
    if (c.holdAnswer) {
      ASSERT_TRUE(backend.waitForRequests(1));
    } else {
      ASSERT_EQ(submit.line(kLimitMs), "stopped");
    }
    ::kill(submit.pid(), SIGKILL);
    submit.wait(kLimitMs);
  }
  backend.withActivity([](fake::FakeActivityPlane& activity) { activity.holdWriteAnswers = false; });
  if (c.holdAnswer) backend.release();
  const std::size_t postsBefore = postsOf(id);
  EXPECT_LE(postsBefore, 1u);

  ProgramRun recover(probe({"recover", backend.endpoint(), profile}));
  EXPECT_EQ(lines(recover), c.recovered);
  EXPECT_EQ(recover.wait(kLimitMs), 0);
  EXPECT_EQ(postsOf(id), postsBefore) << "posted after the restart";

  // Submitting a job that is still journaled asks its receipt instead of
  // posting it.
  if (c.recovered.back().rfind("left ", 0) != 0) return;
  ProgramRun again(probe({"submit", backend.endpoint(), profile, "none", c.kind, id}));
  lines(again);
  again.wait(kLimitMs);
  EXPECT_EQ(postsOf(id), postsBefore);
  for (const auto& request : backend.requests()) EXPECT_TRUE(request.violations.empty()) << request.route;
}

INSTANTIATE_TEST_SUITE_P(Steps, ActivityJobCrash,
                         ::testing::Values(
                             // Journaled, never posted: the backend knows nothing of it and the
                             // job stays for its owner to forget.
                             CrashCase{"after-save",
                                       "after-save",
                                       "reprocess",
                                       false,
                                       {"failed job_reprocess not_found 404", "left job_reprocess"}},
                             // Stored by the backend, its answer never read.
                             CrashCase{"after-post", "none", "recap", true, {"settled job_recap"}},
                             // Answered and settled, the journal not yet cleared.
                             CrashCase{"before-finish", "before-finish", "retry", false, {"settled job_retry"}}),
                         [](const auto& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

}  // namespace
}  // namespace kw::testing
