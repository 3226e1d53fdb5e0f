// The hook script as the agents run it: node, the agent's event on standard
// input, "token.json" beside the script, and a loopback receiver of the
// test's own that records the one request it gets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "features/agenthooks/AgentHookInstallation.h"
#include "support/json/JSON.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using kw::JSONValue;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string token = "hook-token-0123456789abcdefghijklmnopqrstuv";

// One request as it came over the wire.
struct Request {
  std::string line;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::optional<std::string> header(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [n, v] : headers) {
      if (n == name) found = v;
    }
    return found;
  }
};

// Accepts connections on 127.0.0.1 and reads one request from each; replies
// as the real receiver does, or (silent) never replies and holds the
// connection open until the test ends.
class TestReceiver {
 public:
  explicit TestReceiver(bool silent = false) : silent_(silent) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
    ::pipe2(stop_, O_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
  }
  ~TestReceiver() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (const int fd : held_) ::close(fd);
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  TestReceiver(const TestReceiver&) = delete;
  TestReceiver& operator=(const TestReceiver&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/agent-hooks/event"; }
  int connections() {
    std::lock_guard lock(mutex_);
    return connections_;
  }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) return;
      if (fds[1].revents != 0) return;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      {
        std::lock_guard lock(mutex_);
        ++connections_;
      }
      std::optional<Request> request = read(connection);
      if (request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
      }
      if (silent_) {
        held_.push_back(connection);
        continue;
      }
      const std::string reply =
          "HTTP/1.1 202 Result\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: 31\r\n\r\n"
          "{\"ok\":true,\"result\":\"accepted\"}";
      (void)!::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(connection);
    }
  }

  std::optional<Request> read(int connection) {
    std::string buffer;
    char chunk[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t bodyLength = 0;
    for (;;) {
      if (headEnd != std::string::npos && buffer.size() >= headEnd + 4 + bodyLength) break;
      pollfd fd{connection, POLLIN, 0};
      if (::poll(&fd, 1, 5000) <= 0) return std::nullopt;
      const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
      if (headEnd == std::string::npos && (headEnd = buffer.find("\r\n\r\n")) != std::string::npos) {
        const Request head = parseHead(buffer.substr(0, headEnd));
        bodyLength = std::stoul(head.header("content-length").value_or("0"));
      }
    }
    if (headEnd == std::string::npos) return std::nullopt;
    Request request = parseHead(buffer.substr(0, headEnd));
    request.body = buffer.substr(headEnd + 4);
    return request;
  }

  static Request parseHead(const std::string& head) {
    Request request;
    std::size_t at = head.find("\r\n");
    request.line = head.substr(0, at);
    while (at != std::string::npos) {
      const std::size_t next = head.find("\r\n", at + 2);
      const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      const std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers.emplace_back(name, value);
      at = next;
    }
    return request;
  }

  bool silent_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  int connections_ = 0;
  std::vector<Request> requests_;
  std::vector<int> held_;
};

// The hook folder as the program installs it: the script from the
// resources and "token.json".
class HookFolder {
 public:
  explicit HookFolder(const std::optional<std::string>& url) {
    const auto resource = kw::AgentHookInstallation::scriptResource(KW_AGENT_HOOK_RESOURCES);
    if (!resource) throw std::runtime_error("the hook script resource is missing");
    fs::copy_file(*resource, script());
    if (url) kw::testing::writeFile(folder_ / "token.json", kw::AgentHookInstallation::connectionFile(*url, token));
  }
  fs::path script() const { return folder_ / "pet-brannock-agent-hook.js"; }
  const fs::path& path() const { return folder_.path(); }

 private:
  kw::testing::TemporaryFolder folder_;
};

struct HookRun {
  std::optional<int> status;
  std::string output;
  double startMs = 0, endMs = 0;
  Clock::duration elapsed{};
};

