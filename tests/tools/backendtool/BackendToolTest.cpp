// The connection flows in separate processes, as a user runs them by hand:
// kelwick-backend against kelwick-fake-backend, with a private keyring.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/async/ManualExecutor.h"
#include "support/http/HttpSession.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/platform/KeyringTesting.h"
#include "tests/support/files/TemporaryFolder.h"

extern char** environ;

namespace kw::testing {
namespace {

// kelwick-fake-backend serving the pairing scenario, stopped at the end.
class FakeBackendProcess {
 public:
  FakeBackendProcess() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string scenario = std::string(KW_FAKE_SCENARIOS) + "/pairing.json";
    const char* argv[] = {KW_FAKE_BACKEND_PROGRAM, "--scenario", scenario.c_str(), nullptr};
    int spawned = posix_spawn(&pid_, KW_FAKE_BACKEND_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("spawn");
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') endpoint_ += c;
    ::close(out[0]);
  }
  ~FakeBackendProcess() {
    session_->invalidateAndCancel();
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& endpoint() const { return endpoint_; }

  // A "/_fake/" route, answered as JSON.
  JSONValue admin(const std::string& method, const std::string& route, const std::string& body = "") {
    HttpRequest request;
    request.method = method;
    request.url = endpoint_ + "_fake/" + route;
    if (method == "POST") request.body = body.empty() ? "{}" : body;
    return parseJSON(runToEnd(executor_, fetch(session_, request, 1 << 22)).body);
  }
  // "METHOD route" of every request the backend saw since the last clear.
  std::vector<std::string> requests() {
    std::vector<std::string> seen;
    const JSONValue log = admin("GET", "requests");
    for (const JSONValue& r : log.list("requests")) {
      seen.push_back(r.text("method", "") + " " + r.text("route", ""));
    }
    return seen;
  }

 private:
  pid_t pid_ = 0;
  std::string endpoint_;
  ManualExecutor executor_;
  std::shared_ptr<HttpSession> session_ = HttpSession::make({}, std::chrono::seconds(5), std::chrono::seconds(5));
};

struct ToolRun {
  int status;
  std::string out;
};

// One run of kelwick-backend for a profile: its standard output, with
// standard error after it, and its exit status. `input` (printf's format
// text) is its standard input.
ToolRun backendTool(const std::filesystem::path& profile, const std::string& command, const std::string& input = "") {
  std::string output =
      commandOutput("printf '" + input + "' | " + std::string(KW_BACKEND_TOOL) + " --profile '" + profile.string() +
                    "' --keychain-service 'Kelwick tool test' " + command + " 2>&1; echo \"#$?\"");
  std::size_t mark = output.rfind('#');
  return ToolRun{std::stoi(output.substr(mark + 1)), output.substr(0, mark)};
}

class BackendToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!insidePrivateKeyring()) GTEST_SKIP() << kOutsidePrivateKeyring;
  }
  TemporaryFolder folder;
};

TEST_F(BackendToolTest, ConnectRestoreDisconnect) {
  FakeBackendProcess backend;
  const std::filesystem::path profile = folder / "first";
  ToolRun connect = backendTool(profile, "connect '" + backend.endpoint() + "' tok_pairing_3c7e1a90");
  ASSERT_EQ(connect.status, 0) << connect.out;
  EXPECT_EQ(parseJSON(connect.out).find("binding")->text("deviceID", ""), "dev_pairing_first");

  backend.admin("POST", "requests/clear");
  ToolRun restore = backendTool(profile, "restore");
  ASSERT_EQ(restore.status, 0) << restore.out;
  EXPECT_EQ(parseJSON(restore.out).find("binding")->text("generation", ""), "gen_pairing_1");
  EXPECT_EQ(backend.requests(), std::vector<std::string>{"GET v1/session"});

  EXPECT_EQ(backendTool(profile, "disconnect").out, "null\n");
  ToolRun after = backendTool(profile, "restore");
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out, "null\n");

  ToolRun failed = backendTool(profile, "connect '" + backend.endpoint() + "' tok_unknown");
  EXPECT_NE(failed.status, 0);
  EXPECT_EQ(failed.out, "unauthorized\n");
}

// "connect URL -" reads the token from standard input, so that it never
// shows in the process list: one line, its line feed not part of it.
TEST_F(BackendToolTest, ConnectReadsTokenFromStandardInput) {
  FakeBackendProcess backend;
  struct Case {
    const char* input;
    int status;
    const char* shown;  // the start of what it prints
  };
  const Case cases[] = {
      {"tok_pairing_3c7e1a90\\n", 0, "{"},
      {"tok_pairing_3c7e1a90", 0, "{"},
      {"tok_unknown\\n", 1, "unauthorized\n"},
      {"\\n", 1, "error: connect: no token on standard input"},
      {"", 1, "error: connect: no token on standard input"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path profile = folder / ("stdin-" + std::to_string(n++));
    ToolRun connect = backendTool(profile, "connect '" + backend.endpoint() + "' -", c.input);
    EXPECT_EQ(connect.status, c.status) << c.input << ": " << connect.out;
    EXPECT_EQ(connect.out.rfind(c.shown, 0), 0u) << c.input << ": " << connect.out;
    if (c.status == 0) {
      ToolRun restore = backendTool(profile, "restore");
      EXPECT_EQ(parseJSON(restore.out).find("binding")->text("deviceID", ""), "dev_pairing_first") << restore.out;
    }
  }
}

TEST_F(BackendToolTest, PairApproveCompleteRestore) {
  FakeBackendProcess backend;
  const std::filesystem::path profile = folder / "joining";
  const std::string invitation = writeJSON(JSONValue::object(
      {{"endpoint", backend.endpoint()}, {"challengeId", "chal_process_test_0001"}, {"code", "24681357"}}));
  writeFile(folder / "invitation.json", invitation);
  ToolRun pair = backendTool(profile, "pair '" + (folder / "invitation.json").string() + "' 'Studio Mac'");
  ASSERT_EQ(pair.status, 0) << pair.out;
  EXPECT_EQ(parseJSON(pair.out).text("state", ""), "pending");

  EXPECT_EQ(backendTool(profile, "complete").out, "null\n");
  EXPECT_EQ(backend.admin("POST", "pairing/approve").number("approved", 0), 1);
  ToolRun complete = backendTool(profile, "complete");
  ASSERT_EQ(complete.status, 0) << complete.out;
  const std::string deviceId = parseJSON(complete.out).text("deviceId", "");
  EXPECT_EQ(deviceId.rfind("macos_", 0), 0u);

  ToolRun restore = backendTool(profile, "restore");
  ASSERT_EQ(restore.status, 0) << restore.out;
  EXPECT_EQ(parseJSON(restore.out).find("binding")->text("deviceID", ""), deviceId);
  ToolRun devices = backendTool(profile, "devices");
  ASSERT_EQ(devices.status, 0) << devices.out;
  ASSERT_EQ(parseJSON(devices.out).list("items").size(), 1u);
}

}  // namespace
}  // namespace kw::testing
