#include "features/agenthooks/AgentHookInstallation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/support/files/TemporaryFolder.h"

extern char** environ;

namespace {

using kw::AgentHookInstallation;
using kw::JSONValue;
namespace fs = std::filesystem;

// A member or element, or null when there is none.
const JSONValue& at(const JSONValue& value, std::string_view key) {
  static const JSONValue none;
  const JSONValue* found = value.find(key);
  return found != nullptr ? *found : none;
}
const JSONValue& at(const JSONValue& value, std::size_t index) {
  static const JSONValue none;
  return index < value.values().size() ? value.values()[index] : none;
}

// Runs a program with `input` on its standard input and returns its
// standard output, or none when it fails.
std::optional<std::string> run(const std::vector<std::string>& arguments, const std::string& input) {
  kw::testing::TemporaryFolder folder;
  kw::testing::writeFile(folder / "in", input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (folder / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  std::vector<std::string> owned = arguments;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::nullopt;
  const std::optional<int> status = kwtest::waitForExit(pid, 30000);
  if (status != 0) return std::nullopt;
  return kw::testing::readFile(folder / "out");
}

// The Codex fragment as Python's TOML reader sees it, as JSON.
JSONValue readTOML(const std::string& toml) {
  const auto output = run({"python3", "-c",
                           "import json, sys, tomllib\n"
                           "print(json.dumps(tomllib.loads(sys.stdin.read())))"},
                          toml);
  if (!output) return JSONValue();
  return kw::parseJSON(*output);
}

const fs::path awkwardFolder = "/home/ada/My Projects/it's \"here\"/agent-hooks";

TEST(AgentHookInstallation, HookCommandQuotesThePathForTheShell) {
  struct Case {
    fs::path path;
    std::string command;
  };
  const Case cases[] = {
      {"/home/ada/.local/share/kelwick/agent-hooks/pet-brannock-agent-hook.js",
       "node '/home/ada/.local/share/kelwick/agent-hooks/pet-brannock-agent-hook.js'"},
      {"/home/ada/My Projects/hook.js", "node '/home/ada/My Projects/hook.js'"},
      {"/home/ada/it's/hook.js", "node '/home/ada/it'\\''s/hook.js'"},
      {"/tmp/''/hook.js", "node '/tmp/'\\'''\\''/hook.js'"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentHookInstallation::hookCommand(c.path), c.command);
}

// The command the agents get runs the script at that very path through a
// real shell, spaces, quotes and dollar signs included.
TEST(AgentHookInstallation, TheAgentsCommandRunsTheScriptThroughTheShell) {
  kw::testing::TemporaryFolder folder;
  const fs::path scriptFolder = folder.path() / "My Hooks" / "it's \"$HOME\" `x`";
  fs::create_directories(scriptFolder);
  const fs::path script = scriptFolder / AgentHookInstallation::scriptFileName;
  kw::testing::writeFile(script, "process.stdout.write(JSON.stringify(process.argv.slice(1)));\n");

  const JSONValue claude = kw::parseJSON(AgentHookInstallation::claudeFragment(script));
  const std::string command = at(at(at(at(at(claude, "hooks"), "Stop"), std::size_t{0}), "hooks"), std::size_t{0}).text("command", "");
  const auto output = run({"/bin/sh", "-c", command}, "");
  ASSERT_TRUE(output);
  EXPECT_EQ(kw::parseJSON(*output), JSONValue::array({script.string(), "--source", "claude-code"}));
}

TEST(AgentHookInstallation, ClaudeFragmentHasFiveEventsAndOnlyNotificationMatches) {
  const fs::path script = awkwardFolder / AgentHookInstallation::scriptFileName;
  const std::string text = AgentHookInstallation::claudeFragment(script);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const JSONValue fragment = kw::parseJSON(text);
  ASSERT_EQ(fragment.dictionary().size(), 1u);
  const JSONValue& hooks = at(fragment, "hooks");
  ASSERT_EQ(hooks.dictionary().size(), 5u);
  const std::string command = AgentHookInstallation::hookCommand(script) + " --source claude-code";
  const JSONValue handler = JSONValue::array({JSONValue::object({{"type", "command"}, {"command", command}})});
  for (const char* event : {"Stop", "UserPromptSubmit", "SessionEnd", "PermissionRequest"}) {
    EXPECT_EQ(at(hooks, event), JSONValue::array({JSONValue::object({{"hooks", handler}})})) << event;
  }
  EXPECT_EQ(at(hooks, "Notification"),
            JSONValue::array({JSONValue::object({{"matcher", "permission_prompt|idle_prompt"}, {"hooks", handler}})}));
}

TEST(AgentHookInstallation, CodexFragmentIsFourBlocksInOrder) {
  const fs::path script = "/home/ada/hooks/pet-brannock-agent-hook.js";
  const std::string block = "]]\ntype = \"command\"\ncommand = \"node '/home/ada/hooks/pet-brannock-agent-hook.js' --source codex\"";
  EXPECT_EQ(AgentHookInstallation::codexFragment(script),
            "[[hooks.Stop]]\n[[hooks.Stop.hooks" + block + "\n\n" +
                "[[hooks.UserPromptSubmit]]\n[[hooks.UserPromptSubmit.hooks" + block + "\n\n" +
                "[[hooks.PermissionRequest]]\n[[hooks.PermissionRequest.hooks" + block + "\n\n" +
                "[[hooks.SessionEnd]]\n[[hooks.SessionEnd.hooks" + block);
}

// A TOML reader takes what a JSON string literal may hold only in part:
// "\/" and a raw DEL are JSON but not TOML.
TEST(AgentHookInstallation, CodexFragmentReadsAsTOMLForAnAwkwardPath) {
  const fs::path folders[] = {awkwardFolder, "/home/ada/back\\slash/tab\there/del\x7f/ü"};
  for (const auto& folder : folders) {
    const fs::path script = folder / AgentHookInstallation::scriptFileName;
    const JSONValue config = readTOML(AgentHookInstallation::codexFragment(script));
    ASSERT_TRUE(config.isObject()) << folder;
    const JSONValue& hooks = at(config, "hooks");
    std::vector<std::string> events;
    for (const auto& [event, _] : hooks.dictionary()) events.push_back(event);
    EXPECT_EQ(hooks.dictionary().size(), 4u);
    EXPECT_FALSE(hooks.dictionary().contains("Notification"));
    const std::string command = AgentHookInstallation::hookCommand(script) + " --source codex";
    for (const char* event : {"Stop", "UserPromptSubmit", "PermissionRequest", "SessionEnd"}) {
      EXPECT_EQ(at(hooks, event), JSONValue::array({JSONValue::object({{"hooks", JSONValue::array({JSONValue::object(
                                                                                  {{"type", "command"},
                                                                                   {"command", command}})})}})}))
          << event << " in " << folder;
    }
  }
}

JSONValue workspace(const char* root, JSONValue status) {
  return JSONValue::object({{"rootPath", root}, {"status", std::move(status)}, {"receivedCount", 0}});
}

TEST(AgentHookInstallation, StatusCountsWorkspacesAndListsPathsAndFragments) {
  const fs::path folder = "/home/ada/.local/share/kelwick/capture/agent-hooks";
  const JSONValue workspaces = JSONValue::array({
      workspace("/src/a", "allowed"),
      workspace("/src/b", "pending"),
      workspace("/src/c", "allowed"),
      workspace("/src/d", "paused"),
      JSONValue::object({{"rootPath", "/src/e"}}),
      workspace("/src/f", 3),
  });
  const JSONValue settings =
      JSONValue::object({{"enabled", true}, {"notifyWaits", false}, {"workspaces", workspaces}, {"waitOutbox", JSONValue::array({})}});
  const JSONValue status =
      AgentHookInstallation::status(settings, folder, std::string("http://127.0.0.1:41234/agent-hooks/event"));

  const fs::path script = folder / "pet-brannock-agent-hook.js";
  const std::string claude = AgentHookInstallation::claudeFragment(script);
  const std::string codex = AgentHookInstallation::codexFragment(script);
  const JSONValue expected = JSONValue::object({
      {"enabled", true},
      {"notifyWaits", false},
      {"hasToken", true},
      {"receiverUrl", "http://127.0.0.1:41234/agent-hooks/event"},
      {"hookScriptPath", script.string()},
      {"tokenPath", (folder / "token.json").string()},
      {"commandPath", script.string()},
      {"workspaces", workspaces},
      {"counts", JSONValue::object({{"pending", 1}, {"allowed", 2}, {"ignored", 0}})},
      {"snippets", JSONValue::object({{"claude", claude}, {"codex", codex}})},
      {"installPrompt",
       "Connect the existing Kelwick hook to the lifecycle and permission events below. Claude Code also uses "
       "Notification (permission_prompt|idle_prompt); Codex has no Notification hook. PermissionRequest returns no "
       "decision and never waits for approval. Do not install PostToolUse. For an older installation, use Repair "
       "hooks first, then update this configuration. Preserve unrelated configuration and replace duplicate Kelwick "
       "hooks.\n\nClaude Code:\n" +
           claude + "\n\nCodex:\n" + codex},
  });
  EXPECT_EQ(status, expected);
}

TEST(AgentHookInstallation, StatusOfAnEmptyOrMalformedDocumentWithoutReceiver) {
  const JSONValue documents[] = {
      JSONValue(),
      JSONValue::array({1}),
      JSONValue::object({{"enabled", "yes"}, {"notifyWaits", 0}, {"workspaces", JSONValue::object({})}}),
  };
  for (const auto& settings : documents) {
    const JSONValue status = AgentHookInstallation::status(settings, "/hooks", std::nullopt);
    EXPECT_EQ(status.dictionary().size(), 11u);
    EXPECT_EQ(at(status, "enabled"), JSONValue(false));
    EXPECT_EQ(at(status, "notifyWaits"), JSONValue(true));
    EXPECT_EQ(at(status, "hasToken"), JSONValue(true));
    EXPECT_TRUE(at(status, "receiverUrl").isNull());
    EXPECT_EQ(at(status, "workspaces"), JSONValue::array({}));
    EXPECT_EQ(at(status, "counts"), JSONValue::object({{"pending", 0}, {"allowed", 0}, {"ignored", 0}}));
    EXPECT_EQ(at(status, "hookScriptPath"), JSONValue("/hooks/pet-brannock-agent-hook.js"));
    EXPECT_EQ(at(status, "commandPath"), at(status, "hookScriptPath"));
    EXPECT_FALSE(at(at(status, "snippets"), "codex").text().empty());
  }
}

TEST(AgentHookInstallation, ConnectionFileHoldsExactlyTheAddressAndToken) {
  const std::string token(40, 'k');
  const JSONValue file =
      kw::parseJSON(AgentHookInstallation::connectionFile("http://127.0.0.1:5000/agent-hooks/event", token));
  EXPECT_EQ(file, JSONValue::object({{"url", "http://127.0.0.1:5000/agent-hooks/event"}, {"token", token}}));
}

TEST(AgentHookInstallation, ScriptResourceIsFoundOnlyAsARegularFile) {
  EXPECT_TRUE(AgentHookInstallation::scriptResource(KW_AGENT_HOOK_RESOURCES));

  kw::testing::TemporaryFolder folder;
  EXPECT_FALSE(AgentHookInstallation::scriptResource(folder.path()));
  fs::create_directories(folder / "agent-hooks" / "pet-brannock-agent-hook.js");
  EXPECT_FALSE(AgentHookInstallation::scriptResource(folder.path()));
  fs::remove(folder / "agent-hooks" / "pet-brannock-agent-hook.js");
  kw::testing::writeFile(folder / "agent-hooks" / "pet-brannock-agent-hook.js", "// hook\n");
  EXPECT_EQ(AgentHookInstallation::scriptResource(folder.path()), folder / "agent-hooks" / "pet-brannock-agent-hook.js");
}

}  // namespace
