#pragma once

#include <functional>
#include <string>

#include "store/navigation/NativeSettingsNavigation.h"
#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"

namespace kw {

// Turns a request of the settings navigation into a scroll and a short
// highlight: scrolls the pane area to the pending row, highlights it, and
// takes the highlight away 1.5 seconds later. Every new request (a change
// of `focusRequest`) cancels the pass under way and starts a fresh one; a
// cancelled pass leaves the highlight alone, which belongs to the pass that
// replaced it from then on. Runs on the main executor.
class NativeSettingsFocusPass {
 public:
  // Scrolls the pane area so that the row with this id sits in the centre:
  // at once, or animated (ease-in-out, 0.18 s) unless motion is reduced. A
  // row that no view of the pane carries scrolls nowhere.
  using Scroll = std::function<void(const std::string& rowID, bool animated)>;

  static constexpr Clock::Duration highlightDuration = std::chrono::milliseconds(1500);

  // Watches `navigation` from now on; the first pass starts at once (the
  // pane area is being shown). `navigation` outlives this object.
  NativeSettingsFocusPass(NativeSettingsNavigation& navigation, Executor& executor, Scroll scroll,
                          std::function<bool()> reduceMotion);
  // Cancels the pass under way.
  ~NativeSettingsFocusPass();
  NativeSettingsFocusPass(const NativeSettingsFocusPass&) = delete;
  NativeSettingsFocusPass& operator=(const NativeSettingsFocusPass&) = delete;

  // One pass over the navigation's pending row.
  static Task<void> run(NativeSettingsNavigation& navigation, Scroll scroll, bool reduceMotion);

 private:
  void restart();

  NativeSettingsNavigation& navigation_;
  Executor& executor_;
  Scroll scroll_;
  std::function<bool()> reduceMotion_;
  TaskHandle<void> pass_;
  ObserverSubscription requests_;
};

}  // namespace kw
