#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/chat/ChatReceipt.h"
#include "backend/records/NativeWebhookCredential.h"
#include "backend/records/PendingActivityOperation.h"
#include "backend/records/PendingBackendCheck.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/PendingChat.h"
#include "backend/vault/BackendConnectionCredential.h"
#include "backend/vault/PendingEmptyProfile.h"
#include "backend/vault/PendingPairing.h"
#include "platform/ItemStore.h"
#include "support/json/JSONValue.h"

namespace kw {

// The item layer of the vault: one secret item per record, all under one
// service, and the record operations over them. Every function is
// synchronous and blocking, runs only inside a BackendSecurityCall, and
// throws BackendFailure: "vault_access_failed" (with the store's status in
// `osStatus`, or none) when a store call fails, "vault_invalid_record" for
// an item that cannot be used, "invalid_binding" for a binding that cannot
// name items, and each record's own codes. Nothing here changes after
// construction, so concurrent calls need no lock: consistency rests on the
// store's add, which never overwrites, and its delete by tag.
class BackendKeychainItems {
 public:
  BackendKeychainItems(std::string service, std::shared_ptr<platform::ItemStore> store)
      : service_(std::move(service)), store_(std::move(store)) {}

  const std::string& service() const noexcept { return service_; }

  // --- primitives
  std::optional<std::string> read(const std::string& account) const;
  // The accounts beginning with `prefix`, in the store's order.
  std::vector<std::string> accounts(const std::string& prefix) const;
  // Account and data of each of those items, in the store's order.
  std::vector<std::pair<std::string, std::string>> all(const std::string& prefix) const;
  // False when an item with that account exists (it is left as it was).
  bool add(const std::string& account, const std::string& data, const std::optional<platform::ItemTag>& tag) const;
  // Add without a tag, or replace the data of the item that is there.
  void upsert(const std::string& account, const std::string& data) const;
  void remove(const std::string& account) const;
  void removeIfTag(const std::string& account, const platform::ItemTag& tag) const;

  // The account prefix of a binding: 64 lower-case hexadecimal digits of the
  // SHA-256 of its compact sorted-key JSON with "/" written as "\/". The
  // binding is checked first ("invalid_binding"). Changing this encoding
  // would orphan every stored item.
  static std::string prefix(const BackendBinding& binding);
  // The 32-byte digest of a payload's JSON in the same encoding: it names
  // one exact payload for the deletes that must not remove another one.
  static platform::ItemTag tag(const JSONValue& payload);
  // The parsed record: "vault_invalid_record" for data over 1 MiB (not
  // parsed at all) or data that is not JSON.
  static JSONValue decode(const std::string& data);
  static constexpr std::size_t maxRecordBytes = 1048576;

  // --- connection, pairing and empty profile (one each per profile)
  void saveEmptyProfile(const PendingEmptyProfile& pending) const;
  std::optional<PendingEmptyProfile> pendingEmptyProfile() const;
  void finishEmptyProfile(const PendingEmptyProfile& pending) const;
  void saveConnectionCredential(const BackendConnectionCredential& credential) const;
  std::optional<BackendConnectionCredential> connectionCredential() const;
  void removeConnectionCredential(const BackendConnectionCredential& credential) const;
  void savePendingPairing(const PendingPairing& pending) const;
  std::optional<PendingPairing> pendingPairing() const;
  void finishPairing(const PendingPairing& pending) const;

  // --- activity and onboarding journals
  void saveActivityOperation(const PendingActivityOperation& operation) const;
  std::vector<PendingActivityOperation> pendingActivityOperations(const BackendBinding& binding) const;
  void finishActivityOperation(const PendingActivityOperation& operation) const;
  void saveBackendCheck(const PendingBackendCheck& check) const;
  std::optional<PendingBackendCheck> pendingBackendCheck(const BackendBinding& binding) const;
  void finishBackendCheck(const PendingBackendCheck& check) const;
  bool welcomeWasDisplayed(const BackendBinding& binding, const std::string& welcomeId) const;
  void recordWelcomeDisplayed(const BackendBinding& binding, const std::string& welcomeId) const;

  // --- per-binding secrets
  std::string localHookToken(const BackendBinding& binding, bool rotate) const;
  std::optional<NativeWebhookCredential> localWebhookCredential(const BackendBinding& binding) const;
  void saveLocalWebhookCredential(const BackendBinding& binding,
                                  const std::optional<NativeWebhookCredential>& credential) const;
  void saveSession(const BackendBinding& binding, const std::string& token) const;
  std::optional<std::string> session(const BackendBinding& binding) const;
  void removeSession(const BackendBinding& binding) const;

  // --- chat receipt journal
  void save(const PendingChat& chat) const;
  void record(const ChatReceipt& receipt, const BackendBinding& binding) const;
  void rejectConsent(const PendingChat& chat) const;
  std::vector<PendingChat> pending(const BackendBinding& binding) const;
  // The binding's chats that a final receipt closes, from one listing, in
  // operation id order; entries that do not read are left out (`pending`
  // reports them).
  std::vector<PendingChat> completed(const BackendBinding& binding) const;
  void forgetCompleted(const PendingChat& chat) const;
  // The final status recorded for a chat, if any.
  std::optional<ChatReceipt::Status> terminal(const PendingChat& chat) const;
  // Whether a consent rejection is recorded for a chat.
  bool rejected(const PendingChat& chat) const;

  // Deletes every item of the binding, in listing order; the first failing
  // delete stops it (what was deleted stays deleted).
  void clear(const BackendBinding& binding) const;

  // How many times a first hook-token request tries again when the store
  // reports a duplicate that it then cannot show.
  static constexpr int hookTokenAttempts = 5;

 private:
  std::string service_;
  std::shared_ptr<platform::ItemStore> store_;
};

}  // namespace kw
