#include "app/firstrun/NativePermissionGuideKind.h"

namespace kw::NativePermissionGuideKinds {

std::string_view rawValue(NativePermissionGuideKind kind) noexcept {
  switch (kind) {
    case NativePermissionGuideKind::screen:
      return "screen";
    case NativePermissionGuideKind::microphone:
      return "microphone";
    case NativePermissionGuideKind::accessibility:
      return "accessibility";
  }
  return "screen";
}

std::optional<NativePermissionGuideKind> fromRawValue(std::string_view raw) noexcept {
  for (NativePermissionGuideKind kind : allCases) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

std::string_view title(NativePermissionGuideKind kind) noexcept {
  switch (kind) {
    case NativePermissionGuideKind::screen:
      return "让 Brannock 看见你的工作足迹";
    case NativePermissionGuideKind::microphone:
      return "允许 Brannock 听见你说话";
    case NativePermissionGuideKind::accessibility:
      return "允许使用全局语音快捷键";
  }
  return {};
}

std::string_view description(NativePermissionGuideKind kind) noexcept {
  switch (kind) {
    case NativePermissionGuideKind::screen:
      return "需要屏幕录制权限，才能开始活动记录。你可以随时在系统设置中关闭。";
    case NativePermissionGuideKind::microphone:
      return "按住说话时使用麦克风，在本地进行语音识别。你可以随时在系统设置中关闭。";
    case NativePermissionGuideKind::accessibility:
      return "辅助功能权限用于监听全局语音快捷键。未授权时，仍可点击 Brannock 的语音按钮说话。";
  }
  return {};
}

std::string_view notAllowed(NativePermissionGuideKind kind) noexcept {
  switch (kind) {
    case NativePermissionGuideKind::screen:
      return "尚未允许屏幕录制";
    case NativePermissionGuideKind::microphone:
      return "尚未允许麦克风";
    case NativePermissionGuideKind::accessibility:
      return "尚未允许辅助功能";
  }
  return {};
}

std::string_view allowed(NativePermissionGuideKind kind) noexcept {
  switch (kind) {
    case NativePermissionGuideKind::screen:
      return "权限和记录检查通过，可以开始了。";
    case NativePermissionGuideKind::microphone:
      return "麦克风已允许，请重新按住语音按钮说话。";
    case NativePermissionGuideKind::accessibility:
      return "辅助功能已允许，可以使用全局语音快捷键。";
  }
  return {};
}

}  // namespace kw::NativePermissionGuideKinds
