// What the user changes about intake (the switch, a workspace's status, the
// token), the installation of the hook script and its connection file, and
// the receiver's start and stop.

#include <string>
#include <system_error>
#include <utility>

#include "features/agenthooks/AgentHookInstallation.h"
#include "features/agenthooks/AgentHookReceiver.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/files/CheckedFile.h"

namespace kw {

void NativeAgentHookService::setEnabled(bool enabled) {
  if (!enabled) clearWaits();
  JSONValue::Object doc = document();
  doc.insert_or_assign("enabled", enabled);
  saveSettings(JSONValue(std::move(doc)));
}

Task<JSONValue> NativeAgentHookService::setWorkspace(std::string rootPath, std::string status) {
  if (status != "allowed" && status != "ignored") throw NativeError("workspace_not_authorized");
  const LivenessToken alive = life_.token();
  auto authorizing = operations_.authorizeWorkspace(rootPath, status == "allowed" ? "allow" : "deny");
  const std::optional<std::string> canonical = co_await authorizing;
  if (!alive) throw CancellationError();
  if (!canonical || *canonical == "/") throw NativeError("workspace_not_authorized");

  JSONValue::Array workspaces = arrayOf(document(), "workspaces");
  JSONValue* entry = nullptr;
  for (JSONValue& candidate : workspaces) {
    const JSONValue* path = candidate.find("rootPath");
    if (path && (*path == JSONValue(*canonical) || *path == JSONValue(rootPath))) {
      entry = &candidate;
      break;
    }
  }
  if (!entry) {
    if (status == "ignored") throw NativeError("workspace_not_registered");
    const std::string created = nowText();
    workspaces.push_back(JSONValue::object({{"rootPath", *canonical},
                                            {"status", "pending"},
                                            {"source", "manual"},
                                            {"receivedCount", 0},
                                            {"firstSeenAt", created},
                                            {"lastSeenAt", created},
                                            {"lastReceivedAt", nullptr}}));
    entry = &workspaces.back();
  }
  JSONValue::Object changed = entry->isObject() ? entry->dictionary() : JSONValue::Object{};
  changed.insert_or_assign("rootPath", *canonical);
  changed.insert_or_assign("status", status);
  *entry = JSONValue(std::move(changed));

  const std::string workspaceId = hash(*canonical);
  if (status == "ignored") {
    clearWaits([&workspaceId](const JSONValue& wait) {
      const JSONValue* id = wait.find("workspaceId");
      return id && *id == JSONValue(workspaceId);
    });
  }
  JSONValue::Object doc = document();
  doc.insert_or_assign("workspaces", std::move(workspaces));
  saveSettings(JSONValue(std::move(doc)));
  // The folder's buffered facts go with it; left in the buffer, the first of
  // them would stop every later flush, and the store stops intake on a
  // failed flush.
  if (status == "ignored") dropFacts(workspaceId);

  auto flushing = flushWaits();
  co_await flushing;
  if (!alive) throw CancellationError();
  co_return this->status();
}

void NativeAgentHookService::rotateToken(const std::string& token) {
  if (!validToken(token)) throw NativeError("invalid_hook_token");
  token_ = token;
  repairHooks();
}

JSONValue NativeAgentHookService::status() const {
  return AgentHookInstallation::status(settings_, directory_, receiverURL());
}

void NativeAgentHookService::repairHooks() {
  const std::optional<std::string> url = receiverURL();
  if (!url) throw NativeError("hook_receiver_unavailable");
  const std::optional<std::filesystem::path> script = AgentHookInstallation::scriptResource(resources_);
  if (!script) throw NativeError("hook_script_missing");
  std::error_code error;
  const std::optional<std::string> bytes = readCheckedFile(*script, fileLimit, error, HardLinks::accept);
  if (!bytes) throw std::system_error(error, script->string());
  write(*bytes, directory_ / AgentHookInstallation::scriptFileName, calls_);
  write(AgentHookInstallation::connectionFile(*url, token_), directory_ / AgentHookInstallation::tokenFileName, calls_);
}

Task<void> NativeAgentHookService::start() {
  if (!receiver_->stopped()) co_return;
  const LivenessToken alive = life_.token();
  auto starting = receiver_->start();
  co_await starting;
  if (!alive) throw NativeError("hook_receiver_unavailable");
  try {
    repairHooks();
  } catch (...) {
    stop();
    throw;
  }
}

void NativeAgentHookService::stop() { receiver_->stop(); }

}  // namespace kw
