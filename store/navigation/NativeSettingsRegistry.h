#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "store/navigation/NativeSettingsPane.h"
#include "store/navigation/NativeSettingsRow.h"

namespace kw {

// Where the older one-word settings targets lead, which capability
// documents, home-page cards and older callers still carry.
struct NativeSettingsRegistry {
  // The 21 older target words and the row each stands for; several words
  // share a row. Built on first use, read-only afterwards.
  static const std::map<std::string, NativeSettingsRow, std::less<>>& legacyTargets();

  // The pane a settings target names: a pane's own name first, else the
  // owner of the row an older target word stands for; none for anything
  // else (also for none).
  static std::optional<NativeSettingsPane> targetPane(const std::optional<std::string>& pane);
};

}  // namespace kw