double wallMs() {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// Runs the script as an agent would: `input` on standard input, the agent's
// environment reduced to `environment`.
HookRun runHook(const HookFolder& hooks, const std::string& input, const std::string& source,
            const std::vector<std::string>& environment = {}) {
  kw::testing::TemporaryFolder io;
  kw::testing::writeFile(io / "in", input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (io / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args{"node", hooks.script().string(), "--source", source};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + io.path().string()};
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  HookRun run;
  run.startMs = wallMs();
  const auto start = Clock::now();
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return run;
  run.status = kwtest::waitForExit(pid, 20000);
  run.elapsed = Clock::now() - start;
  run.endMs = wallMs();
  run.output = kw::testing::readFile(io / "out");
  return run;
}

std::string fixture(const std::string& name) {
  std::string text = kw::testing::readFile(fs::path(KW_AGENT_HOOK_FIXTURES) / name);
  const std::string marker = "@FIXTURES@";
  for (std::size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), KW_AGENT_HOOK_FIXTURES);
  return text;
}

const std::string claudeSession = "3f1c2a9e-7b4d-4e8a-9c21-5d0e6f7a8b90";
const std::string codexSession = "019a6c1e-54f2-7c30-8e8d-2b7f0c4d9a11";

TEST(AgentHookScript, PostsEachAgentEventOnceAsTheReceiverExpectsIt) {
  struct Case {
    const char* fixture;
    const char* source;
    std::vector<std::string> environment;
    JSONValue::Object expected;  // every member but "occurredAt"
  };
  const JSONValue::Object claude = {{"source", "claude-code"}, {"cwd", "/home/ada/src/orbit"}, {"sessionId", claudeSession}};
  const JSONValue::Object codex = {{"source", "codex"}, {"cwd", "/home/ada/src/ledger"}, {"sessionId", codexSession}};
  auto with = [](JSONValue::Object base, JSONValue::Object more) {
    for (auto& [k, v] : more) base[k] = v;
    return base;
  };
  const Case cases[] = {
      {"claude-user-prompt-submit.json", "claude-code", {}, with(claude, {{"eventType", "prompt-submit"}})},
      {"claude-stop.json",
       "claude-code",
       {"GNOME_TERMINAL_SCREEN=/org/gnome/Terminal/screen/1", "TERM_PROGRAM=tmux"},
       with(claude, {{"eventType", "stop"},
                     {"summaryText",
                      "The uploader now retries up to 5 times with exponential back-off. Please confirm whether 5 "
                      "attempts is the right limit."},
                     {"hostApp", "gnome-terminal"}})},
      {"claude-permission-request.json",
       "claude-code",
       {"TERM_PROGRAM=vscode", "VSCODE_PID=4242"},
       with(claude, {{"eventType", "permission"}, {"actionSummary", "Bash: npm test -- --runInBand"}, {"hostApp", "vscode"}})},
      {"claude-notification-permission.json",
       "claude-code",
       {"KONSOLE_VERSION=221202"},
       with(claude, {{"eventType", "notification"},
                     {"kind", "permission"},
                     {"actionSummary", "Claude needs your permission to use Bash"},
                     {"hostApp", "konsole"}})},
      {"claude-notification-idle.json",
       "claude-code",
       {"KITTY_WINDOW_ID=3", "TERM=xterm-kitty"},
       with(claude, {{"eventType", "notification"},
                     {"kind", "idle"},
                     {"actionSummary", "Claude is waiting for your input"},
                     {"hostApp", "kitty"}})},
      {"claude-session-end.json", "claude-code", {"ALACRITTY_WINDOW_ID=94371"},
       with(claude, {{"eventType", "session-end"}, {"hostApp", "alacritty"}})},
      {"codex-user-prompt-submit.json", "codex", {"TERM_PROGRAM=Apple_Terminal"},
       with(codex, {{"eventType", "prompt-submit"}, {"hostApp", "Apple_Terminal"}})},
      {"codex-stop.json", "codex", {"XTERM_VERSION=XTerm(379)"},
       with(codex, {{"eventType", "stop"},
                    {"summaryText", "The importer now skips blank rows; all 48 tests pass."},
                    {"hostApp", "xterm"}})},
      {"codex-permission-request.json", "codex", {},
       with(codex, {{"eventType", "permission"}, {"actionSummary", "shell: bash -lc cargo test --workspace"}})},
      {"codex-session-end.json", "codex", {}, with(codex, {{"eventType", "session-end"}})},
  };

  TestReceiver receiver;
  HookFolder hooks(receiver.url());
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const HookRun run = runHook(hooks, fixture(c.fixture), c.source, c.environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "") << "the hook decides nothing for the agent";
    const auto requests = receiver.requests();
    ASSERT_EQ(requests.size(), seen + 1) << "one request per event";
    const Request& request = requests[seen++];

    EXPECT_EQ(request.line, "POST /agent-hooks/event HTTP/1.1");
    EXPECT_EQ(request.header("authorization"), "Bearer " + token);
    EXPECT_EQ(request.header("content-length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_FALSE(request.header("transfer-encoding"));
    EXPECT_FALSE(request.header("origin"));
    std::map<std::string, int> names;
    for (const auto& [name, _] : request.headers) ++names[name];
    for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name << " repeated";
    EXPECT_LE(request.body.size(), 16384u);

    JSONValue body = kw::parseJSON(request.body);
    ASSERT_TRUE(body.isObject());
    const JSONValue* occurredAt = body.find("occurredAt");
    ASSERT_TRUE(occurredAt && occurredAt->isNumber());
    EXPECT_GE(*occurredAt->number(), run.startMs - 1000);
    EXPECT_LE(*occurredAt->number(), run.endMs + 1000);
    body.mutableObject()->erase("occurredAt");
    EXPECT_EQ(body, JSONValue(c.expected));
  }
}

TEST(AgentHookScript, PostsNothingForEventsAndInputItCannotUse) {
  const std::string oversized = "{\"hook_event_name\":\"Stop\",\"cwd\":\"/src\",\"pad\":\"" +
                                std::string(9 * 1024 * 1024, 'x') + "\"}";
  const std::string inputs[] = {fixture("claude-pre-tool-use.json"), "not json", "[1,2]", "", oversized};
  TestReceiver receiver;
  HookFolder hooks(receiver.url());
  for (const auto& input : inputs) {
    const HookRun run = runHook(hooks, input, "claude-code");
    EXPECT_EQ(run.status, 0) << input.substr(0, 40);
    EXPECT_EQ(run.output, "");
  }
  EXPECT_EQ(receiver.connections(), 0);
}

TEST(AgentHookScript, FitsALongMessageIntoTheReceiversBodyLimit) {
  // Control characters take six bytes each in JSON: 4000 of them do not fit.
  const std::string message(20000, '\x01');
  const std::string input = kw::writeJSON(JSONValue::object(
      {{"hook_event_name", "Stop"}, {"cwd", "/src"}, {"session_id", "s"}, {"last_assistant_message", message}}));
  TestReceiver receiver;
  HookFolder hooks(receiver.url());
  const HookRun run = runHook(hooks, input, "codex");
  EXPECT_EQ(run.status, 0);
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_LE(requests[0].body.size(), 16384u);
  const JSONValue body = kw::parseJSON(requests[0].body);
  const std::string summary = body.text("summaryText", "");
  EXPECT_GT(summary.size(), 1000u);
  EXPECT_EQ(summary, std::string(summary.size(), '\x01'));
}

// Whatever the receiver does, the agent goes on within the script's two
// seconds: a closed port, a receiver that never answers, no token file.
TEST(AgentHookScript, ExitsZeroInTimeWithoutAWorkingReceiver) {
  std::string closedURL;
  {
    TestReceiver gone;
    closedURL = gone.url();
  }
  TestReceiver silent(true);
  struct Case {
    const char* name;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"nothing listens", closedURL},
      {"the receiver never answers", silent.url()},
      {"no token file", std::nullopt},
      {"an address by name", "http://localhost:" + silent.url().substr(std::string("http://127.0.0.1:").size())},
  };
  for (const auto& c : cases) {
    HookFolder hooks(c.url);
    const HookRun run = runHook(hooks, fixture("codex-stop.json"), "codex");
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.output, "") << c.name;
    EXPECT_LT(run.elapsed, std::chrono::seconds(5)) << c.name;
  }
  EXPECT_EQ(silent.connections(), 1) << "the token goes to 127.0.0.1 only, once";
}

}  // namespace
