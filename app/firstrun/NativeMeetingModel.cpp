#include "app/firstrun/NativeMeetingModel.h"

#include "app/design/BrannockPerform.h"
#include "store/NativeOnboardingPresentation.h"
#include "support/async/Spawn.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

Task<void> previewVoice(NativeFirstRunStore& store) {
  auto perform = brannockPerform(store.pageCommands(), "voice.preview", {}, false);
  (void)co_await perform;
}

}  // namespace

std::vector<std::string> NativeMeetingModel::lines() {
  return {L("你好，我是 Brannock。"), L("从今天起，我就住在你桌面的角落了。"),
          L("你忙你的，我不吵你。……想说话了，点我就行哦。")};
}

std::string NativeMeetingModel::enterTitle() { return L("进来吧"); }

std::optional<std::string> NativeMeetingModel::errorLine() const {
  const std::optional<std::string> error = store_.firstRunReading().error;
  if (!error) return std::nullopt;
  return NativeOnboardingPresentation::failureMessage(*error);
}

void NativeMeetingModel::appear() { store_.setFirstRunMeetingVisible(true); }

void NativeMeetingModel::disappear() {
  const bool wasVisible = store_.firstRunReading().firstRunMeetingVisible;
  store_.setFirstRunMeetingVisible(false);
  if (wasVisible) (void)store_.stopVoicePreview();
}

void NativeMeetingModel::enter() { store_.finishFirstRunMeeting(); }

void NativeMeetingModel::retry() {
  // Not tied to the page: the preview runs to its end even when it leaves.
  (void)spawn(main_, previewVoice(store_));
}

}  // namespace kw
