#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/vault/KeychainBackendStore.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/platform/KeyringTesting.h"

extern char** environ;

// A chat survives its process being killed at every step of a submit: a
// probe process submits against the fake backend and the real Secret
// Service and is killed with SIGKILL at one point; a new probe process then
// resumes the pending chats as the store does. These run only inside
// tests/with-private-keyring.

namespace kw::testing {
namespace {

using Strings = std::vector<std::string>;

// A child process whose standard output is read line by line.
class Probe {
 public:
  explicit Probe(const Strings& arguments) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    if (failed != 0) throw std::runtime_error("cannot start " + arguments[0]);
  }
  ~Probe() {
    if (pid_ > 0) kill();
    ::close(out_);
  }

  // Reads until a line equal to `line` came, or the output ended or stayed
  // silent for `limitMs`.
  bool waitForLine(const std::string& line, int limitMs = 60000) {
    while (std::optional<std::string> next = kwtest::readLine(out_, limitMs)) {
      lines_.push_back(*next);
      if (*next == line) return true;
    }
    return false;
  }

  void kill() {
    ::kill(pid_, SIGKILL);
    kwtest::waitForExit(pid_, 10000);
    pid_ = -1;
  }

  // Every line, once the process has ended by itself.
  Strings finish() {
    while (std::optional<std::string> next = kwtest::readLine(out_, 120000)) lines_.push_back(*next);
    EXPECT_EQ(kwtest::waitForExit(pid_, 10000), 0) << "the probe failed";
    pid_ = -1;
    return lines_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  Strings lines_;
};

struct KillPoint {
  const char* name;
  std::string operationId;
  Strings statuses;           // the job's, on the fake backend
  bool withholdPost = false;  // the job is stored, its answer held back
  Strings hold;               // "before"/"after" and an item suffix
  int postsBefore = 0;        // posts the first process made
  Strings resumed;            // what the new process says
  std::size_t reads = 0;      // job reads after the restart
  Strings pendingAfter;
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

class ChatKillTest : public ::testing::TestWithParam<KillPoint> {};

TEST_P(ChatKillTest, ResumeFinishesTheChatWithoutASecondPost) {
  ASSERT_TRUE(insidePrivateKeyring()) << kOutsidePrivateKeyring;
  const KillPoint& point = GetParam();
  const std::string& id = point.operationId;
  const std::string profile = "kill-" + id;
  fake::FakeBackend backend;
  const fake::FakeAccount account = backend.account();
  backend.chatJobs().script(id, point.statuses);
  if (point.withholdPost) {
    fake::FakeAnswer held;
    held.held = true;
    backend.chatJobs().answerPostWith(id, held);
  }
  const BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                      account.deviceId, account.generation);
  const Strings common = {KW_CHAT_KILL_PROBE, backend.endpoint(), account.tokens.front(), account.generation, profile};

  Strings submit = common;
  for (const std::string& word : {std::string("submit"), id}) submit.push_back(word);
  for (const std::string& word : point.hold) submit.push_back(word);
  {
    Probe first(submit);
    if (point.withholdPost) {
      ASSERT_TRUE(backend.waitForRequests(1));
    } else {
      ASSERT_TRUE(first.waitForLine("paused"));
    }
    first.kill();
  }
  int posts = 0;
  for (const auto& request : backend.requests()) posts += request.method == "POST" ? 1 : 0;
  EXPECT_EQ(posts, point.postsBefore);
  backend.clearRequests();

  Strings resume = common;
  resume.push_back("resume");
  Strings said = Probe(resume).finish();
  EXPECT_EQ(said, point.resumed);
  std::size_t reads = 0;
  for (const auto& request : backend.requests()) {
    EXPECT_NE(request.method, "POST") << request.route;  // nothing is posted again
    if (request.route == "v1/chat/jobs/" + id) ++reads;
  }
  EXPECT_EQ(reads, point.reads);

  // The vault as the next start of the program finds it.
  ManualExecutor executor;
  auto vault = KeychainBackendStore::make("Kelwick", profile, std::make_shared<platform::SecretServiceItemStore>());
  Strings pending;
  for (const PendingChat& chat : runToEnd(executor, vault->pending(binding))) pending.push_back(chat.operationId);
  EXPECT_EQ(pending, point.pendingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ChatKillTest,
    ::testing::Values(
        KillPoint{"AfterThePendingSave",
                  "op-k1",
                  {"completed"},
                  false,
                  {"after", ":operation:op-k1"},
                  0,
                  {"failure op-k1 operation_not_found nextPending", "done"},
                  1,
                  {"op-k1"}},
        KillPoint{"JobStoredAnswerWithheld",
                  "op-k2",
                  {"queued", "running", "completed"},
                  true,
                  {},
                  1,
                  {"receipt op-k2 running", "progress op-k2 running 1", "receipt op-k2 completed", "done"},
                  2,
                  {}},
        KillPoint{"AnswerDeliveredReceiptNotRecorded",
                  "op-k3",
                  {"completed"},
                  false,
                  {"before", ":terminal:op-k3"},
                  1,
                  {"receipt op-k3 completed", "done"},
                  1,
                  {}},
        KillPoint{
            "AfterTheFinalReceipt", "op-k4", {"completed"}, false, {"after", ":terminal:op-k4"}, 1, {"done"}, 0, {}}),
    [](const ::testing::TestParamInfo<KillPoint>& point) { return std::string(point.param.name); });

}  // namespace
}  // namespace kw::testing
