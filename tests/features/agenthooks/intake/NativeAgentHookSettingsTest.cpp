// The user's operations (switch, workspace status, token), the installation
// of the hook script and its connection file, and a real event through the
// loopback receiver.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/features/agenthooks/intake/AgentHookServiceFixture.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(AgentHookServiceTest, AWorkspaceIsAllowedOrIgnoredThroughTheCheck) {
  auto hooks = running("");
  canonical["/home/me/link"] = "/home/me/real";
  canonical["/gone"] = std::nullopt;
  canonical["/root-of-all"] = "/";

  EXPECT_EQ(failureWord([&] { runTask(executor, hooks->setWorkspace("/home/me/real", "pending")); }),
            "workspace_not_authorized");
  EXPECT_TRUE(intents.empty());
  for (const char* refused : {"/gone", "/root-of-all"}) {
    EXPECT_EQ(failureWord([&] { runTask(executor, hooks->setWorkspace(refused, "allowed")); }),
              "workspace_not_authorized");
  }
  EXPECT_EQ(failureWord([&] { runTask(executor, hooks->setWorkspace("/home/me/real", "ignored")); }),
            "workspace_not_registered");
  EXPECT_EQ(intents, (std::vector<std::string>{"allow", "allow", "deny"}));
  EXPECT_TRUE(stateFile().list("workspaces").empty());

  // Registered under the canonical path, created pending and then allowed.
  const JSONValue answer = runTask(executor, hooks->setWorkspace("/home/me/link", "allowed"));
  EXPECT_EQ(stateFile().list("workspaces"),
            parseJSON(R"([{"rootPath":"/home/me/real","status":"allowed","source":"manual","receivedCount":0,
                "firstSeenAt":"2023-11-14T22:13:20Z","lastSeenAt":"2023-11-14T22:13:20Z","lastReceivedAt":null}])")
                .values());
  EXPECT_EQ(answer.find("counts")->number("allowed", -1), 1);

  // Ignoring it ends its waits and queues their clears.
  waitFailure = "backend_not_connected";
  (void)failureWord([&] {
    runTask(executor,
            hooks->ingest(
                JSONValue::object(
                    {{"cwd", "/home/me/real"}, {"source", "claude"}, {"sessionId", "s"}, {"eventType", "permission"}}),
                hooks->token()));
  });
  ASSERT_EQ(stateFile().list("waitingRequests").size(), 1u);
  const std::string waitId = stateFile().list("waitingRequests")[0].text("waitId", "");
  EXPECT_EQ(failureWord([&] { runTask(executor, hooks->setWorkspace("/home/me/real", "ignored")); }),
            "backend: backend_not_connected");
  const JSONValue saved = stateFile();
  EXPECT_EQ(saved.list("workspaces")[0].text("status", ""), "ignored");
  EXPECT_TRUE(saved.list("waitingRequests").empty());
  EXPECT_EQ(saved.list("waitOutbox"),
            JSONValue::array(
                {JSONValue::object({{"operationId", "clear_" + waitId}, {"waitId", waitId}, {"action", "clear"}})})
                .values());
}

TEST_F(AgentHookServiceTest, TheStatusListsPathsFragmentsAndCounts) {
  auto hooks = make();
  hooks->setEnabled(true);
  runTask(executor, hooks->setWorkspace("/a", "allowed"));
  runTask(executor, hooks->setWorkspace("/b", "allowed"));
  runTask(executor, hooks->setWorkspace("/c", "allowed"));
  runTask(executor, hooks->setWorkspace("/c", "ignored"));
  // Not listening: no address, no installation, the rest all the same.
  JSONValue status = hooks->status();
  EXPECT_TRUE(status.find("receiverUrl")->isNull());
  EXPECT_EQ(status.text("hookScriptPath", ""), (hookFolder() / "pet-brannock-agent-hook.js").string());
  EXPECT_EQ(status.text("commandPath", ""), status.text("hookScriptPath", "-"));
  EXPECT_EQ(status.text("tokenPath", ""), (hookFolder() / "token.json").string());
  EXPECT_EQ(*status.find("counts"), parseJSON(R"({"pending":0,"allowed":2,"ignored":1})"));
  EXPECT_EQ(status.find("hasToken")->boolean(), true);
  EXPECT_EQ(status.find("enabled")->boolean(), true);
  EXPECT_EQ(failureWord([&] { hooks->repairHooks(); }), "hook_receiver_unavailable");
  EXPECT_FALSE(fs::exists(hookFolder() / "token.json"));

  runTask(executor, hooks->start());
  status = hooks->status();
  EXPECT_EQ(status.text("receiverUrl", ""), *hooks->receiverURL());
}

