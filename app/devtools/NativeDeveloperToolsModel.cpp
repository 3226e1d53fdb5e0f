#include "app/devtools/NativeDeveloperToolsModel.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/devtools/NativeDeveloperStore.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr std::string_view kRawValues[] = {"runtime", "activity", "character", "trace", "live"};
constexpr std::string_view kTitleKeys[] = {"运行状态", "活动诊断", "角色状态", "提示追踪", "模型与日志"};

std::string stringMember(const JSONValue& value, std::string_view key, const std::string& fallback) {
  const JSONValue* member = value.find(key);
  return member && member->isString() ? member->text() : fallback;
}

}  // namespace

std::string_view rawValue(NativeDeveloperWorkspace workspace) {
  return kRawValues[static_cast<std::size_t>(workspace)];
}

std::optional<NativeDeveloperWorkspace> nativeDeveloperWorkspace(std::string_view raw) {
  for (NativeDeveloperWorkspace workspace : kNativeDeveloperWorkspaces) {
    if (rawValue(workspace) == raw) return workspace;
  }
  return std::nullopt;
}

std::string title(NativeDeveloperWorkspace workspace) { return L(kTitleKeys[static_cast<std::size_t>(workspace)]); }

NativeDeveloperToolsModel::NativeDeveloperToolsModel(NativeDeveloperStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeDeveloperToolsModel::~NativeDeveloperToolsModel() { liveness_.invalidate(); }

void NativeDeveloperToolsModel::changed() {
  if (onChanged) onChanged();
}

void NativeDeveloperToolsModel::start(std::function<Task<void>(LivenessToken)> flow) {
  const LivenessToken alive = liveness_.token();
  spawnWhileAlive(main_, alive, [flow = std::move(flow), alive] { return flow(alive); });
}

void NativeDeveloperToolsModel::appear() {
  start([this](LivenessToken alive) { return refreshFlow(std::move(alive)); });
}

void NativeDeveloperToolsModel::select(NativeDeveloperWorkspace workspace) {
  if (workspace == workspace_) return;
  workspace_ = workspace;
  extra_ = JSONValue();
  changed();
  start([this](LivenessToken alive) { return refreshFlow(std::move(alive)); });
}

void NativeDeveloperToolsModel::setLevel(std::string level) {
  if (level == level_) return;
  level_ = std::move(level);
  changed();
  start([this](LivenessToken alive) { return refreshFlow(std::move(alive)); });
}

void NativeDeveloperToolsModel::setCorrelationID(std::string id) {
  if (id == correlationID_) return;
  correlationID_ = std::move(id);
  changed();
}

void NativeDeveloperToolsModel::setCharacterPatch(std::string text) {
  if (text == characterPatch_) return;
  characterPatch_ = std::move(text);
  changed();
}

void NativeDeveloperToolsModel::refreshPressed() {
  start([this](LivenessToken alive) { return refreshFlow(std::move(alive)); });
}

void NativeDeveloperToolsModel::applyCharacterPatch() {
  start([this, text = characterPatch_](LivenessToken alive) { return patchFlow(std::move(alive), text); });
}

void NativeDeveloperToolsModel::inspectRelated() { select(NativeDeveloperWorkspace::live); }

void NativeDeveloperToolsModel::clearLogs() {
  start([this](LivenessToken alive) { return actionFlow(std::move(alive), "logs.clear", true); });
}

void NativeDeveloperToolsModel::revealLogs() {
  start([this](LivenessToken alive) { return actionFlow(std::move(alive), "logs.reveal", false); });
}

void NativeDeveloperToolsModel::openProfileFolder() { store_.openProfileFolder(); }

std::optional<std::string> NativeDeveloperToolsModel::copyOf(const JSONValue& value) {
  try {
    return writeJSON(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Task<void> NativeDeveloperToolsModel::refresh() { return refreshFlow(liveness_.token()); }

Task<void> NativeDeveloperToolsModel::refreshFlow(LivenessToken alive) {
  if (!alive) co_return;
  std::string command;
  JSONValue::Object params;
  switch (workspace_) {
    case NativeDeveloperWorkspace::runtime: command = "app.info"; break;
    case NativeDeveloperWorkspace::live:
      command = "diagnostics.logs";
      params = {{"level", JSONValue(level_)}, {"correlationId", JSONValue(correlationID_)}};
      break;
    default:
      model_ = JSONValue();
      changed();
      co_return;
  }
  busy_ = true;
  changed();
  auto performing = brannockPerform(store_.pageCommands(), command, std::move(params), false);
  std::optional<JSONValue> answer = co_await performing;
  if (!alive) co_return;
  model_ = answer ? std::move(*answer) : JSONValue();
  busy_ = false;
  changed();
}

Task<void> NativeDeveloperToolsModel::patchFlow(LivenessToken alive, std::string text) {
  if (!alive) co_return;
  JSONValue patch;
  try {
    patch = parseJSON(text);
  } catch (...) {
    store_.pageCommands().showError(std::current_exception(), "developer.character_patch");
    co_return;
  }
  if (!patch.isObject()) {
    store_.pageCommands().showError(
        std::make_exception_ptr(NativeError(L("状态补丁必须是 JSON 对象"), "character_patch_not_object")),
        "developer.character_patch");
    co_return;
  }
  auto performing = brannockPerform(store_.pageCommands(), "character.patch", patch.dictionary(), true);
  std::optional<JSONValue> answer = co_await performing;
  if (!alive) co_return;
  extra_ = answer ? std::move(*answer) : JSONValue();
  changed();
  auto refreshing = refreshFlow(alive);
  co_await refreshing;
}

Task<void> NativeDeveloperToolsModel::actionFlow(LivenessToken alive, std::string command, bool thenRefresh) {
  if (!alive) co_return;
  auto performing = brannockPerform(store_.pageCommands(), command, {}, true);
  std::optional<JSONValue> answer = co_await performing;
  if (!alive) co_return;
  extra_ = answer ? std::move(*answer) : JSONValue();
  changed();
  if (!thenRefresh) co_return;
  auto refreshing = refreshFlow(alive);
  co_await refreshing;
}

std::vector<std::string> NativeDeveloperToolsModel::runtimeLines() const {
  const std::string unknown = L("未知");
  const std::string notConnected = L("未连接");
  std::vector<std::string> lines;
  std::string first = store_.statusLine();
  const std::string provider = stringMember(store_.settings(), "aiProvider", "");
  if (!provider.empty()) first += (first.empty() ? "" : " · ") + provider;
  lines.push_back(first);
  lines.push_back(L("版本 %@", {stringMember(model_, "version", unknown)}));
  lines.push_back(L("构建号：%@", {stringMember(model_, "buildNumber", unknown)}));
  lines.push_back(L("分发：%@", {stringMember(model_, "distribution", unknown)}));
  lines.push_back(L("发布通道：%@", {stringMember(model_, "releaseChannel", unknown)}));
  lines.push_back(L("提交：%@", {stringMember(model_, "shortCommitSha", unknown)}));
  const auto session = store_.backendSession();
  lines.push_back(L("后端：%@", {session && !session->endpoint.empty() ? session->endpoint : notConnected}));
  std::string capabilities;
  if (session) {
    std::vector<std::string> names = session->capabilities;
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) capabilities += (i ? ", " : "") + names[i];
  }
  lines.push_back(L("会话能力：%@", {session ? capabilities : notConnected}));
  return lines;
}

}  // namespace kw
