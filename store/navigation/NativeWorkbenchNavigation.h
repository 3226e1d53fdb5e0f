#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/navigation/NativeChatReference.h"
#include "store/navigation/NativeSettingsNavigation.h"
#include "store/navigation/NativeSettingsPane.h"
#include "store/navigation/NativeSettingsRow.h"
#include "store/navigation/NativeWorkbenchDetail.h"
#include "store/navigation/NativeWorkbenchTab.h"
#include "support/async/SequenceChecker.h"
#include "support/json/Published.h"

namespace kw {

// The one navigation state of the workbench window: the tab, the stack of
// detail pages over the home page, whether a detail page is busy, what
// other parts of the program ask of the chat page, and the request to
// present onboarding. The store owns it for its whole life; every view that
// navigates goes through it. Main thread only; observers are told
// synchronously on every assignment of a published field.
//
// While a detail page runs an operation (`detailBusy`), showing the chat,
// opening and closing detail pages are ignored, so the page is not pulled
// away under its own operation.
class NativeWorkbenchNavigation {
 public:
  NativeWorkbenchNavigation() = default;
  NativeWorkbenchNavigation(const NativeWorkbenchNavigation&) = delete;
  NativeWorkbenchNavigation& operator=(const NativeWorkbenchNavigation&) = delete;

  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) const {
    KW_CHECK_SEQUENCE(sequence_);
    return willChange_.subscribe(std::move(observer));
  }

  // --- Published fields ---

  // Never `review`: asking for it shows `todo` with an empty detail stack.
  const Published<NativeWorkbenchTab>& tab() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return tab_;
  }
  // Switching to another tab (or asking for `review`) empties the detail
  // stack; assigning the tab already shown keeps it.
  void setTab(NativeWorkbenchTab tab);

  // A counter; the workbench root presents onboarding on each new value.
  const Published<std::int64_t>& onboardingRequest() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return onboardingRequest_;
  }
  // Raises the counter, then runs `onRequestOnboarding`.
  void requestOnboarding();

  // True exactly while the chat tab shows with no detail page over it;
  // observers hear of real changes only.
  const Published<bool>& brannockPresented() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return brannockPresented_;
  }

  // The detail stack, bottom first.
  const Published<std::vector<NativeWorkbenchDetail>>& detailPath() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return detailPath_;
  }
  void setDetailPath(std::vector<NativeWorkbenchDetail> path);

  const Published<bool>& detailBusy() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return detailBusy_;
  }
  void setDetailBusy(bool busy) {
    KW_CHECK_SEQUENCE(sequence_);
    detailBusy_.assign(busy);
  }

  const Published<std::optional<NativeChatReference>>& chatReference() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return chatReference_;
  }
  void setChatReference(std::optional<NativeChatReference> reference) {
    KW_CHECK_SEQUENCE(sequence_);
    chatReference_.assign(std::move(reference));
  }

  const Published<std::optional<NativeChatReveal>>& chatReveal() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return chatReveal_;
  }
  void setChatReveal(std::optional<NativeChatReveal> reveal) {
    KW_CHECK_SEQUENCE(sequence_);
    chatReveal_.assign(std::move(reveal));
  }

  // A counter; each rise asks the chat page to focus its composer.
  const Published<std::int64_t>& chatFocusRequest() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return chatFocusRequest_;
  }
  void requestChatFocus() {
    KW_CHECK_SEQUENCE(sequence_);
    chatFocusRequest_.assign(chatFocusRequest_.get() + 1);
  }

  // --- Plain fields ---

  NativeSettingsNavigation& settings() noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return settings_;
  }
  const NativeSettingsNavigation& settings() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return settings_;
  }
  // Brings up the settings window (set by the application).
  std::function<void()> onOpenSettings;
  // Shows the workbench window for onboarding (set by the application).
  std::function<void()> onRequestOnboarding;

  // --- Operations ---

  // Shows the chat page with no detail page over it. Ignored while busy.
  void showBrannock();
  // Pushes a detail page; equal pages may stack. Ignored while busy.
  void openDetail(NativeWorkbenchDetail detail);
  // Pops the top detail page. Ignored while busy or with none open.
  void backDetail();
  // Selects a pane (none: the one the settings window showed last) and a
  // row to bring into view, then brings the window up. Works while busy.
  void openSettings(std::optional<NativeSettingsPane> pane, const std::optional<std::string>& focus);
  // Opens the settings window at a named row of its owner pane.
  void openSettings(NativeSettingsRow row);
  // Opens the settings window at a target from a document or an older
  // caller: `pane` is a pane's name or an older target word, `focus` a row
  // id. A target naming neither changes nothing and brings up no window;
  // answers whether the window was opened.
  bool openSettingsTarget(const std::optional<std::string>& pane, const std::optional<std::string>& focus);
  // Drops what belongs to the data shown: detail pages, the attached
  // reference, a pending reveal, and a busy page's freeze. The tab and the
  // counters stay.
  void resetPresentation();

 private:
  void updateBrannockPresentation();

  // Every entry point checks that it runs on the main thread.
  SequenceChecker sequence_;
  WillChangeSignal willChange_;
  Published<NativeWorkbenchTab> tab_{willChange_, NativeWorkbenchTab::todo};
  NativeSettingsNavigation settings_;
  Published<std::int64_t> onboardingRequest_{willChange_, 0};
  Published<bool> brannockPresented_{willChange_, false};
  Published<std::vector<NativeWorkbenchDetail>> detailPath_{willChange_, {}};
  Published<bool> detailBusy_{willChange_, false};
  Published<std::optional<NativeChatReference>> chatReference_{willChange_, std::nullopt};
  Published<std::optional<NativeChatReveal>> chatReveal_{willChange_, std::nullopt};
  Published<std::int64_t> chatFocusRequest_{willChange_, 0};
};

}  // namespace kw
