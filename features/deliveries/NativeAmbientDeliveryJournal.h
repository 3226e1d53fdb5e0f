#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/transport/BackendBinding.h"
#include "support/files/FileCalls.h"

namespace kw {

// One report the ambient-delivery player still owes the backend for one
// delivery candidate, with the operation id that makes the report
// idempotent.
struct NativeAmbientDeliveryRecord {
  std::string candidateId;
  std::string deliveryId;
  std::string stage;  // "attention", "playback", "cancel" or "suggestions"
  std::string operationId;
  std::optional<std::string> outcome;  // absent while the stage is still in progress
  std::optional<bool> bondStage;
  std::optional<std::string> claimId;
  std::optional<std::string> claimOperationId;
  bool executing = false;
  std::optional<bool> started;
  std::optional<bool> displayed;
  std::optional<bool> dismissAfterPlayback;

  friend bool operator==(const NativeAmbientDeliveryRecord&, const NativeAmbientDeliveryRecord&) = default;
};

// An activity-comment request whose result is not yet settled.
struct NativeAmbientDeliveryComment {
  std::string batchId;
  std::string operationId;

  friend bool operator==(const NativeAmbientDeliveryComment&, const NativeAmbientDeliveryComment&) = default;
};

// The content of "ambient-delivery.json": what the player owes the backend
// and which candidates quiet mode skipped. The file is rewritten whole on
// every change, so a crash leaves the old or the new content, never a mix.
struct NativeAmbientDeliveryJournal {
  static constexpr const char* fileName = "ambient-delivery.json";
  static constexpr std::size_t mostRecords = 20;
  static constexpr std::size_t mostComments = 20;
  static constexpr std::size_t mostQuietSkipped = 4096;
  static constexpr std::size_t mostQuietSkippedBytes = 256;
  static constexpr std::size_t mostFileBytes = 1'048'576;

  std::vector<NativeAmbientDeliveryRecord> records;
  std::vector<NativeAmbientDeliveryComment> comments;
  std::set<std::string> quietSkipped;
  bool quietDrainPending = false;

  // Reads and checks the journal at `file` for `binding`; none when there is
  // no file. The file is opened without following a link and must be a
  // regular file of at most `mostFileBytes`. Throws BackendFailure
  // "invalid_delivery_journal" (too large, bad skipped ids) or
  // "delivery_binding_mismatch" (another binding, or a record or comment
  // that breaks its rules), the JSON readers' errors unchanged, and the
  // file system's error for a file it cannot read.
  static std::optional<NativeAmbientDeliveryJournal> load(const std::filesystem::path& file,
                                                          const BackendBinding& binding);

  // The file's bytes for `binding`, skipped ids in ascending order.
  std::string encode(const BackendBinding& binding) const;

  // Replaces the file at `file` through a synced temporary and a rename,
  // creating its folder (0700) when missing. Throws BackendFailure
  // "delivery_journal_write_failed" when the file cannot be put in place
  // (also when only the final sync of the folder failed), or the file
  // system's error when the folder cannot be made.
  void save(const std::filesystem::path& file, const BackendBinding& binding,
            FileCalls& calls = FileCalls::system()) const;

 private:
  // The skipped ids as they were last encoded, with their text: most of a
  // full journal, and rarely changed between two writes. Used only while
  // the set is still equal to the one encoded.
  struct EncodedSkipped {
    std::set<std::string> ids;
    std::string text;
  };
  mutable std::shared_ptr<const EncodedSkipped> encodedSkipped_;
};

}  // namespace kw
