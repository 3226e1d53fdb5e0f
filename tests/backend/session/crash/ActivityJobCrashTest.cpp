// A job's process is killed at each step of a submission; the next process
// must find the job, settle it through its receipt and never post it again.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakebackend/FakeBackend.h"

namespace kw::testing {
namespace {

// A probe run with its standard output on a pipe.
class Probe {
 public:
  explicit Probe(std::vector<std::string> arguments) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv;
      std::string program = KW_ACTIVITY_JOB_PROBE;
      argv.push_back(program.data());
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Probe() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
  }

  // The next line of output; empty at its end.
  std::string line() {
    std::string text;
    char c;
    while (::read(out_, &c, 1) == 1) {
      if (c == '\n') return text;
      text += c;
    }
    return text;
  }
  // Every remaining line, once the probe has exited; then its exit status.
  std::vector<std::string> lines() {
    std::vector<std::string> all;
    for (std::string next = line(); !next.empty(); next = line()) all.push_back(next);
    return all;
  }
  void kill() { ::kill(pid_, SIGKILL); }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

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
    Probe submit({"submit", backend.endpoint(), profile, c.stop, c.kind, id});
    if (c.holdAnswer) {
      ASSERT_TRUE(backend.waitForRequests(1));
    } else {
      ASSERT_EQ(submit.line(), "stopped");
    }
    submit.kill();
    submit.wait();
  }
  backend.withActivity([](fake::FakeActivityPlane& activity) { activity.holdWriteAnswers = false; });
  if (c.holdAnswer) backend.release();
  const std::size_t postsBefore = postsOf(id);
  EXPECT_LE(postsBefore, 1u);

  Probe recover({"recover", backend.endpoint(), profile});
  EXPECT_EQ(recover.lines(), c.recovered);
  EXPECT_EQ(recover.wait(), 0);
  EXPECT_EQ(postsOf(id), postsBefore) << "posted after the restart";

  // Submitting a job that is still journaled asks its receipt instead of
  // posting it.
  if (c.recovered.back().rfind("left ", 0) != 0) return;
  Probe again({"submit", backend.endpoint(), profile, "none", c.kind, id});
  again.lines();
  again.wait();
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
