#include "app/home/NativeRecordingEmptyState.h"

#include "support/localization/Localization.h"

namespace kw {

NativeRecordingEmptyState nativeRecordingEmptyState(bool recording, std::string_view language) {
  NativeRecordingEmptyState state;
  if (recording) {
    state.symbol = "list.bullet";
    state.title = NativeLocalization::text("Brannock 正在熟悉你在做的事", language);
    state.detail = NativeLocalization::text("第一批事稍后出现。", language);
    return state;
  }
  state.symbol = "eye";
  state.title = NativeLocalization::text("Brannock 还看不见你手头在忙什么", language);
  state.showsEnableButton = true;
  state.enableTitle = NativeLocalization::text("开启自动记录", language);
  return state;
}

}  // namespace kw
