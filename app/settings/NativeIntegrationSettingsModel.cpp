#include "app/settings/NativeIntegrationSettingsModel.h"

#include <cmath>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/design/BrannockPresentation.h"
#include "store/NativeSettingsStore.h"
#include "store/navigation/NativeSettingsRow.h"
#include "support/async/Executor.h"
#include "support/base/Numeric.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr std::string_view kIntake = "externalAgentActivity";
constexpr std::string_view kWebhook = "agentObservationWebhook";

const JSONValue& member(const JSONValue& value, std::string_view key) {
  static const JSONValue null;
  const JSONValue* found = value.find(key);
  return found ? *found : null;
}

}  // namespace

NativeIntegrationSettingsModel::NativeIntegrationSettingsModel(NativeSettingsStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeIntegrationSettingsModel::~NativeIntegrationSettingsModel() {
  liveness_.invalidate();
  if (appearance_) appearance_.cancel();
}

// --- Texts ---

std::string NativeIntegrationSettingsModel::pendingLine(double count) {
  // A count that is not finite or lies outside the 64-bit range is no
  // count at all: the line stays away rather than show a made-up number.
  if (!(count > 0) || !std::isfinite(count)) return {};
  const std::optional<std::int64_t> whole = exactInt64(std::trunc(count));
  if (!whole || *whole <= 0) return {};
  return L("%@ 个工作区等待确认", {std::to_string(*whole)});
}

std::string NativeIntegrationSettingsModel::testOutcome(const JSONValue& result) {
  if (result.text("status", "") == "sent") {
    return L("已发送 · 接收端回执 %@", {result.text("outcome", L("已接受"))});
  }
  return L("测试未发送：%@", {result.firstText({"error", "reason", "status"}, L("未返回回执"))});
}

std::string NativeIntegrationSettingsModel::instructions(const JSONValue& result) {
  const JSONValue& external = member(result, "externalAgent");
  const JSONValue& source = external.isObject() && !external.dictionary().empty() ? external : result;
  return source.firstText({"installPrompt", "receiverUrl", "status"}, L("连接状态已读取；详见运行诊断。"));
}

// --- Shell ---

JSONValue NativeIntegrationSettingsModel::settings() const { return store_.settingsReading().settings; }

bool NativeIntegrationSettingsModel::sandboxed() const { return store_.settingsReading().sandboxed; }

bool NativeIntegrationSettingsModel::eventPushAvailable() const {
  return store_.settingsReading().eventPushAvailable;
}

void NativeIntegrationSettingsModel::appear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
  if (!sandboxed()) appearance_ = spawn(main_, refreshExternal());
  NativeSettingsNavigation& navigation = store_.workbenchNavigation().settings();
  focusSeen_ = navigation.focusRequest().get();
  // The navigation announces before it changes: the request is read a
  // turn later.
  focusSubscription_ = navigation.onWillChange([this] {
    if (focusPosted_) return;
    focusPosted_ = true;
    main_.post([this, alive = liveness_.token()] {
      if (!alive) return;
      focusPosted_ = false;
      NativeSettingsNavigation& current = store_.workbenchNavigation().settings();
      if (current.focusRequest().get() == focusSeen_) return;
      focusSeen_ = current.focusRequest().get();
      followFocus();
    });
  });
  followFocus();
}

void NativeIntegrationSettingsModel::disappear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
  focusSubscription_ = {};
  focusPosted_ = false;
}

void NativeIntegrationSettingsModel::followFocus() {
  if (sandboxed()) return;
  const auto& destination = store_.workbenchNavigation().settings().destinationRowID();
  if (destination && *destination == rawValue(NativeSettingsRow::externalAgent)) openPage("external");
}

void NativeIntegrationSettingsModel::openPage(const std::string& id) {
  if (page_ == id) return;
  page_ = id;
  changed();
}

void NativeIntegrationSettingsModel::back() { openPage("root"); }

std::vector<std::string> NativeIntegrationSettingsModel::sections() const {
  std::vector<std::string> ids = nativeIntegrationSections(page_, eventPushAvailable());
  if (sandboxed()) std::erase(ids, std::string("external"));
  return ids;
}

