#include "selfcheck/NativeControlsSmoke.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "character/render/NativePetRendering.h"
#include "selfcheck/NativeSelfCheckHost.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"

namespace kw {

using namespace std::chrono_literals;

Task<void> NativeControlsSmoke::run(NativeSelfCheckHost& host, std::filesystem::path folder, bool exitAfterSmoke,
                                    smoke::Report report) {
  NativePetRendering& renderer = host.renderer();
  // The controls are pictured as they stand, not as a frame redraws them.
  auto frameCallback = renderer.onFrame();
  renderer.setOnFrame(nullptr);
  // A press that does not switch tabs then shows as such.
  host.setWorkbenchTab("todo");

  host.hover({175, 35});
  const std::vector<NativeRect> before = host.capsuleButtonFrames();
  report["buttonCount"] = static_cast<std::int64_t>(before.size());
  if (!before.empty()) {
    const NativeRect& last = before.back();
    host.hover(host.capsuleToContainer({last.midX(), last.midY()}));
  }
  report["buttonFramesStable"] = host.capsuleButtonFrames() == before;
  host.snapshot(NativeSelfCheckHost::View::petControls, folder / "pet-controls-native.png");

  const std::string draft = host.chatDraft();
  host.pressTypingButton();
  const double pressed = host.uptime();
  const auto focusedEditor = [&host] {
    const auto focus = host.workspaceFocus();
    return focus && focus->textEditor;
  };
  while (!focusedEditor() && host.uptime() - pressed < focusWaitSeconds) {
    try {
      auto polling = sleep(20ms);
      co_await polling;
    } catch (const CancellationError&) {
      // The program is quitting: every further sleep would end at once,
      // and waiting out the rest by spinning would hold the main thread.
      break;
    }
  }

  report["typingSelectedBrannock"] = host.workbenchTab() == "brannock";
  report["typingInputFocused"] = host.workspaceIsKey() && focusedEditor();
  report["typingWindowKey"] = host.workspaceIsKey();
  const auto focus = host.workspaceFocus();
  report["typingFirstResponder"] = focus ? focus->className : std::string("none");
  report["typingPreservedDraft"] = host.chatDraft() == draft;

  smoke::finish(host, report, folder, exitAfterSmoke);
  renderer.setOnFrame(std::move(frameCallback));
}

}  // namespace kw
