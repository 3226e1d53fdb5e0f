#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/NativeFirstRunStore.h"
#include "support/async/Executor.h"

namespace kw {

// The greeting: three lines, the language choice and the voice in the
// frame, and one button in. While it is on screen the store lets the voice
// preview play before any backend is bound; leaving stops a preview still
// being spoken. Main executor only.
class NativeMeetingModel {
 public:
  NativeMeetingModel(NativeFirstRunStore& store, Executor& main) : store_(store), main_(main) {}

  // Localized in the current interface language.
  static std::vector<std::string> lines();
  static std::string enterTitle();
  static constexpr const char* enterIdentifier = "native-first-run-meeting-start";

  // The failure line of the store's error, when it shows one.
  std::optional<std::string> errorLine() const;

  void appear();
  void disappear();
  // "进来吧".
  void enter();
  // The error line's retry always asks for the voice preview again.
  void retry();

 private:
  NativeFirstRunStore& store_;
  Executor& main_;
};

}  // namespace kw
