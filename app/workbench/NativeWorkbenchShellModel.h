#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/NativeWorkbenchStore.h"
#include "store/navigation/NativeWorkbenchTab.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The number on the settings gear: the snapshot's "persistentT1" "count"
// as a whole number (fraction dropped), only when it is above 0. A count
// that is not a finite number shows no badge; one beyond the 64-bit range
// saturates.
std::optional<std::int64_t> workbenchAttentionBadge(const JSONValue& snapshot);
// The gear's accessibility value in `language`: "需要处理" and the count
// while there is a badge, empty otherwise.
std::string workbenchGearAccessibilityValue(const JSONValue& snapshot, std::string_view language);

// One tab button of the top bar.
struct WorkbenchTabButton {
  NativeWorkbenchTab tab = NativeWorkbenchTab::todo;
  std::string title;       // catalog key
  std::string identifier;  // "native-tab-" and the tab's raw value
  bool selected = false;
  friend bool operator==(const WorkbenchTabButton&, const WorkbenchTabButton&) = default;
};

// The analytics screen name of a tab.
std::string_view workbenchScreenName(NativeWorkbenchTab tab);

// The shell and its top bar: the tabs, the recap button, the gear and its
// badge, and the "screen_viewed" event of the tab on screen. Main executor
// only.
class NativeWorkbenchShellModel {
 public:
  explicit NativeWorkbenchShellModel(NativeWorkbenchStore& store);
  NativeWorkbenchShellModel(const NativeWorkbenchShellModel&) = delete;
  NativeWorkbenchShellModel& operator=(const NativeWorkbenchShellModel&) = delete;

  // The shell came on screen: reports the tab on screen, and from then on
  // each change of the tab.
  void shown();

  NativeWorkbenchTab selected() const;
  std::vector<WorkbenchTabButton> tabs() const;
  // The row is disabled while a detail page is busy.
  bool tabsEnabled() const;
  std::optional<std::int64_t> badge() const;
  std::string gearAccessibilityValue(std::string_view language) const;

  // Shows a tab (nothing when it is on screen or a detail page is busy).
  void select(NativeWorkbenchTab tab);
  void openReview();
  // The settings window at the pane it showed last.
  void openSettings();

 private:
  void report(NativeWorkbenchTab tab);

  NativeWorkbenchStore& store_;
  std::optional<NativeWorkbenchTab> reported_;
  bool observing_ = false;
  ObserverSubscription tabSubscription_;
};

}  // namespace kw
