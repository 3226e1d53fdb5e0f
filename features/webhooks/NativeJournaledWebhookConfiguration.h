#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "backend/records/NativeWebhookCredential.h"
#include "backend/session/BackendWebhookTask.h"
#include "backend/transport/BackendBinding.h"
#include "features/webhooks/NativeWebhookJournal.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Task.h"
#include "support/files/FileCalls.h"
#include "support/json/JSONValue.h"

namespace kw {

// The user's outgoing webhook for one binding: the policy the backend keeps
// under a revision, and the credential (address, token, signing secret) the
// vault keeps and the backend never sees. A policy change is journaled
// ("webhook-configuration.json" in the given folder) under an operation id
// before it is sent, and sent again with the same id and expected revision
// until the backend acknowledges it, so that a change is never applied twice
// nor lost by a crash. Secrets appear only in the vault and, through
// credential(for:), in the outgoing request; never in the journal or the
// public settings. Confined to the main executor.
class NativeJournaledWebhookConfiguration final : public NativeWebhookConfiguration {
 public:
  static constexpr const char* journalFileName = "webhook-configuration.json";
  static constexpr std::size_t mostJournalBytes = 65'536;

  // The journaled change that the backend has not acknowledged yet.
  struct Pending {
    std::string operationId;
    std::int64_t revision = 0;
    JSONValue policy;
  };

  // Loads the journal when there is one; throws "invalid_webhook_journal"
  // for a journal of another binding, or one that is not a regular file,
  // over the size cap, with a negative revision or a bad operation id.
  NativeJournaledWebhookConfiguration(BackendBinding binding, const std::filesystem::path& directory,
                                      Operations operations, FileCalls& calls = FileCalls::system());

  Task<void> update(JSONValue patch) override;
  Task<void> resume() override;
  Task<void> refresh() override;
  // Reads the backend's policy and acknowledges a journaled change the
  // backend already holds. Takes no guard of its own: the owner sets `busy`.
  Task<void> readCurrent() override;
  JSONValue publicSettings() const override;
  Task<NativeWebhookCredential> credential(BackendWebhookTask task) override;

  const std::optional<Pending>& pending() const noexcept { return pending_; }
  std::int64_t revision() const noexcept { return revision_; }
  const JSONValue& policy() const noexcept { return policy_; }

  // The policy the backend starts from when it holds none.
  static JSONValue defaults(const std::string& connectionId);

 private:
  Task<void> ensureCredential();
  Task<void> sendPending();
  void save();
  void clear();

  BackendBinding binding_;
  NativeWebhookJournal journal_;
  Operations operations_;
  std::optional<Pending> pending_;
  std::int64_t revision_ = 0;
  JSONValue policy_;
  std::optional<NativeWebhookCredential> credential_;
  bool credentialLoaded_ = false;
};

}  // namespace kw
