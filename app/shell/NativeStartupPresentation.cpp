#include "app/shell/NativeStartupPresentation.h"

#include "app/shell/NativeWindowPolicy.h"
#include "app/shell/ShellArguments.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

bool NativeStartupPresentation::onboardingCompleted(const JSONValue& settings) {
  const JSONValue* onboarding = settings.find(settingsKey::onboarding);
  const JSONValue* completed = onboarding != nullptr ? onboarding->find("completedAt") : nullptr;
  return completed != nullptr && completed->isString();
}

bool NativeStartupPresentation::brannockVisible(const JSONValue& settings) {
  const JSONValue* visible = settings.find(settingsKey::brannockVisible);
  return visible == nullptr || visible->boolean() != false;
}

double NativeStartupPresentation::modelScale(const JSONValue& settings) {
  const JSONValue* scale = settings.find(settingsKey::scale);
  if (scale == nullptr) return 0.5;
  return scale->number().value_or(0.5);
}

NativeStartupPresentation NativeStartupPresentation::decide(bool workspaceRequested,
                                                            const std::vector<std::string>& arguments,
                                                            const JSONValue& settings) {
  const bool completed = onboardingCompleted(settings);
  std::string mode = "workspace";
  if (!workspaceRequested) {
    // Only the Boolean false keeps the workbench away; absent or any other
    // value opens it.
    const JSONValue* open = settings.find(settingsKey::openWorkspaceOnLaunch);
    const bool openWorkspace = open == nullptr || open->boolean() != false;
    // A launch at login is the autostart entry's --launch-at-login.
    mode = NativeWindowPolicy::startup(quietLaunch(arguments), hasFlag("--launch-at-login", arguments), completed,
                                       openWorkspace);
  }
  return {mode, NativeWindowPolicy::startupPetVisible(mode, completed, brannockVisible(settings))};
}

}  // namespace kw
