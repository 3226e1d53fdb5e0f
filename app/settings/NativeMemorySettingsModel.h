#pragma once

#include <functional>
#include <optional>
#include <string>

#include "store/NativeSettingsStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"

namespace kw {

// The section that clears what the character remembers: a confirmation,
// then "memory.clear" with an operation id. The id is kept after a failure,
// so that pressing "Clear" again repeats the same operation, and renewed
// after a success. A failure shows one message, already in the language in
// force when it happened, and writes one diagnostics line. The state lives
// as long as the section does; a new section starts afresh. Main executor
// only; the store outlives it.
class NativeMemorySettingsModel {
 public:
  NativeMemorySettingsModel(NativeSettingsStore& store, Executor& main);
  ~NativeMemorySettingsModel();
  NativeMemorySettingsModel(const NativeMemorySettingsModel&) = delete;
  NativeMemorySettingsModel& operator=(const NativeMemorySettingsModel&) = delete;

  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  bool confirm() const noexcept { return confirm_; }
  bool busy() const noexcept { return busy_; }
  const std::string& operationID() const noexcept { return operationID_; }
  const std::optional<std::string>& failure() const noexcept { return failure_; }
  // "清空她记得的事…": off while a clear of this section runs or the store
  // is busy.
  bool buttonEnabled() const;

  // The button: asks for confirmation.
  void requestClear();
  // "取消", or the dialog dismissed: nothing is sent.
  void cancel();
  // "清空": the dialog goes and the clear starts as a task of its own that
  // runs to its end even when the section goes.
  void confirmClear();
  // The clear itself; a second one while one runs is ignored.
  Task<void> clear();

 private:
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  std::function<void()> onChanged_;
  bool confirm_ = false;
  bool busy_ = false;
  std::string operationID_;
  std::optional<std::string> failure_;
  Liveness liveness_;
};

}  // namespace kw
