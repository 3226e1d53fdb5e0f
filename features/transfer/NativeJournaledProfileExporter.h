#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendBinding.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// Writes the bound backend profile into "kelwick-<export id>.jsonl" in a
// folder the user granted, one step per call: the export id is journaled
// before the backend hears of it, so an export interrupted by a failure, a
// call that ended while the backend was preparing, or a restart continues
// under the same id. Rows are paged into a private temporary file beside
// the final one, proven to be the package the backend announced, and moved
// into place with a rename that never replaces an entry. Main executor.
class NativeJournaledProfileExporter final : public NativeProfileExporter {
 public:
  static constexpr const char* fileName = "pending-profile-export.json";
  static constexpr std::int64_t maxJournalBytes = 16'384;
  // Status answers of "preparing" asked again within one step.
  static constexpr int preparingRepeats = 32;

  struct Pending {
    std::int64_t version = 1;
    BackendBinding binding;
    std::string exportId;
    JSONValue json() const;
    friend bool operator==(const Pending&, const Pending&) = default;
  };

  // Loads the journal in `directory`: "invalid_profile_export_journal" for
  // anything but a regular file within the cap, "profile_export_binding_mismatch"
  // for another version, binding or an id that is no UUID.
  NativeJournaledProfileExporter(std::filesystem::path directory, std::shared_ptr<NativeBackendSession> session);

  // One step: {"status": "preparing", "exportId"} or {"status": "ready",
  // "path", "files": [name]}; every failure is thrown.
  Task<JSONValue> exportTo(std::filesystem::path destination) override;
  // Makes the running step and every later one fail at their next check.
  void stop() override { stopped_ = true; }

  const std::optional<Pending>& journal() const noexcept { return pending_; }
  bool busy() const noexcept { return busy_; }

  // Told each step's name as it is reached ("journal_saved", "rows_written"
  // after every page, "renamed"), for crash tests. Empty in the program.
  std::function<void(std::string_view step)> onStep;

 private:
  Task<void> check();
  Task<JSONValue> step(std::filesystem::path destination);
  void save();
  void clear();
  void notify(std::string_view name) const {
    if (onStep) onStep(name);
  }

  const std::filesystem::path directory_;
  const std::shared_ptr<NativeBackendSession> session_;
  std::optional<Pending> pending_;
  bool busy_ = false;
  bool stopped_ = false;
};

}  // namespace kw
