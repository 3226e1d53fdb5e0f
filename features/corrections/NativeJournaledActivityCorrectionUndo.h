#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backend/transport/BackendBinding.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Task.h"
#include "support/files/FileCalls.h"
#include "support/json/JSONValue.h"

namespace kw {

// One undo of an activity correction. Undoing changes the backend's ledger,
// so it must survive a crash and never be applied twice blindly: the request
// (binding, token, a fresh operation id and the revision it expects) is
// journaled before it is sent, and whenever the outcome is in doubt (a
// crash, a lost answer, a receipt that proves nothing) the backend is asked
// for the operation's receipt instead of being sent the undo again.
//
// One journal file per token in `directory`, named by the SHA-256 of the
// token (so the token itself appears only inside the file). Files are never
// removed: a later undo of the same token is answered from the receipt.
// Made by the store for one call; runs on the main executor between its
// awaits, the file work synchronous.
class NativeJournaledActivityCorrectionUndo final : public NativeActivityCorrectionUndo {
 public:
  // Far above any record this writes (a binding and three short values):
  // a larger file is not one of ours.
  static constexpr std::size_t mostJournalBytes = 65'536;

  // The journal record, under these keys: "binding", "token",
  // "operationId", "expectedRevision".
  struct Request {
    BackendBinding binding;
    std::string token;
    std::string operationId;
    std::int64_t expectedRevision = 0;

    JSONValue json() const;
    // Throws the reader's failure for a record of another shape.
    static Request fromJSON(const JSONValue& value);
  };

  NativeJournaledActivityCorrectionUndo(BackendBinding binding, std::filesystem::path directory,
                                        NativeCorrectionUndoCalls calls, FileCalls& files = FileCalls::system());

  // The proving receipt; none when `recovering` finds nothing journaled, or
  // a journal whose operation the backend does not know ("not_found").
  // Fails with "invalid_activity_edit" (empty token),
  // "correction_binding_mismatch" (a journal of another binding or token,
  // or a broken operation id or revision), "correction_journal_write_failed"
  // (the journal could not be forced to disk), "invalid_activity_receipt"
  // (the receipt of a journaled operation proves nothing) and
  // "activity_operation_outcome_unknown"; the calls' own failures pass
  // through. The journal stays on disk whatever happens after it is written.
  Task<std::optional<JSONValue>> undo(std::string token, bool recovering) override;

  // The journal file of a token: 64 lower-case hexadecimal digits, ".json".
  std::filesystem::path journalFile(std::string_view token) const;

 private:
  std::optional<Request> readJournal(const std::filesystem::path& file) const;
  void writeJournal(const std::filesystem::path& file, const Request& request) const;
  // Sends the journaled request once; asks for its receipt when the outcome
  // is unknown.
  Task<JSONValue> submit(Request request);
  // The answer when it proves this undo; else "invalid_activity_receipt",
  // outcome unknown.
  JSONValue checked(JSONValue answer, const Request& request) const;

  BackendBinding binding_;
  std::filesystem::path directory_;
  NativeCorrectionUndoCalls calls_;
  FileCalls& files_;
};

}  // namespace kw
