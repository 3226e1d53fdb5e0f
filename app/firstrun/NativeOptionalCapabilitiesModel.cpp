#include "app/firstrun/NativeOptionalCapabilitiesModel.h"

#include <utility>

#include "store/NativeCapabilityState.h"
#include "support/localization/Localization.h"

namespace kw {

NativeOptionalCapabilitiesModel::NativeOptionalCapabilitiesModel(NativeCapabilitiesStore& store,
                                                                 std::function<void()> onNavigate)
    : store_(store), onNavigate_(std::move(onNavigate)) {}

std::vector<NativeCapabilityRow> NativeOptionalCapabilitiesModel::rows() const {
  const std::vector<OptionalCapability> offered = store_.optionalCapabilities();
  const JSONValue settings = store_.capabilitySettings();
  const bool calendar = store_.calendarImportEnabled();
  std::vector<NativeCapabilityRow> rows;
  for (const OptionalCapability& item : offered) {
    rows.push_back({item.id, L(item.title), L(item.summary),
                    L(NativeCapabilityState::status(item, calendar, settings)), item.id != offered.back().id});
  }
  return rows;
}

std::optional<OptionalCapability> NativeOptionalCapabilitiesModel::find(const std::string& id) const {
  for (OptionalCapability& item : store_.optionalCapabilities()) {
    if (item.id == id) return std::move(item);
  }
  return std::nullopt;
}

std::optional<OptionalCapability> NativeOptionalCapabilitiesModel::detailCapability() const {
  if (!detail_) return std::nullopt;
  return find(*detail_);
}

void NativeOptionalCapabilitiesModel::showDetail(std::optional<std::string> id) {
  if (id == detail_) return;
  willChange_.send();
  detail_ = std::move(id);
}

void NativeOptionalCapabilitiesModel::pressRow(const std::string& id) {
  const std::optional<OptionalCapability> capability = find(id);
  if (!capability) return;
  if (!capability->settingsTarget.pane) {
    showDetail(id);
    return;
  }
  navigate(*capability);
}

void NativeOptionalCapabilitiesModel::pressEnable(const std::string& id) {
  const std::optional<OptionalCapability> capability = find(id);
  if (!capability) return;
  if (!capability->settingsTarget.pane) {
    // A copy: the action may end this model with its sheet.
    if (std::function<void()> onNavigate = onNavigate_) onNavigate();
    return;
  }
  navigate(*capability);
}

void NativeOptionalCapabilitiesModel::navigate(const OptionalCapability& capability) {
  // The sheet closes first; the model may be gone with it afterwards, so
  // nothing of it is touched after this call.
  NativeWorkbenchNavigation& navigation = store_.workbenchNavigation();
  const OptionalCapability::SettingsTarget target = capability.settingsTarget;
  if (std::function<void()> onNavigate = onNavigate_) onNavigate();
  // A pane name, or an older target word such as "integrations"; a target
  // that is neither opens nothing.
  (void)navigation.openSettingsTarget(target.pane, target.focus);
}

}  // namespace kw
