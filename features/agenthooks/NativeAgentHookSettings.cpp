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

  // The entry of the folder, by its canonical path or the path as given.
  const auto entryOf = [&](JSONValue::Array& workspaces) -> JSONValue* {
    for (JSONValue& candidate : workspaces) {
      const JSONValue* path = candidate.find("rootPath");
      if (path && (*path == JSONValue(*canonical) || *path == JSONValue(rootPath))) return &candidate;
    }
    return nullptr;
  };
  const std::string workspaceId = hash(*canonical);
  if (status == "ignored") {
    JSONValue::Array registered = arrayOf(document(), "workspaces");
    if (!entryOf(registered)) throw NativeError("workspace_not_registered");
    auto clearing = clearWaits([workspaceId](const JSONValue& wait) {
      const JSONValue* id = wait.find("workspaceId");
      return id && *id == JSONValue(workspaceId);
    });
    co_await clearing;
  }

  // Read after the waits were cleared: an event may have registered a
  // folder meanwhile, and the save must keep it.
  JSONValue::Object doc = document();
  JSONValue::Array workspaces = arrayOf(doc, "workspaces");
  JSONValue* entry = entryOf(workspaces);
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
  doc.insert_or_assign("workspaces", std::move(workspaces));
  {
    auto saving = save(JSONValue(std::move(doc)));
    co_await saving;
  }
  // The folder's buffered facts go with it; left in the buffer, the first of
  // them would stop every later flush, and the store stops intake on a
  // failed flush.
  if (status == "ignored") {
    auto dropping = dropFacts(workspaceId);
    co_await dropping;
  }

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
