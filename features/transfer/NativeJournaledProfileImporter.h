#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/connection/NativeBackendConnection.h"
#include "features/transfer/NativeLegacyProfileKeys.h"
#include "features/transfer/PendingProfileImport.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/http/HttpConfiguration.h"

namespace kw {

// Moves a profile folder of the former desktop edition into the bound
// backend account under the import journal: the package is built from the
// folder and hashed on the worker pool, uploaded under its fingerprint as
// import id, settled by the backend's receipt and confirmed against the
// restored session, which is handed back. Every step that a later attempt
// must know of is journaled first, so `resume()` continues from wherever a
// crash, a quit or a failure stopped the import, and an upload whose
// outcome is unknown is settled by reading the receipt, never by sending
// the package again blindly.
//
// Lives on the main executor; `begin`, `resume` and `abort` are never run
// two at a time. The package build and the fingerprint run on the pool.
class NativeJournaledProfileImporter final : public NativeProfileImporter {
 public:
  using Session = std::shared_ptr<NativeBackendSession>;
  using Restore = std::function<Task<Session>()>;

  // The waits of one confirmation: at most two, counted over both checks.
  static constexpr std::chrono::milliseconds confirmationWait{250};
  static constexpr int confirmationWaits = 2;
  // The fingerprint reads the package in pieces of this size.
  static constexpr std::size_t fingerprintChunk = 1'048'576;

  // Loads the journal in `directory` (throws what loading throws).
  // `sandboxed` is the edition's flag: only then does `begin` hold the
  // chosen folder's access itself.
  NativeJournaledProfileImporter(std::filesystem::path directory, std::shared_ptr<NativeBackendConnection> connection,
                                 HttpConfiguration configuration,
                                 std::shared_ptr<NativeLegacyProfileKeyProviding> keys, bool sandboxed = false);
  ~NativeJournaledProfileImporter() override;

  Task<Session> begin(std::filesystem::path source, bool replaceProfile) override;
  Task<Session> resume() override;
  Task<void> abort() override;
  void stop() override;
  std::optional<JSONValue> pending() const override;
  std::int64_t skippedCount() const override { return skippedCount_; }

  const std::optional<PendingProfileImport>& journal() const noexcept { return pending_; }
  // The folder whose access the importer holds open now, if any.
  const std::optional<std::filesystem::path>& sourceScope() const noexcept { return sourceScope_; }
  bool packageTaskRunning() const { return exportTask_ && !exportTask_.isDone(); }

  // SHA-256 of a file as 64 lower-case hexadecimal digits, read in pieces
  // of `fingerprintChunk`. Blocking.
  static std::string fingerprint(const std::filesystem::path& file);

  // Told the name of each step as the import reaches it ("journal_saved",
  // "package_started", "package_written", "fingerprint_saved",
  // "prepare_saved", "upload_sent", "receipt_read", "confirming"), so that
  // crash tests can stop the process exactly there. Empty in the program.
  std::function<void(std::string_view step)> onStep;

 private:
  Task<std::pair<PendingProfileImport, std::shared_ptr<BackendControlClient>>> context();
  Task<Session> resumeZip(PendingProfileImport journal, std::shared_ptr<BackendControlClient> control, Restore restore);
  Task<Session> upload(std::string fingerprint, PendingProfileImport journal,
                       std::shared_ptr<BackendControlClient> control, Restore restore);
  Task<Session> outcome(BackendZipImportReceipt receipt, std::shared_ptr<BackendControlClient> control,
                        Restore restore);
  Task<Session> confirmSession(std::string generation, std::shared_ptr<BackendControlClient> control,
                               Restore restore);
  Task<std::shared_ptr<BackendControlClient>> controlClient() const;
  Task<void> cancellationPoint();
  void startSource(const PendingProfileImport& journal);
  void releaseSource() { sourceScope_.reset(); }
  void save();
  void clear();
  void step(std::string_view name) const {
    if (onStep) onStep(name);
  }

  const std::filesystem::path directory_;
  const std::shared_ptr<NativeBackendConnection> connection_;
  const HttpConfiguration configuration_;
  const std::shared_ptr<NativeLegacyProfileKeyProviding> keys_;
  const bool sandboxed_;
  std::optional<PendingProfileImport> pending_;
  TaskHandle<void> exportTask_;
  std::optional<std::filesystem::path> sourceScope_;
  bool stopped_ = false;
  std::int64_t skippedCount_ = 0;
};

}  // namespace kw
