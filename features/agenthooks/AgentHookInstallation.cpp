#include "features/agenthooks/AgentHookInstallation.h"

#include <array>
#include <system_error>

#include "support/json/JSON.h"

namespace kw {
namespace {

constexpr std::string_view claudeSource = " --source claude-code";
constexpr std::string_view codexSource = " --source codex";

JSONValue commandHooks(const std::string& command) {
  return JSONValue::array({JSONValue::object({{"type", "command"}, {"command", command}})});
}

// A JSON string literal that is also a TOML basic string: TOML knows no
// "\/" escape (so slashes stay as they are) and refuses a raw U+007F, which
// JSON lets through.
std::string tomlString(std::string_view s) {
  std::string json;
  appendJSONString(json, s, false);
  std::string out;
  out.reserve(json.size());
  for (const char c : json) {
    if (c == '\x7f') {
      out += "\\u007F";
    } else {
      out += c;
    }
  }
  return out;
}

const JSONValue* member(const JSONValue& document, std::string_view name) {
  const auto* members = document.object();
  if (members == nullptr) return nullptr;
  const auto found = members->find(name);
  return found == members->end() ? nullptr : &found->second;
}

}  // namespace

std::string AgentHookInstallation::hookCommand(const std::filesystem::path& scriptPath) {
  std::string command = "node '";
  for (const char c : scriptPath.string()) {
    if (c == '\'') {
      command += "'\\''";
    } else {
      command += c;
    }
  }
  command += '\'';
  return command;
}

std::string AgentHookInstallation::claudeFragment(const std::filesystem::path& scriptPath) {
  const std::string command = hookCommand(scriptPath) + std::string(claudeSource);
  const JSONValue plain = JSONValue::array({JSONValue::object({{"hooks", commandHooks(command)}})});
  const JSONValue notification = JSONValue::array(
      {JSONValue::object({{"matcher", "permission_prompt|idle_prompt"}, {"hooks", commandHooks(command)}})});
  const JSONValue fragment = JSONValue::object({{"hooks", JSONValue::object({
                                                              {"Stop", plain},
                                                              {"UserPromptSubmit", plain},
                                                              {"SessionEnd", plain},
                                                              {"PermissionRequest", plain},
                                                              {"Notification", notification},
                                                          })}});
  return writeJSON(fragment);
}

std::string AgentHookInstallation::codexFragment(const std::filesystem::path& scriptPath) {
  const std::string command = tomlString(hookCommand(scriptPath) + std::string(codexSource));
  constexpr std::array<std::string_view, 4> events = {"Stop", "UserPromptSubmit", "PermissionRequest", "SessionEnd"};
  std::string out;
  for (const auto event : events) {
    if (!out.empty()) out += "\n\n";
    out += "[[hooks.";
    out += event;
    out += "]]\n[[hooks.";
    out += event;
    out += ".hooks]]\ntype = \"command\"\ncommand = ";
    out += command;
  }
  return out;
}

std::string AgentHookInstallation::installPrompt(const std::filesystem::path& scriptPath) {
  return "Connect the existing Kelwick hook to the lifecycle and permission events below. Claude Code also uses "
         "Notification (permission_prompt|idle_prompt); Codex has no Notification hook. PermissionRequest returns "
         "no decision and never waits for approval. Do not install PostToolUse. For an older installation, use "
         "Repair hooks first, then update this configuration. Preserve unrelated configuration and replace "
         "duplicate Kelwick hooks.\n\nClaude Code:\n" +
         claudeFragment(scriptPath) + "\n\nCodex:\n" + codexFragment(scriptPath);
}

JSONValue AgentHookInstallation::status(const JSONValue& settings, const std::filesystem::path& hookDirectory,
                                        const std::optional<std::string>& receiverURL, bool hasToken) {
  const std::filesystem::path scriptPath = hookDirectory / scriptFileName;
  const std::string scriptText = scriptPath.string();

  const JSONValue* enabled = member(settings, "enabled");
  const JSONValue* notifyWaits = member(settings, "notifyWaits");
  const JSONValue* workspaces = member(settings, "workspaces");
  JSONValue workspaceList = workspaces != nullptr && workspaces->isArray() ? *workspaces : JSONValue(JSONValue::Array{});

  std::int64_t pending = 0, allowed = 0, ignored = 0;
  for (const JSONValue& entry : workspaceList.values()) {
    const JSONValue* status = member(entry, "status");
    if (status == nullptr || !status->isString()) continue;
    if (status->text() == "pending") ++pending;
    if (status->text() == "allowed") ++allowed;
    if (status->text() == "ignored") ++ignored;
  }

  return JSONValue::object({
      {"enabled", enabled != nullptr && enabled->isBool() ? *enabled->boolean() : false},
      {"notifyWaits", notifyWaits != nullptr && notifyWaits->isBool() ? *notifyWaits->boolean() : true},
      {"hasToken", hasToken},
      {"receiverUrl", receiverURL ? JSONValue(*receiverURL) : JSONValue(nullptr)},
      {"hookScriptPath", scriptText},
      {"tokenPath", (hookDirectory / tokenFileName).string()},
      {"commandPath", scriptText},
      {"workspaces", std::move(workspaceList)},
      {"counts", JSONValue::object({{"pending", pending}, {"allowed", allowed}, {"ignored", ignored}})},
      {"snippets", JSONValue::object({{"claude", claudeFragment(scriptPath)}, {"codex", codexFragment(scriptPath)}})},
      {"installPrompt", installPrompt(scriptPath)},
  });
}

std::string AgentHookInstallation::connectionFile(const std::string& receiverURL, const std::string& token) {
  return writeJSON(JSONValue::object({{"url", receiverURL}, {"token", token}}));
}

std::optional<std::filesystem::path> AgentHookInstallation::scriptResource(
    const std::filesystem::path& resourcesDirectory) {
  std::filesystem::path path = resourcesDirectory / scriptResourcePath;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

}  // namespace kw
