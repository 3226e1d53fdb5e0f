#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backend/connection/NativePairingConnection.h"
#include "backend/control/BackendControlClient.h"
#include "backend/records/NativeWebhookCredential.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendBinding.h"
#include "backend/vault/KeychainBackendStore.h"
#include "support/async/Task.h"
#include "support/files/FileCalls.h"
#include "support/http/HttpConfiguration.h"

namespace kw {

class NativeRuntimeLog;

// What a profile keeps about its backend (the binding file in `localRoot`
// and the credentials in the vault) turned into a live session, and the
// operations that make, prepare and remove that binding. A value without
// mutable state: copies share the vault and the log, any operation may run
// beside any other, and each task keeps its own copy of what it uses.
// File work runs on the worker pool, keychain work on the vault.
//
// Steps that store several records are ordered so that the next call
// repairs an interrupted one, and nothing is undone after a failure.
// Writes and removals of the connection's files go through `files`.
class NativeBackendConnection {
 public:
  using Session = std::shared_ptr<NativeBackendSession>;

  NativeBackendConnection(std::filesystem::path localRoot, std::shared_ptr<KeychainBackendStore> vault,
                          std::shared_ptr<NativeRuntimeLog> diagnostics, FileCalls& files = FileCalls::system())
      : localRoot_(std::move(localRoot)),
        vault_(std::move(vault)),
        diagnostics_(std::move(diagnostics)),
        files_(&files) {}

  const std::filesystem::path& localRoot() const noexcept { return localRoot_; }
  const std::shared_ptr<KeychainBackendStore>& vault() const noexcept { return vault_; }
  const std::shared_ptr<NativeRuntimeLog>& diagnostics() const noexcept { return diagnostics_; }
  FileCalls& files() const noexcept { return *files_; }

  // The session of the saved binding, after a handshake that must answer
  // the same binding. Without a binding file, the stored connection
  // credential is asked for its session and the binding rebuilt from it;
  // none when there is no credential or the profile is not active yet.
  Task<Session> restore(HttpConfiguration configuration, std::optional<std::string> clientLocale) const;
  // Binds the profile with an endpoint and a token: the credential, then
  // the session token, then the binding file.
  Task<Session> connect(std::string endpoint, std::string token, HttpConfiguration configuration,
                        std::optional<std::string> clientLocale) const;
  // The control client of the stored credential; none without one.
  Task<std::shared_ptr<BackendControlClient>> control(HttpConfiguration configuration,
                                                      std::optional<std::string> clientLocale) const;
  // Writes "backend-binding.json" (folder 0700, file 0600 from creation).
  Task<void> saveBinding(BackendBinding binding) const;
  NativePairingConnection pairing() const { return NativePairingConnection(vault_, diagnostics_); }

  // The local secrets of a binding, only for the binding the profile is
  // bound to on disk at that moment ("binding_mismatch" otherwise, before
  // the vault is touched).
  Task<std::string> localHookToken(BackendBinding binding, bool rotate) const;
  Task<std::optional<NativeWebhookCredential>> localWebhookCredential(BackendBinding binding) const;
  Task<void> saveLocalWebhookCredential(BackendBinding binding,
                                        std::optional<NativeWebhookCredential> credential) const;
  Task<void> validateLocalCredentialBinding(BackendBinding binding) const;

  // Has the backend prepare, validate and activate an empty profile for the
  // stored credential, journaled so that a later call resumes the same
  // preparation, then binds the profile as a restore would.
  Task<Session> initializeEmptyProfile(std::string timeZone, HttpConfiguration configuration,
                                       std::optional<std::string> clientLocale) const;

  // Removes the vault items of the saved binding (its session token and
  // its journals), the binding file and
  // the connection credential, in that order, and only when the file and
  // the credential describe the same connection. A mark written before the
  // first removal and removed after the last one makes the removal whole:
  // a disconnection stopped in between is finished by the next restore,
  // connect, control client or disconnection, before anything else, so the
  // credential it left can never bind the profile again.
  Task<void> disconnectCurrentDevice() const;

 private:
  std::filesystem::path localRoot_;
  std::shared_ptr<KeychainBackendStore> vault_;
  std::shared_ptr<NativeRuntimeLog> diagnostics_;
  FileCalls* files_;
};

}  // namespace kw
