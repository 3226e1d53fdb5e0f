#include "store/navigation/NativeSettingsRegistry.h"

namespace kw {

const std::map<std::string, NativeSettingsRow, std::less<>>& NativeSettingsRegistry::legacyTargets() {
  using Row = NativeSettingsRow;
  static const std::map<std::string, NativeSettingsRow, std::less<>> targets = {
      {"root", Row::brannockVisible},
      {"attention", Row::aiAttention},
      {"brannock", Row::brannockVisible},
      {"speech", Row::volume},
      {"records", Row::recording},
      {"sharing", Row::sharing},
      {"memory", Row::remembered},
      {"ai", Row::aiSource},
      {"companion", Row::devices},
      {"devices", Row::devices},
      {"integrations", Row::externalAgent},
      {"language", Row::uiLanguage},
      {"app", Row::launchAtLogin},
      {"permissions", Row::screenPermission},
      {"data", Row::dataExport},
      {"about", Row::version},
      {"advanced", Row::routes},
      {"routes", Row::routes},
      {"logs", Row::logs},
      {"lab", Row::developer},
      {"diagnostics", Row::developer},
  };
  return targets;
}

std::optional<NativeSettingsPane> NativeSettingsRegistry::targetPane(const std::optional<std::string>& pane) {
  if (!pane) return std::nullopt;
  if (std::optional<NativeSettingsPane> own = nativeSettingsPane(*pane)) return own;
  const auto& targets = legacyTargets();
  if (auto found = targets.find(*pane); found != targets.end()) return owner(found->second);
  return std::nullopt;
}

}  // namespace kw
