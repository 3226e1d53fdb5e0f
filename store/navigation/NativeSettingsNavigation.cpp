#include "store/navigation/NativeSettingsNavigation.h"

namespace kw {

void NativeSettingsNavigation::select(NativeSettingsPane pane, const std::optional<std::string>& focus) {
  selectedPane_.set(pane);
  // The highlight of an earlier request ends here, not when its pass
  // would have cleared it.
  highlightedRowID_.set(std::nullopt);
  destinationRowID_ = focus;
  pendingFocusRowID_.set(focus);
  focusRequest_.set(focusRequest_.get() + 1);
}

}  // namespace kw
