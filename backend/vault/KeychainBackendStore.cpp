#include "backend/vault/KeychainBackendStore.h"

#include <filesystem>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendClient.h"
#include "backend/vault/BackendSecurityCall.h"
#include "support/base/Digest.h"
#include "support/files/CanonicalPath.h"
#include "support/text/Text.h"

namespace kw {

std::shared_ptr<KeychainBackendStore> KeychainBackendStore::make(std::string_view service,
                                                                 std::string_view profileNamespace,
                                                                 std::shared_ptr<platform::ItemStore> keychain,
                                                                 WorkLauncher launch) {
  const BackendFailure invalid("invalid_vault_namespace");
  if (service.empty() || text::utf16Length(service) > 200 || service.find('\0') != std::string_view::npos) {
    throw invalid;
  }
  if (!ChatWire::identity(profileNamespace, 128)) throw invalid;
  auto items = std::make_shared<const BackendKeychainItems>(std::string(service) + ":" + std::string(profileNamespace),
                                                            std::move(keychain));
  return std::shared_ptr<KeychainBackendStore>(new KeychainBackendStore(std::move(items), std::move(launch)));
}

std::string KeychainBackendStore::profileNamespace(std::string_view profilePath) {
  // Lexical only: a profile reached through a symbolic link keeps the items
  // it had under that name.
  return sha256Hex(lexicalPath(std::filesystem::path(profilePath)).string());
}

Task<void> KeychainBackendStore::saveEmptyProfile(PendingEmptyProfile pending) {
  pending.validate();
  auto work = run(true, [items = items_, pending = std::move(pending)] { items->saveEmptyProfile(pending); });
  co_await work;
}

Task<std::optional<PendingEmptyProfile>> KeychainBackendStore::pendingEmptyProfile() {
  return run(false, [items = items_] { return items->pendingEmptyProfile(); });
}

Task<void> KeychainBackendStore::finishEmptyProfile(PendingEmptyProfile pending) {
  return run(true, [items = items_, pending = std::move(pending)] { items->finishEmptyProfile(pending); });
}

Task<void> KeychainBackendStore::saveConnectionCredential(BackendConnectionCredential credential) {
  credential.validate();
  auto work =
      run(true, [items = items_, credential = std::move(credential)] { items->saveConnectionCredential(credential); });
  co_await work;
}

Task<std::optional<BackendConnectionCredential>> KeychainBackendStore::connectionCredential() {
  return run(false, [items = items_] { return items->connectionCredential(); });
}

Task<void> KeychainBackendStore::removeConnectionCredential(BackendConnectionCredential credential) {
  return run(true,
             [items = items_, credential = std::move(credential)] { items->removeConnectionCredential(credential); });
}

Task<void> KeychainBackendStore::savePendingPairing(PendingPairing pending) {
  pending.validate();
  auto work = run(true, [items = items_, pending = std::move(pending)] { items->savePendingPairing(pending); });
  co_await work;
}

Task<std::optional<PendingPairing>> KeychainBackendStore::pendingPairing() {
  return run(false, [items = items_] { return items->pendingPairing(); });
}

Task<void> KeychainBackendStore::finishPairing(PendingPairing pending) {
  return run(true, [items = items_, pending = std::move(pending)] { items->finishPairing(pending); });
}

Task<void> KeychainBackendStore::saveActivityOperation(PendingActivityOperation operation) {
  return run(true, [items = items_, operation = std::move(operation)] { items->saveActivityOperation(operation); });
}

Task<std::vector<PendingActivityOperation>> KeychainBackendStore::pendingActivityOperations(BackendBinding binding) {
  return run(false,
             [items = items_, binding = std::move(binding)] { return items->pendingActivityOperations(binding); });
}

Task<void> KeychainBackendStore::finishActivityOperation(PendingActivityOperation operation) {
  return run(true, [items = items_, operation = std::move(operation)] { items->finishActivityOperation(operation); });
}

Task<void> KeychainBackendStore::saveBackendCheck(PendingBackendCheck check) {
  return run(true, [items = items_, check = std::move(check)] { items->saveBackendCheck(check); });
}

Task<std::optional<PendingBackendCheck>> KeychainBackendStore::pendingBackendCheck(BackendBinding binding) {
  return run(false, [items = items_, binding = std::move(binding)] { return items->pendingBackendCheck(binding); });
}

Task<void> KeychainBackendStore::finishBackendCheck(PendingBackendCheck check) {
  return run(true, [items = items_, check = std::move(check)] { items->finishBackendCheck(check); });
}

Task<bool> KeychainBackendStore::welcomeWasDisplayed(BackendBinding binding, std::string welcomeId) {
  return run(false, [items = items_, binding = std::move(binding), welcomeId = std::move(welcomeId)] {
    return items->welcomeWasDisplayed(binding, welcomeId);
  });
}

Task<void> KeychainBackendStore::recordWelcomeDisplayed(BackendBinding binding, std::string welcomeId) {
  return run(true, [items = items_, binding = std::move(binding), welcomeId = std::move(welcomeId)] {
    items->recordWelcomeDisplayed(binding, welcomeId);
  });
}

Task<std::string> KeychainBackendStore::localHookToken(BackendBinding binding, bool rotate) {
  return run(true,
             [items = items_, binding = std::move(binding), rotate] { return items->localHookToken(binding, rotate); });
}

Task<std::optional<NativeWebhookCredential>> KeychainBackendStore::localWebhookCredential(BackendBinding binding) {
  return run(false, [items = items_, binding = std::move(binding)] { return items->localWebhookCredential(binding); });
}

Task<void> KeychainBackendStore::saveLocalWebhookCredential(BackendBinding binding,
                                                            std::optional<NativeWebhookCredential> credential) {
  if (credential) credential->validate();
  auto work = run(true, [items = items_, binding = std::move(binding), credential = std::move(credential)] {
    items->saveLocalWebhookCredential(binding, credential);
  });
  co_await work;
}

Task<void> KeychainBackendStore::saveSession(BackendBinding binding, std::string token) {
  BackendClient::validateToken(token);
  auto work = run(true, [items = items_, binding = std::move(binding), token = std::move(token)] {
    items->saveSession(binding, token);
  });
  co_await work;
}

Task<std::optional<std::string>> KeychainBackendStore::session(BackendBinding binding) {
  return run(false, [items = items_, binding = std::move(binding)] { return items->session(binding); });
}

Task<void> KeychainBackendStore::removeSession(BackendBinding binding) {
  return run(true, [items = items_, binding = std::move(binding)] { items->removeSession(binding); });
}

Task<void> KeychainBackendStore::save(PendingChat chat) {
  return run(true, [items = items_, chat = std::move(chat)] { items->save(chat); });
}

Task<void> KeychainBackendStore::record(ChatReceipt receipt, BackendBinding binding) {
  return run(true, [items = items_, receipt = std::move(receipt), binding = std::move(binding)] {
    items->record(receipt, binding);
  });
}

Task<void> KeychainBackendStore::rejectConsent(PendingChat chat) {
  return run(true, [items = items_, chat = std::move(chat)] { items->rejectConsent(chat); });
}

Task<std::vector<PendingChat>> KeychainBackendStore::pending(BackendBinding binding) {
  return run(false, [items = items_, binding = std::move(binding)] { return items->pending(binding); });
}

Task<std::vector<PendingChat>> KeychainBackendStore::completed(BackendBinding binding) {
  return run(false, [items = items_, binding = std::move(binding)] { return items->completed(binding); });
}

Task<void> KeychainBackendStore::forgetCompleted(PendingChat chat) {
  return run(true, [items = items_, chat = std::move(chat)] { items->forgetCompleted(chat); });
}

Task<void> KeychainBackendStore::clear(BackendBinding binding) {
  return run(true, [items = items_, binding = std::move(binding)] { items->clear(binding); });
}

}  // namespace kw
