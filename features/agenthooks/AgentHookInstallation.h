#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// What the coding agents are told to run and what the settings pages show
// about it. Pure: nothing here reads or writes the hook folder; the hook
// object writes the files and hands its document and address in.
struct AgentHookInstallation {
  // The file names inside the hook folder.
  static constexpr std::string_view scriptFileName = "pet-brannock-agent-hook.js";
  static constexpr std::string_view tokenFileName = "token.json";
  // Where the script sits among the application's resources (the
  // presentation resources folder, resources/ of the runtime folder).
  static constexpr std::string_view scriptResourcePath = "agent-hooks/pet-brannock-agent-hook.js";

  // "node '<path>'", the path single-quoted for a POSIX shell with each
  // single quote in it written as '\''. The agents append " --source ...".
  static std::string hookCommand(const std::filesystem::path& scriptPath);

  // The Claude Code settings fragment: compact JSON with the five hooks
  // (Stop, UserPromptSubmit, SessionEnd, PermissionRequest and Notification,
  // the last with its matcher) running the hook command with
  // " --source claude-code".
  static std::string claudeFragment(const std::filesystem::path& scriptPath);

  // The Codex configuration fragment: TOML blocks for Stop,
  // UserPromptSubmit, PermissionRequest and SessionEnd, in that order, one
  // empty line between them and no final line feed, each running the hook
  // command with " --source codex".
  static std::string codexFragment(const std::filesystem::path& scriptPath);

  // The text a user can hand to an agent to connect the hooks: the
  // instruction followed by both fragments.
  static std::string installPrompt(const std::filesystem::path& scriptPath);

  // The install status the settings pages show, from the intake settings
  // document (any JSON value), the hook folder, the receiver's address
  // while it listens, and whether a token is held. Never fails.
  static JSONValue status(const JSONValue& settings, const std::filesystem::path& hookDirectory,
                          const std::optional<std::string>& receiverURL, bool hasToken = true);

  // {"url": receiverURL, "token": token}, compact: the content of
  // "token.json".
  static std::string connectionFile(const std::string& receiverURL, const std::string& token);

  // The hook script among the application's resources under
  // `resourcesDirectory`; none when it is not there as a regular file.
  static std::optional<std::filesystem::path> scriptResource(const std::filesystem::path& resourcesDirectory);
};

}  // namespace kw
