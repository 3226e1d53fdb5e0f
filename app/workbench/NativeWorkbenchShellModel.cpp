#include "app/workbench/NativeWorkbenchShellModel.h"

#include <cmath>
#include <limits>

#include "app/workbench/WorkbenchJSON.h"
#include "support/base/Numeric.h"
#include "support/localization/Localization.h"

namespace kw {

using workbench::member;

std::optional<std::int64_t> workbenchAttentionBadge(const JSONValue& snapshot) {
  const std::optional<double> count = member(member(snapshot, "persistentT1"), "count").number();
  if (!count || !std::isfinite(*count) || !(*count > 0)) return std::nullopt;
  return clampedInt64(*count, 0, std::numeric_limits<std::int64_t>::max());
}

std::string workbenchGearAccessibilityValue(const JSONValue& snapshot, std::string_view language) {
  const std::optional<std::int64_t> badge = workbenchAttentionBadge(snapshot);
  if (!badge) return "";
  return NativeLocalization::text("需要处理", language) + " " + std::to_string(*badge);
}

std::string_view workbenchScreenName(NativeWorkbenchTab tab) {
  return tab == NativeWorkbenchTab::brannock ? "workbench_chat" : "workbench_matters";
}

NativeWorkbenchShellModel::NativeWorkbenchShellModel(NativeWorkbenchStore& store) : store_(store) {}

void NativeWorkbenchShellModel::shown() {
  // Every showing reports the tab on screen.
  report(selected());
  if (!observing_) {
    observing_ = true;
    tabSubscription_ = store_.workbenchNavigation().tab().subscribe([this](NativeWorkbenchTab tab) {
      // An assignment of the tab already reported is no change.
      if (reported_ != tab) report(tab);
    });
  }
}

void NativeWorkbenchShellModel::report(NativeWorkbenchTab tab) {
  reported_ = tab;
  store_.captureAnalytics("screen_viewed", {{"screen", JSONValue(workbenchScreenName(tab))}});
}

NativeWorkbenchTab NativeWorkbenchShellModel::selected() const { return store_.workbenchNavigation().tab().get(); }

std::vector<WorkbenchTabButton> NativeWorkbenchShellModel::tabs() const {
  std::vector<WorkbenchTabButton> buttons;
  const NativeWorkbenchTab current = selected();
  for (NativeWorkbenchTab tab : workbenchTabButtons) {
    buttons.push_back({tab, tab == NativeWorkbenchTab::brannock ? "对话" : "手头的事",
                       "native-tab-" + std::string(rawValue(tab)), tab == current});
  }
  return buttons;
}

bool NativeWorkbenchShellModel::tabsEnabled() const { return !store_.workbenchNavigation().detailBusy().get(); }

std::optional<std::int64_t> NativeWorkbenchShellModel::badge() const {
  return workbenchAttentionBadge(store_.workbenchState().snapshot);
}

std::string NativeWorkbenchShellModel::gearAccessibilityValue(std::string_view language) const {
  return workbenchGearAccessibilityValue(store_.workbenchState().snapshot, language);
}

void NativeWorkbenchShellModel::select(NativeWorkbenchTab tab) { store_.setWorkbenchTab(tab); }

void NativeWorkbenchShellModel::openReview() { store_.openReview(); }

void NativeWorkbenchShellModel::openSettings() {
  store_.workbenchNavigation().openSettings(std::nullopt, std::nullopt);
}

}  // namespace kw
