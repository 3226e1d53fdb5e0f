#include "store/navigation/NativeSettingsFocusPass.h"

#include <optional>
#include <utility>

#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"

namespace kw {

NativeSettingsFocusPass::NativeSettingsFocusPass(NativeSettingsNavigation& navigation, Executor& executor,
                                                 Scroll scroll, std::function<bool()> reduceMotion)
    : navigation_(navigation), executor_(executor), scroll_(std::move(scroll)), reduceMotion_(std::move(reduceMotion)) {
  requests_ = navigation_.focusRequest().observe([this](std::int64_t) { restart(); });
  restart();
}

NativeSettingsFocusPass::~NativeSettingsFocusPass() {
  requests_.cancel();
  if (pass_) pass_.cancel();
}

void NativeSettingsFocusPass::restart() {
  if (pass_) pass_.cancel();
  pass_ = spawn(executor_, run(navigation_, scroll_, reduceMotion_ && reduceMotion_()));
}

Task<void> NativeSettingsFocusPass::run(NativeSettingsNavigation& navigation, Scroll scroll, bool reduceMotion) {
  const std::optional<std::string> row = navigation.pendingFocusRowID().get();
  if (!row) co_return;
  // Let the newly selected pane lay out its rows before scrolling to one.
  try {
    co_await sleep(Clock::Duration::zero());
  } catch (const CancellationError&) {
    co_return;
  }
  if (scroll) scroll(*row, !reduceMotion);
  navigation.setHighlightedRowID(*row);
  navigation.setPendingFocusRowID(std::nullopt);
  try {
    co_await sleep(highlightDuration);
  } catch (const CancellationError&) {
    // Replaced by a newer request, whose pass owns the highlight now.
  }
  const bool cancelled = co_await isCancelled();
  if (!cancelled) navigation.setHighlightedRowID(std::nullopt);
}

}  // namespace kw
