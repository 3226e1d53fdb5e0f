#include "store/navigation/NativeSettingsPane.h"

#include "store/navigation/RawValue.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

struct PaneNames {
  std::string_view raw;
  std::string_view titleKey;
  std::string_view screen;
};

constexpr PaneNames names(NativeSettingsPane pane) noexcept {
  switch (pane) {
    case NativeSettingsPane::needsAttention:
      return {"needsAttention", "需要处理", "settings_needs_attention"};
    case NativeSettingsPane::brannock:
      return {"brannock", "Brannock", "settings_brannock"};
    case NativeSettingsPane::speech:
      return {"speech", "声音与开口", "settings_speech"};
    case NativeSettingsPane::recordsPrivacy:
      return {"recordsPrivacy", "记录与隐私", "settings_records_privacy"};
    case NativeSettingsPane::aiAccount:
      return {"aiAccount", "账户与设备", "settings_ai_account"};
    case NativeSettingsPane::general:
      return {"general", "通用", "settings_general"};
    case NativeSettingsPane::about:
      return {"about", "关于", "settings_about"};
  }
  return {"brannock", "Brannock", "settings_brannock"};
}

}  // namespace

std::string_view rawValue(NativeSettingsPane pane) noexcept { return names(pane).raw; }

std::optional<NativeSettingsPane> nativeSettingsPane(std::string_view rawValue) noexcept {
  return caseNamed(allSettingsPanes, rawValue);
}

std::string title(NativeSettingsPane pane) { return L(names(pane).titleKey); }

std::string_view analyticsScreen(NativeSettingsPane pane) noexcept { return names(pane).screen; }

}  // namespace kw
