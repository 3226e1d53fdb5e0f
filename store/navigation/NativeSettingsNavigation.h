#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "store/navigation/NativeSettingsPane.h"
#include "support/async/SequenceChecker.h"
#include "support/json/Published.h"

namespace kw {

// Which pane the settings window shows and which row a caller asked to be
// brought into view and highlighted. One for the life of the process (the
// workbench navigation holds it), so the window reopens on its last pane.
// Main thread only.
class NativeSettingsNavigation {
 public:
  NativeSettingsNavigation() = default;
  NativeSettingsNavigation(const NativeSettingsNavigation&) = delete;
  NativeSettingsNavigation& operator=(const NativeSettingsNavigation&) = delete;

  [[nodiscard]] ObserverSubscription onWillChange(std::function<void()> observer) const {
    KW_CHECK_SEQUENCE(sequence_);
    return willChange_.subscribe(std::move(observer));
  }

  // The pane shown; the character's pane at first, not the sidebar's first.
  const Published<NativeSettingsPane>& selectedPane() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return selectedPane_;
  }
  // The row of the last request, kept after the focus pass has used it: a
  // pane reads it to pick the inner page that holds the row.
  const std::optional<std::string>& destinationRowID() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return destinationRowID_;
  }
  // A row still to be scrolled to and highlighted.
  const Published<std::optional<std::string>>& pendingFocusRowID() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return pendingFocusRowID_;
  }
  // One higher for every request; the focus pass restarts on each change,
  // so asking again for the same pane and row shows the row again.
  const Published<std::int64_t>& focusRequest() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return focusRequest_;
  }
  // The row drawn highlighted now.
  const Published<std::optional<std::string>>& highlightedRowID() const noexcept {
    KW_CHECK_SEQUENCE(sequence_);
    return highlightedRowID_;
  }

  // Shows `pane` and, with a row, asks for it to be brought into view: the
  // current highlight goes, the row becomes pending and the counter rises.
  void select(NativeSettingsPane pane, const std::optional<std::string>& focus);

  // Written by the focus pass as it scrolls to the row and highlights it.
  void setPendingFocusRowID(std::optional<std::string> row) {
    KW_CHECK_SEQUENCE(sequence_);
    pendingFocusRowID_.assign(std::move(row));
  }
  void setHighlightedRowID(std::optional<std::string> row) {
    KW_CHECK_SEQUENCE(sequence_);
    highlightedRowID_.assign(std::move(row));
  }

 private:
  // Every entry point checks that it runs on the main thread.
  SequenceChecker sequence_;
  WillChangeSignal willChange_;
  Published<NativeSettingsPane> selectedPane_{willChange_, NativeSettingsPane::brannock};
  std::optional<std::string> destinationRowID_;
  Published<std::optional<std::string>> pendingFocusRowID_{willChange_, std::nullopt};
  Published<std::int64_t> focusRequest_{willChange_, 0};
  Published<std::optional<std::string>> highlightedRowID_{willChange_, std::nullopt};
};

}  // namespace kw
