#include "store/navigation/NativeSettingsNavigation.h"

namespace kw {

void NativeSettingsNavigation::select(NativeSettingsPane pane, const std::optional<std::string>& focus) {
  KW_CHECK_SEQUENCE(sequence_);
  selectedPane_.assign(pane);
  // The highlight of an earlier request ends here, not when its pass
  // would have cleared it.
  highlightedRowID_.assign(std::nullopt);
  destinationRowID_ = focus;
  pendingFocusRowID_.assign(focus);
  focusRequest_.assign(focusRequest_.get() + 1);
}

}  // namespace kw