std::vector<NativeIntegrationSettingsModel::RootRow> NativeIntegrationSettingsModel::rootRows() const {
  std::vector<RootRow> rows;
  if (page_ != "root") return rows;
  for (const std::string& id : sections()) {
    if (id == "external") {
      const double count = member(store_.settingsReading().snapshot, "persistentT1").number("agentPendingCount", 0);
      rows.push_back({id, L("外部 Agent"), pendingLine(count), std::string(rawValue(NativeSettingsRow::externalAgent))});
    } else {
      rows.push_back({id, L("发送给自己的 Agent"), {}, std::string(rawValue(NativeSettingsRow::webhook))});
    }
  }
  return rows;
}

Task<void> NativeIntegrationSettingsModel::refreshExternal() { return statusRead(liveness_.token()); }

Task<void> NativeIntegrationSettingsModel::statusRead(LivenessToken alive) {
  if (!alive) co_return;
  auto reading = brannockPerform(store_.pageCommands(), "integrations.status", {}, false);
  std::optional<JSONValue> result = co_await reading;
  if (!alive) co_return;
  externalStatus_ = result ? member(*result, "externalAgent") : JSONValue();
  changed();
}

// --- Coding-agent intake ---

bool NativeIntegrationSettingsModel::intakeEnabled() const {
  return member(settings(), kIntake).flag("enabled", false);
}

bool NativeIntegrationSettingsModel::notifyWaits() const {
  return member(settings(), kIntake).flag("notifyWaits", true);
}

bool NativeIntegrationSettingsModel::permissionSyncPending() const {
  return member(settings(), kIntake).flag("permissionSyncPending", false);
}

void NativeIntegrationSettingsModel::setIntakeEnabled(bool value) {
  patch(kIntake, {{"enabled", JSONValue(value)}});
}

void NativeIntegrationSettingsModel::setNotifyWaits(bool value) {
  patch(kIntake, {{"notifyWaits", JSONValue(value)}});
}

std::vector<NativeIntegrationSettingsModel::WorkspaceRow> NativeIntegrationSettingsModel::workspaceRows() const {
  std::vector<WorkspaceRow> rows;
  for (const JSONValue& element : externalStatus_.list("workspaces")) {
    rows.push_back({element.text("rootPath", ""), element.text("status", "") == "allowed"});
  }
  return rows;
}

std::string NativeIntegrationSettingsModel::statusLine() const {
  if (!intakeEnabled()) return L("接收已关闭");
  return L(externalStatus_.text("receiverUrl", "").empty() ? "接收服务尚未就绪" : "接收已开启，等待 Agent 事件");
}

Task<void> NativeIntegrationSettingsModel::authorizeWorkspace(std::optional<std::string> rootPath) {
  return authorize(liveness_.token(), std::move(rootPath));
}

void NativeIntegrationSettingsModel::chooseWorkspace() { spawn(main_, authorizeWorkspace(std::nullopt)); }

Task<void> NativeIntegrationSettingsModel::authorize(LivenessToken alive, std::optional<std::string> rootPath) {
  if (!alive || workspaceAuthorizing_) co_return;
  workspaceAuthorizing_ = true;
  changed();
  JSONValue::Object params;
  if (rootPath) params.emplace("rootPath", JSONValue(*rootPath));
  auto choosing = brannockPerform(store_.pageCommands(), "integrations.workspace.choose", std::move(params), false);
  std::optional<JSONValue> result = co_await choosing;
  if (!alive) co_return;
  if (result) {
    if (const std::string* path = member(*result, "path").string()) workspacePath_ = *path;
  }
  workspaceAuthorizing_ = false;
  changed();
}

void NativeIntegrationSettingsModel::confirmWorkspace() { spawn(main_, confirm(liveness_.token())); }

Task<void> NativeIntegrationSettingsModel::confirm(LivenessToken alive) {
  if (!alive || workspaceAuthorizing_) co_return;
  const std::string path = workspacePath_;
  if (path.empty()) co_return;
  workspaceAuthorizing_ = true;
  changed();
  auto allowing = brannockPerform(store_.pageCommands(), "integrations.workspace",
                                  {{"rootPath", JSONValue(path)}, {"status", JSONValue("allowed")}}, true);
  std::optional<JSONValue> result = co_await allowing;
  if (!alive) co_return;
  if (!result) {
    // The path stays for another try.
    workspaceAuthorizing_ = false;
    changed();
    co_return;
  }
  // A folder chosen meanwhile waits for its own confirmation.
  if (workspacePath_ == path) workspacePath_.clear();
  changed();
  auto again = statusRead(alive);
  co_await again;
  if (!alive) co_return;
  workspaceAuthorizing_ = false;
  changed();
}

