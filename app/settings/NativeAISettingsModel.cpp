#include "app/settings/NativeAISettingsModel.h"

#include <utility>

#include "app/settings/NativeModelConnectionDraft.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "store/navigation/NativeModelRoutes.h"

namespace kw {

NativeAISettingsModel::NativeAISettingsModel(NativeSettingsViewModel& window) : window_(window) {
  windowSubscription_ = window_.onChanged([this] { update(); });
}

NativeAISettingsModel::~NativeAISettingsModel() { liveness_.invalidate(); }

std::string_view NativeAISettingsModel::source() const {
  return nativeAISource(window_.reading().settings.text("aiProvider", ""));
}

bool NativeAISettingsModel::showsAccount() const { return window_.reading().hasOfficial; }

bool NativeAISettingsModel::showsAI() const {
  return !window_.reading().hasOfficial || window_.developerUnlock().isUnlocked;
}

bool NativeAISettingsModel::showsPending() const {
  return showsAI() && window_.reading().settings.flag("modelConfigurationPending", false);
}

bool NativeAISettingsModel::sourceFixed() const { return window_.reading().hasOfficial; }

bool NativeAISettingsModel::pickerEnabled() const {
  return window_.reading().settings.flag("modelConfigurationEditable", false);
}

std::optional<std::string> NativeAISettingsModel::pickerSelection() const {
  const std::string_view current = source();
  if (current == "cloud") return std::nullopt;
  return std::string(current);
}

NativeAISettingsModel::Below NativeAISettingsModel::below() const {
  if (sourceFixed()) return Below::nothing;
  if (!pickerEnabled()) return Below::administered;
  return source() == "cloud" ? Below::nothing : Below::connection;
}

std::string NativeAISettingsModel::providerSummary() const {
  // The provider alone: the model has a row of its own.
  JSONValue::Object provider;
  if (const JSONValue* saved = window_.reading().settings.find("aiProvider")) provider.emplace("aiProvider", *saved);
  return nativeAIConnectionSummary(JSONValue(std::move(provider)));
}

std::string NativeAISettingsModel::model() const { return window_.reading().settings.text("aiModel", ""); }

std::string NativeAISettingsModel::serviceAddress() const {
  if (window_.reading().hasOfficial) return {};
  return window_.reading().backendEndpoint;
}

void NativeAISettingsModel::chooseSource(std::string_view option) {
  // The selection follows the saved provider, never the click.
  if (!pickerEnabled() || sourceFixed() || option == source()) return;
  openConnection(std::string(option));
}

void NativeAISettingsModel::openConnection(std::optional<std::string> source) {
  if (window_.sheet()) return;
  JSONValue::Object seed;
  seed.emplace("settings", window_.store().settingsReading().settings);
  seed.emplace("source", source ? JSONValue(std::move(*source)) : JSONValue());
  window_.openCredentials(JSONValue(std::move(seed)));
}

void NativeAISettingsModel::openRoutes() { window_.openSheet(NativeSettingsSheet::routes); }

void NativeAISettingsModel::setAppeared(bool appeared) {
  paneAppeared_ = appeared;
  update();
}

// Coming on screen (the pane shown in a shown window), the pending
// configuration is checked once, on the next turn, as the pane's own task.
void NativeAISettingsModel::update() {
  const bool onScreen = paneAppeared_ && window_.shown();
  if (onScreen == onScreen_) return;
  onScreen_ = onScreen;
  liveness_.invalidate();
  if (!onScreen_) return;
  const LivenessToken alive = liveness_.token();
  window_.executor().post([this, alive] {
    if (!alive) return;
    if (showsAI() && window_.store().settingsReading().settings.flag("modelConfigurationPending", false)) {
      openConnection(std::nullopt);
    }
  });
}

}  // namespace kw
