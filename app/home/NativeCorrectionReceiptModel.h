#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/NativeDetailStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The receipt of an activity correction the character made in a chat turn,
// without a window: its summary, the Undo button while the correction
// stands, "已撤销" once it is undone, and the warning line of a failed undo.
//
// Undo goes through the store's journaled undo. Each time the receipt comes
// on screen (and whenever its undo token changes) its start task asks the
// store to resume an unfinished undo of the token, so a receipt interrupted
// by a crash or a closed window settles by itself; leaving the screen or a
// new token cancels that task. Within one receipt only one undo runs at a
// time. Failures, but not cancellations, are written to the failure report
// ("activity.correction_undo_failed", stage "undo" for a press, "recover"
// for the start task).
//
// `onChanged` observers hear of every change of what the receipt shows
// (store changes one turn after the store announces them). Main executor
// only.
class NativeCorrectionReceiptModel {
 public:
  // `correction` is the correction object of the chat item: {"summary",
  // "undoToken", "state"}.
  NativeCorrectionReceiptModel(NativeDetailStore& store, Executor& main, JSONValue correction);
  ~NativeCorrectionReceiptModel();
  NativeCorrectionReceiptModel(const NativeCorrectionReceiptModel&) = delete;
  NativeCorrectionReceiptModel& operator=(const NativeCorrectionReceiptModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // --- Lifecycle ---
  // The receipt came on screen: starts the start task.
  void appear();
  // The receipt left the screen: cancels the start task.
  void disappear();
  // The chat item's correction object was served again (its state may have
  // changed); a new undo token restarts the start task while on screen.
  void setCorrection(JSONValue correction);

  // --- State ---
  const JSONValue& correction() const noexcept { return correction_; }
  bool busy() const noexcept { return busy_; }
  bool undone() const noexcept { return undone_; }
  std::string summary() const { return correction_.text("summary", ""); }
  std::string undoToken() const { return correction_.text("undoToken", ""); }
  // "native-correction-" and the undo token.
  std::string accessibilityID() const { return "native-correction-" + undoToken(); }
  // Not undone here and not reported undone by the backend.
  bool stands() const;

  // --- What the receipt shows ---
  // The button, while the correction stands: "撤销", or "正在处理…" while busy.
  bool showsButton() const { return stands(); }
  std::string buttonTitle(std::string_view language) const;
  // Disabled while busy or while the store is not connected.
  bool buttonEnabled() const;
  // The warning line, while the correction stands and an undo failed: the
  // backend's reason verbatim, else a text in `language`.
  std::optional<std::string> failureText(std::string_view language) const;

  // --- Actions ---
  // The Undo button: an undo that is not recovering, in a task of its own.
  void press();

  // One undo, callable on its own. Nothing while one runs.
  Task<void> undo(bool recovering);

 private:
  struct Failure {
    std::string text;
    // A catalog key to look up, not the backend's own words.
    bool localized = false;
  };

  void startTask();
  void storeWillChange();
  void changed();

  NativeDetailStore& store_;
  Executor& main_;
  JSONValue correction_;
  bool busy_ = false;
  bool undone_ = false;
  std::optional<Failure> failure_;
  bool onScreen_ = false;
  bool syncPosted_ = false;
  TaskHandle<void> start_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  Liveness liveness_;
};

}  // namespace kw