void NativeIntegrationSettingsModel::workspaceAction(std::size_t index) {
  const JSONValue::Array& elements = externalStatus_.list("workspaces");
  if (index >= elements.size()) return;
  // The row's element as it is now: a status read that lands meanwhile
  // does not change what this press is about.
  spawn(main_, block(liveness_.token(), elements[index]));
}

Task<void> NativeIntegrationSettingsModel::block(LivenessToken alive, JSONValue element) {
  if (!alive || workspaceAuthorizing_) co_return;
  if (element.text("status", "") != "allowed") {
    // Allowing a listed folder takes two steps: the user confirms that
    // same folder in the chooser, then "允许此工作区".
    auto choosing = authorize(alive, element.text("rootPath", ""));
    co_await choosing;
    co_return;
  }
  workspaceAuthorizing_ = true;
  changed();
  // The element's own value, null when it has none: the store refuses
  // that, and the list is read again all the same.
  auto blocking = brannockPerform(store_.pageCommands(), "integrations.workspace",
                                  {{"rootPath", member(element, "rootPath")}, {"status", JSONValue("ignored")}}, true);
  co_await blocking;
  if (!alive) co_return;
  auto again = statusRead(alive);
  co_await again;
  if (!alive) co_return;
  workspaceAuthorizing_ = false;
  changed();
}

void NativeIntegrationSettingsModel::readInstructions() { spawn(main_, instructionsRead(liveness_.token())); }

Task<void> NativeIntegrationSettingsModel::instructionsRead(LivenessToken alive) {
  if (!alive) co_return;
  auto reading = brannockPerform(store_.pageCommands(), "integrations.status", {}, false);
  std::optional<JSONValue> result = co_await reading;
  if (!alive || !result) co_return;
  installInstructions_ = instructions(*result);
  changed();
}

void NativeIntegrationSettingsModel::repairHooks() {
  spawn(main_, maintenance(liveness_.token(), "integrations.hooks.repair"));
}

void NativeIntegrationSettingsModel::rotateToken() {
  spawn(main_, maintenance(liveness_.token(), "integrations.token.rotate"));
}

Task<void> NativeIntegrationSettingsModel::maintenance(LivenessToken alive, std::string command) {
  if (!alive) co_return;
  auto running = brannockPerform(store_.pageCommands(), std::move(command), {}, true);
  co_await running;
  if (!alive) co_return;
  auto again = statusRead(alive);
  co_await again;
}

// --- Event push ---

std::string NativeIntegrationSettingsModel::detailLevel() const {
  return member(settings(), kWebhook).text("detailLevel", "full");
}

bool NativeIntegrationSettingsModel::scope(std::string_view key) const {
  return member(member(settings(), kWebhook), "scopes").flag(key, true);
}

bool NativeIntegrationSettingsModel::pushEnabled() const {
  return member(settings(), kWebhook).flag("enabled", false);
}

void NativeIntegrationSettingsModel::setDetailLevel(const std::string& value) {
  patch(kWebhook, {{"detailLevel", JSONValue(value)}});
}

void NativeIntegrationSettingsModel::setScope(const std::string& key, bool value) {
  patch(kWebhook, {{"scopes", JSONValue::object({{key, JSONValue(value)}})}});
}

void NativeIntegrationSettingsModel::setPushEnabled(bool value) { patch(kWebhook, {{"enabled", JSONValue(value)}}); }

void NativeIntegrationSettingsModel::sendTest() { spawn(main_, test(liveness_.token())); }

Task<void> NativeIntegrationSettingsModel::test(LivenessToken alive) {
  if (!alive) co_return;
  auto testing = brannockPerform(store_.pageCommands(), "integrations.webhook.test", {}, false);
  std::optional<JSONValue> result = co_await testing;
  // A command that failed was shown by the store; the last outcome stays.
  if (!alive || !result) co_return;
  testResult_ = testOutcome(*result);
  changed();
}

// --- Shared ---

// One setting's change as a task of its own; the control keeps showing the
// published value, so a refused patch springs back by itself.
void NativeIntegrationSettingsModel::patch(std::string_view key, JSONValue::Object members) {
  JSONValue::Object body;
  body.emplace(std::string(key), JSONValue(std::move(members)));
  spawn(main_, store_.patchSettings(std::move(body), std::nullopt));
}

void NativeIntegrationSettingsModel::changed() {
  if (onChanged_) onChanged_();
}

}  // namespace kw
