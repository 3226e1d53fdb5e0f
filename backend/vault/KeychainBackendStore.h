#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/chat/ChatReceipt.h"
#include "backend/records/ActivityOperationJournal.h"
#include "backend/records/NativeWebhookCredential.h"
#include "backend/records/OnboardingReceiptJournal.h"
#include "backend/transport/ChatReceiptJournal.h"
#include "backend/vault/BackendConnectionCredential.h"
#include "backend/vault/BackendKeychainItems.h"
#include "backend/vault/BackendSecurityCall.h"
#include "backend/vault/PendingEmptyProfile.h"
#include "backend/vault/PendingPairing.h"
#include "platform/ItemStore.h"
#include "support/async/Task.h"
#include "support/async/Watchdog.h"

namespace kw {

// The keychain vault of one profile: the connection credential, the pending
// pairing and empty profile, the per-binding secrets, and the crash-safe
// journals of chat, activity and onboarding operations, one secret item per
// record. It holds nothing but its names, so each operation runs its checks
// on the caller's executor and only its keychain work leaves it, as one
// BackendSecurityCall; operations may overlap, and the store's add that
// never overwrites and its delete by tag keep them consistent. Every failure
// is a BackendFailure.
class KeychainBackendStore final : public ChatReceiptJournal,
                                   public ActivityOperationJournal,
                                   public OnboardingReceiptJournal {
 public:
  // `service` (1 to 200 UTF-16 units, no NUL) and `profileNamespace` (1 to
  // 128 ASCII letters, digits, "-", "_") name the items: the service of every
  // item is both joined by ":". "invalid_vault_namespace" when either breaks
  // its rule. `launch` is for tests that decide when keychain work starts.
  static std::shared_ptr<KeychainBackendStore> make(std::string_view service, std::string_view profileNamespace,
                                                    std::shared_ptr<platform::ItemStore> keychain,
                                                    WorkLauncher launch = {});

  // The namespace of a profile folder: SHA-256 of its lexically normal
  // absolute path (no symbolic link resolved, no trailing slash) as 64
  // lower-case hexadecimal digits. Every profile folder gets items of its own.
  static std::string profileNamespace(std::string_view profilePath);

  const BackendKeychainItems& items() const noexcept { return *items_; }

  Task<void> saveEmptyProfile(PendingEmptyProfile pending);
  Task<std::optional<PendingEmptyProfile>> pendingEmptyProfile();
  Task<void> finishEmptyProfile(PendingEmptyProfile pending);
  Task<void> saveConnectionCredential(BackendConnectionCredential credential);
  Task<std::optional<BackendConnectionCredential>> connectionCredential();
  Task<void> removeConnectionCredential(BackendConnectionCredential credential);
  Task<void> savePendingPairing(PendingPairing pending);
  Task<std::optional<PendingPairing>> pendingPairing();
  Task<void> finishPairing(PendingPairing pending);

  Task<void> saveActivityOperation(PendingActivityOperation operation) override;
  Task<std::vector<PendingActivityOperation>> pendingActivityOperations(BackendBinding binding) override;
  Task<void> finishActivityOperation(PendingActivityOperation operation) override;
  Task<void> saveBackendCheck(PendingBackendCheck check) override;
  Task<std::optional<PendingBackendCheck>> pendingBackendCheck(BackendBinding binding) override;
  Task<void> finishBackendCheck(PendingBackendCheck check) override;
  Task<bool> welcomeWasDisplayed(BackendBinding binding, std::string welcomeId) override;
  Task<void> recordWelcomeDisplayed(BackendBinding binding, std::string welcomeId) override;

  // Returns the binding's hook token, making the first one; with `rotate` a
  // new one always replaces the stored one.
  Task<std::string> localHookToken(BackendBinding binding, bool rotate);
  Task<std::optional<NativeWebhookCredential>> localWebhookCredential(BackendBinding binding);
  // None removes the stored credential.
  Task<void> saveLocalWebhookCredential(BackendBinding binding, std::optional<NativeWebhookCredential> credential);
  Task<void> saveSession(BackendBinding binding, std::string token);
  Task<std::optional<std::string>> session(BackendBinding binding);
  Task<void> removeSession(BackendBinding binding);

  Task<void> save(PendingChat chat) override;
  Task<void> record(ChatReceipt receipt, BackendBinding binding) override;
  Task<void> rejectConsent(PendingChat chat) override;
  Task<std::vector<PendingChat>> pending(BackendBinding binding) override;
  // The binding's chats with a final receipt still in the journal.
  Task<std::vector<PendingChat>> completed(BackendBinding binding);
  // Removes a chat with a final receipt from the journal.
  Task<void> forgetCompleted(PendingChat chat);

  // Deletes every item of the binding; the three per-profile items and other
  // bindings' items stay.
  Task<void> clear(BackendBinding binding);

 private:
  KeychainBackendStore(std::shared_ptr<const BackendKeychainItems> items, WorkLauncher launch)
      : items_(std::move(items)), launch_(std::move(launch)) {}

  // One watched unit of keychain work; everything it needs is in `work`.
  template <class F>
  Task<std::invoke_result_t<F&>> run(bool mutation, F work) {
    return BackendSecurityCall::run(mutation, std::move(work), launch_);
  }

  std::shared_ptr<const BackendKeychainItems> items_;
  WorkLauncher launch_;
};

}  // namespace kw