TEST_F(AgentHookServiceTest, StartingInstallsTheScriptAndTheConnectionFile) {
  auto hooks = make();
  runTask(executor, hooks->start());
  const std::string url = *hooks->receiverURL();
  const auto connection = [&] { return parseJSON(readFile(hookFolder() / "token.json")); };
  EXPECT_EQ(connection(), JSONValue::object({{"url", url}, {"token", kToken}}));
  EXPECT_EQ(readFile(hookFolder() / "pet-brannock-agent-hook.js"), kScript);
  EXPECT_EQ(modeOf(hookFolder() / "token.json"), 0600u);
  EXPECT_EQ(modeOf(hookFolder() / "pet-brannock-agent-hook.js"), 0600u);
  EXPECT_EQ(modeOf(hookFolder()), 0700u);

  // A second start keeps the listener; a rotation rewrites the file.
  runTask(executor, hooks->start());
  EXPECT_EQ(*hooks->receiverURL(), url);
  const std::string rotated(64, 'r');
  hooks->rotateToken(rotated);
  EXPECT_EQ(connection(), JSONValue::object({{"url", url}, {"token", rotated}}));
  EXPECT_EQ(hooks->status().find("hasToken")->boolean(), true);

  // A restart listens on a new port and says so.
  hooks->stop();
  EXPECT_FALSE(hooks->receiverURL());
  runTask(executor, hooks->start());
  EXPECT_NE(*hooks->receiverURL(), url);
  EXPECT_EQ(connection().text("url", ""), *hooks->receiverURL());

  // Without the script among the resources the start fails and the
  // receiver stops again; the connection file stays as it was.
  hooks->stop();
  const std::string before = readFile(hookFolder() / "token.json");
  fs::remove(resources / "agent-hooks" / "pet-brannock-agent-hook.js");
  EXPECT_EQ(failureWord([&] { runTask(executor, hooks->start()); }), "hook_script_missing");
  EXPECT_TRUE(hooks->stopped());
  EXPECT_FALSE(hooks->receiverURL());
  EXPECT_EQ(readFile(hookFolder() / "token.json"), before);
}

// One request to the receiver from another thread while the executor runs
// the receiver; answers the whole reply.
std::string post(ManualExecutor& executor, const std::string& url, const std::string& request) {
  const std::string prefix = "http://127.0.0.1:";
  const int port = std::stoi(url.substr(prefix.size()));
  std::string reply;
  bool done = false;
  std::thread client([&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    executor.post([&done] { done = true; });
  });
  executor.runUntil([&] { return done; });
  client.join();
  return reply;
}

std::string request(const std::string& token, const std::string& body) {
  return "POST /agent-hooks/event HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string replyBody(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

TEST_F(AgentHookServiceTest, AnEventPostedToTheReceiverReachesIntakeAndItsWordComesBack) {
  auto hooks = running();
  const std::string url = *hooks->receiverURL();
  const std::string connection = readFile(hookFolder() / "token.json");
  const std::string token = parseJSON(connection).text("token", "");

  std::string reply = post(executor, url, request(token, "{}"));
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 202 ")) << reply;
  EXPECT_EQ(parseJSON(replyBody(reply)), parseJSON(R"({"ok":true,"result":"invalid_workspace"})"));

  const std::string event = R"({"cwd":"/work/project","source":"claude-code","eventType":"stop",)"
                            R"("sessionId":"s1","summaryText":"Refactored the parser."})";
  reply = post(executor, url, request(token, event));
  EXPECT_EQ(parseJSON(replyBody(reply)), parseJSON(R"({"ok":true,"result":"accepted"})"));
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0].eventType(), "stop");

  EXPECT_TRUE(post(executor, url, request(std::string(32, 'w'), "{}")).starts_with("HTTP/1.1 401 "));
  hooks->setEnabled(false);
  EXPECT_TRUE(post(executor, url, request(token, "{}")).starts_with("HTTP/1.1 204 "));
}

}  // namespace
}  // namespace kw::testing
