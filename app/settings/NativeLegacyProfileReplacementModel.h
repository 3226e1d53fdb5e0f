#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "store/NativeSettingsStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"

namespace kw {

// Replacing this profile's data with a former version's profile: the
// button picks the folder through the store, a destructive question
// follows, and a confirmed replace runs the store's import with the replace
// flag. The import, its progress and its outcome are the store's; this
// keeps only the folder chosen last and whether the question is up. Each
// action starts its own task and returns at once. Main executor only.
class NativeLegacyProfileReplacementModel {
 public:
  // Connected, and the edition either lets the user pick the folder or
  // found one where it probes.
  static bool shown(const NativeSettingsReading& reading);
  // Off while a connection, an import or another blocking operation runs,
  // or when the build cannot read the former version's keys.
  static bool disabled(const NativeSettingsReading& reading);

  NativeLegacyProfileReplacementModel(NativeSettingsStore& store, Executor& main);

  std::function<void()> onChanged;

  const std::optional<std::filesystem::path>& source() const noexcept { return source_; }
  bool confirming() const noexcept { return confirming_; }

  // The button: asks the store for a folder; a folder chosen puts the
  // question up, a cancelled choice changes nothing.
  void choose();
  // "Replace with selected data": the import of the chosen folder.
  void replace();
  // The question went away without a replace; the folder is kept.
  void cancel();

 private:
  Task<void> choosing();
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  std::optional<std::filesystem::path> source_;
  bool confirming_ = false;
  Liveness liveness_;
};

}  // namespace kw
