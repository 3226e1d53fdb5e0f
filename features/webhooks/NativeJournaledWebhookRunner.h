#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "backend/session/BackendWebhookTask.h"
#include "backend/transport/BackendBinding.h"
#include "features/webhooks/NativeWebhookJournal.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Task.h"
#include "support/files/FileCalls.h"
#include "support/json/JSONValue.h"

namespace kw {

// Carries out the backend's webhook tasks of one binding, one attempt at a
// time, under a journal ("webhook-attempt.json" in the given folder) that
// moves through three phases: "prepared" (an attempt id was made; nothing
// was sent), "executing" (the backend started the attempt and the request
// may be under way) and "receipt" (the result is known and must be
// reported). After a crash a prepared attempt is started again under the
// same id, one that may have reached the receiver is reported as unknown
// and never sent again, and a known result is reported. Confined to the
// main executor.
class NativeJournaledWebhookRunner final : public NativeWebhookRunner {
 public:
  static constexpr const char* journalFileName = "webhook-attempt.json";
  static constexpr std::size_t mostJournalBytes = 1'048'576;

  struct Pending {
    BackendWebhookTask task;
    std::string attemptId;
    std::string phase;  // "prepared", "executing" or "receipt"
    std::optional<JSONValue> result;
  };

  // Loads the journal; a record left "executing" by a stopped program is
  // turned into a receipt of the unknown result at once. Throws
  // "invalid_webhook_journal" for a journal it cannot trust.
  NativeJournaledWebhookRunner(BackendBinding binding, const std::filesystem::path& directory, Operations operations,
                               FileCalls& calls = FileCalls::system());

  // Finishes the journaled attempt, then carries out the fetched tasks in
  // order; returns at once while the runner is busy.
  Task<void> poll() override;
  // The result of one task, such as the test event ("webhook_busy" while
  // busy).
  Task<JSONValue> perform(BackendWebhookTask task) override;

  bool busy() const noexcept { return busy_; }
  const std::optional<Pending>& pending() const noexcept { return pending_; }

  static JSONValue unknownResult();

 private:
  Task<JSONValue> begin(BackendWebhookTask task);
  Task<JSONValue> resume();
  Task<JSONValue> complete();
  void save();
  void clear();

  BackendBinding binding_;
  NativeWebhookJournal journal_;
  Operations operations_;
  std::optional<Pending> pending_;
  bool busy_ = false;
};

}  // namespace kw
