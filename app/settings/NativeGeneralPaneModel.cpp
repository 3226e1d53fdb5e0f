#include "app/settings/NativeGeneralPaneModel.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/settings/NativeSettingsBindings.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr char statusCommand[] = "window.launchAtLogin.status";

const JSONValue* boolMember(const JSONValue& value, std::string_view key) {
  const JSONValue* found = value.find(key);
  return found && found->isBool() ? found : nullptr;
}

// Reads the login item's status into the settings view: the answer, or
// null when the read failed or was cancelled. A landing after the view was
// rebuilt for a new data source, or after it went, changes nothing.
Task<void> readStatus(NativeSettingsViewModel* view, NativePageCommands& commands, LivenessToken alive,
                      std::int64_t generation) {
  auto read = brannockPerform(commands, statusCommand, {}, false);
  std::optional<JSONValue> answer = co_await read;
  if (!alive || view->viewGeneration() != generation) co_return;
  view->setLoginStatus(answer ? std::move(*answer) : JSONValue());
}

Task<void> changeLaunch(NativeSettingsViewModel* view, NativePageCommands& commands, LivenessToken alive,
                        std::int64_t generation, bool enabled) {
  auto change = brannockPerform(commands, "window.launchAtLogin", {{"enabled", JSONValue(enabled)}}, true);
  co_await change;
  // Whatever became of the change, the switch shows the system's real
  // state again.
  auto read = readStatus(view, commands, std::move(alive), generation);
  co_await read;
}

Task<void> openLoginItemsTask(NativePageCommands& commands) {
  auto open = brannockPerform(commands, "window.launchAtLogin.open", {}, false);
  co_await open;
}

}  // namespace

std::vector<NativeGeneralPaneModel::Choice> NativeGeneralPaneModel::languageChoices() {
  return {{"system", L("跟随系统")}, {"zh-CN", L("简体中文")}, {"en-US", L("English")}, {"ja-JP", L("日本語")}};
}

std::string NativeGeneralPaneModel::language(const JSONValue& settings) {
  return NativeSettingsBindings::text(settings, "uiLanguage", "system");
}

bool NativeGeneralPaneModel::launchAtLogin(const JSONValue& settings, const JSONValue& loginStatus) {
  if (const JSONValue* enabled = boolMember(loginStatus, "enabled")) return *enabled->boolean();
  return NativeSettingsBindings::flag(settings, "launchAtLogin", false);
}

bool NativeGeneralPaneModel::requiresApproval(const JSONValue& loginStatus) {
  const JSONValue* approval = boolMember(loginStatus, "requiresApproval");
  return approval && *approval->boolean();
}

NativeGeneralPaneModel::NativeGeneralPaneModel(NativeSettingsViewModel& view) : view_(view) {}

NativeGeneralPaneModel::~NativeGeneralPaneModel() { disappear(); }

void NativeGeneralPaneModel::appear() {
  disappear();
  appearance_ = spawn(view_.executor(), readStatus(&view_, view_.store().pageCommands(), view_.alive(), view_.viewGeneration()));
}

void NativeGeneralPaneModel::disappear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
}

std::string NativeGeneralPaneModel::language() const { return language(view_.reading().settings); }

bool NativeGeneralPaneModel::launchAtLogin() const {
  return launchAtLogin(view_.reading().settings, view_.loginStatus());
}

bool NativeGeneralPaneModel::approvalFooter() const { return requiresApproval(view_.loginStatus()); }

bool NativeGeneralPaneModel::advancedShown() const {
  return advancedShown(view_.reading().hasOfficial, view_.developerUnlock().isUnlocked);
}

void NativeGeneralPaneModel::setLanguage(std::string_view value) {
  view_.write(NativeSettingsBindings::patch("uiLanguage", JSONValue(value)));
}

void NativeGeneralPaneModel::setLaunchAtLogin(bool enabled) {
  // Not kept: the change and its status read finish even when the pane
  // goes.
  spawn(view_.executor(), changeLaunch(&view_, view_.store().pageCommands(), view_.alive(), view_.viewGeneration(), enabled));
}

void NativeGeneralPaneModel::openLoginItems() {
  spawn(view_.executor(), openLoginItemsTask(view_.store().pageCommands()));
}

void NativeGeneralPaneModel::openLogs() { view_.openSheet(NativeSettingsSheet::logs); }

void NativeGeneralPaneModel::reviewOnboarding() { view_.requestOnboarding(); }

}  // namespace kw
