#include "backend/connection/NativeBackendConnection.h"

#include "backend/connection/BindingFile.h"
#include "backend/connection/DisconnectMark.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendClient.h"
#include "backend/transport/BackendSessionIdentity.h"
#include "backend/vault/PendingEmptyProfile.h"
#include "support/async/OnWorker.h"
#include "support/base/UUID.h"

namespace kw {

namespace {

using Session = NativeBackendConnection::Session;
using State = BackendProfileStatus::State;

// What every task of the connection holds: its own copies, so that a task
// outlives the connection value it came from.
struct Context {
  BindingFile file;
  DisconnectMark mark;
  std::shared_ptr<KeychainBackendStore> vault;
  std::shared_ptr<NativeRuntimeLog> diagnostics;
};

Task<std::optional<BackendBinding>> readBinding(Context context, const char* refusedCode, bool missingIsError = false) {
  auto work =
      onWorker([file = context.file, refusedCode, missingIsError] { return file.read(refusedCode, missingIsError); });
  co_return co_await work;
}

Task<void> writeBinding(Context context, BackendBinding binding) {
  auto work = onWorker([file = context.file, binding] { file.write(binding); });
  co_await work;
}

Task<bool> bindingExists(Context context) {
  auto work = onWorker([file = context.file] { return file.exists(); });
  co_return co_await work;
}

// Removes what is left of the connection a disconnection's mark names, in
// the order of a disconnection, and the mark last, so a stop in here leaves
// the mark for the next call. Records of another connection (a credential
// saved since for another pairing, a binding file of another device) stay.
Task<void> removeMarked(Context context, DisconnectMark::Record record) {
  if (record.binding) {
    // Every item of the binding goes with its token: the chat journal keeps
    // the user's messages, and nothing can use them once unbound.
    auto removeItems = context.vault->clear(*record.binding);
    co_await removeItems;
  }
  auto readFile = readBinding(context, "invalid_saved_binding");
  const std::optional<BackendBinding> saved = co_await readFile;
  if (saved && record.names(*saved)) {
    auto removeFile = onWorker([file = context.file] { file.remove(); });
    co_await removeFile;
  }
  auto readCredential = context.vault->connectionCredential();
  const std::optional<BackendConnectionCredential> credential = co_await readCredential;
  if (credential && record.names(*credential)) {
    auto removeCredential = context.vault->removeConnectionCredential(*credential);
    co_await removeCredential;
  }
  auto unmark = onWorker([mark = context.mark] { mark.remove(); });
  co_await unmark;
}

// Finishes a disconnection that stopped before its end; nothing to do
// without a mark.
Task<void> finishDisconnect(Context context) {
  auto reading = onWorker([mark = context.mark] { return mark.read(); });
  std::optional<DisconnectMark::Record> record = co_await reading;
  if (!record) co_return;
  auto removing = removeMarked(std::move(context), std::move(*record));
  co_await removing;
}

// The session facade over a client of `binding` and `token`, with the vault
// as the client's chat journal and as the session's two journals.
Session sessionFor(const Context& context, const BackendBinding& binding, const std::string& token,
                   const BackendSessionIdentity& identity, const HttpConfiguration& configuration,
                   const std::optional<std::string>& clientLocale) {
  auto client = BackendClient::make(binding, token, context.vault, configuration, clientLocale, context.diagnostics);
  return std::make_shared<NativeBackendSession>(std::move(client), identity.capabilities, context.vault, context.vault);
}

Task<std::shared_ptr<BackendControlClient>> controlTask(Context context, HttpConfiguration configuration,
                                                        std::optional<std::string> clientLocale) {
  // A credential that a stopped disconnection left is no credential.
  auto finishing = finishDisconnect(context);
  co_await finishing;
  auto read = context.vault->connectionCredential();
  std::optional<BackendConnectionCredential> credential = co_await read;
  if (!credential) co_return nullptr;
  co_return BackendControlClient::make(std::move(*credential), configuration, clientLocale, context.diagnostics);
}

// The session token of `binding`, then the binding file: the last two saves
// of every flow that binds the profile, in the order that lets the next
// start repair a stop between them.
Task<void> saveBound(Context context, BackendBinding binding, std::string token) {
  BackendClient::validateToken(token);
  auto save = context.vault->saveSession(binding, token);
  co_await save;
  auto write = writeBinding(context, std::move(binding));
  co_await write;
}

Task<Session> restoreTask(Context context, HttpConfiguration configuration, std::optional<std::string> clientLocale) {
  // What a stopped disconnection left never binds the profile again.
  auto finishing = finishDisconnect(context);
  co_await finishing;
  auto read = readBinding(context, "invalid_saved_binding");
  std::optional<BackendBinding> saved = co_await read;
  if (!saved) {
    // No file: an interrupted connect, or a file removed by hand. The
    // credential asks the backend which binding it has.
    auto made = controlTask(context, configuration, clientLocale);
    std::shared_ptr<BackendControlClient> control = co_await made;
    if (!control) co_return nullptr;
    auto ask = control->session();
    ConnectionSession answer = co_await ask;
    const BackendSessionIdentity* identity = answer.active();
    if (!identity) co_return nullptr;
    const BackendConnectionCredential& credential = control->credential();
    BackendBinding binding = identity->binding(credential.endpoint);
    Session session = sessionFor(context, binding, credential.token, *identity, configuration, clientLocale);
    auto save = saveBound(context, std::move(binding), credential.token);
    co_await save;
    co_return session;
  }
  auto stored = context.vault->session(*saved);
  std::optional<std::string> token = co_await stored;
  if (!token) throw BackendFailure("session_missing");
  auto handshake =
      BackendClient::bootstrap(saved->endpoint, *token, *saved, configuration, clientLocale, context.diagnostics);
  BackendSessionIdentity identity = co_await handshake;
  co_return sessionFor(context, *saved, *token, identity, configuration, clientLocale);
}

Task<Session> connectTask(Context context, std::string endpoint, std::string token, HttpConfiguration configuration,
                          std::optional<std::string> clientLocale) {
  auto handshake =
      BackendClient::bootstrap(endpoint, token, std::nullopt, configuration, clientLocale, context.diagnostics);
  BackendSessionIdentity identity = co_await handshake;
  BackendBinding binding = identity.binding(endpoint);
  Session session = sessionFor(context, binding, token, identity, configuration, clientLocale);

  // A disconnection stopped earlier ends before the new records are saved:
  // finished later, it could take a credential saved here for its own.
  auto finishing = finishDisconnect(context);
  co_await finishing;
  // Credential, session token, file: a stop after the first save leaves a
  // credential without a file, which the next restore recovers from. The
  // credential's checks are the endpoint, the token, then the three ids.
  BackendConnectionCredential credential{endpoint, binding.serverID, binding.accountID, binding.deviceID, token};
  credential.validate();
  auto saveCredential = context.vault->saveConnectionCredential(credential);
  co_await saveCredential;
  auto save = saveBound(context, std::move(binding), std::move(token));
  co_await save;
  co_return session;
}

// The file must hold exactly the caller's binding.
Task<void> checkLocalBinding(Context context, BackendBinding binding) {
  auto read = readBinding(context, "binding_mismatch", true);
  std::optional<BackendBinding> saved = co_await read;
  if (!saved || *saved != binding) throw BackendFailure("binding_mismatch");
}

Task<std::string> hookTokenTask(Context context, BackendBinding binding, bool rotate) {
  auto check = checkLocalBinding(context, binding);
  co_await check;
  auto token = context.vault->localHookToken(std::move(binding), rotate);
  co_return co_await token;
}

Task<std::optional<NativeWebhookCredential>> webhookTask(Context context, BackendBinding binding) {
  auto check = checkLocalBinding(context, binding);
  co_await check;
  auto read = context.vault->localWebhookCredential(std::move(binding));
  co_return co_await read;
}

Task<void> saveWebhookTask(Context context, BackendBinding binding, std::optional<NativeWebhookCredential> credential) {
  auto check = checkLocalBinding(context, binding);
  co_await check;
  auto save = context.vault->saveLocalWebhookCredential(std::move(binding), std::move(credential));
  co_await save;
}

Task<Session> emptyProfileTask(Context context, std::string timeZone, HttpConfiguration configuration,
                               std::optional<std::string> clientLocale) {
  auto exists = bindingExists(context);
  if (co_await exists) throw BackendFailure("business_binding_already_exists");
  auto made = controlTask(context, configuration, clientLocale);
  std::shared_ptr<BackendControlClient> control = co_await made;
  if (!control) throw BackendFailure("session_missing");
  auto ask = control->session();
  ConnectionSession first = co_await ask;
  auto journaled = context.vault->pendingEmptyProfile();
  std::optional<PendingEmptyProfile> pending = co_await journaled;
  if (!pending) {
    const InactiveBackendSession* inactive = first.inactive();
    if (!inactive || inactive->profile.state != State::uninitialized) {
      throw BackendFailure("profile_preparation_requires_explicit_recovery");
    }
    // Journaled before the first request that changes the backend.
    pending = PendingEmptyProfile::make(control->credential(), "empty_" + makeLowerCaseUUID(), timeZone);
    auto save = context.vault->saveEmptyProfile(*pending);
    co_await save;
  } else if (pending->credential != control->credential()) {
    throw BackendFailure("binding_mismatch");
  }
  const std::string& migrationId = pending->migrationId;

  auto read = control->profileStatus(std::nullopt);
  BackendProfileStatus status = co_await read;
  if (status.state == State::uninitialized) {
    auto prepare = control->prepareEmptyProfile(migrationId, pending->timeZone);
    status = co_await prepare;
  }
  if (!status.migrationId || *status.migrationId != migrationId || !status.sourceFingerprint) {
    throw BackendFailure("profile_preparation_mismatch");
  }
  const std::string fingerprint = *status.sourceFingerprint;
  switch (status.state) {
    case State::validating: {
      auto wait = control->waitForProfileValidation(status);
      status = co_await wait;
      break;
    }
    case State::ready:
    case State::activated:
      break;
    case State::aborted:
    case State::failed:
      throw BackendFailure("profile_preparation_stopped");
    case State::uninitialized:
    case State::preparing:
    case State::importing: {
      auto validate = control->validateProfile(migrationId, fingerprint);
      status = co_await validate;
      break;
    }
  }
  while (status.state == State::validating) {
    auto wait = control->waitForProfileValidation(status);
    status = co_await wait;
  }
  if (status.state == State::ready) {
    auto activate = control->activateProfile(migrationId, fingerprint, std::nullopt);
    status = co_await activate;
  }
  if (status.state != State::activated) throw BackendFailure("profile_not_active");

  auto again = control->session();
  ConnectionSession last = co_await again;
  const BackendSessionIdentity* identity = last.active();
  if (!identity || !status.activeGeneration || identity->generation != *status.activeGeneration) {
    throw BackendFailure("binding_mismatch");
  }
  const BackendConnectionCredential& credential = control->credential();
  BackendBinding binding = identity->binding(credential.endpoint);
  Session session = sessionFor(context, binding, credential.token, *identity, configuration, clientLocale);
  auto save = saveBound(context, std::move(binding), credential.token);
  co_await save;
  auto finish = context.vault->finishEmptyProfile(*pending);
  co_await finish;
  co_return session;
}

Task<void> disconnectTask(Context context) {
  // A disconnection stopped earlier is finished first.
  auto finishing = finishDisconnect(context);
  co_await finishing;
  auto read = context.vault->connectionCredential();
  std::optional<BackendConnectionCredential> credential = co_await read;
  if (!credential) co_return;
  auto readFile = readBinding(context, "invalid_saved_binding");
  std::optional<BackendBinding> saved = co_await readFile;
  if (saved) {
    // Only records of one connection go together; the generation may differ.
    if (saved->endpoint != credential->endpoint || saved->serverID != credential->serverID ||
        saved->accountID != credential->accountID || saved->deviceID != credential->deviceID) {
      throw BackendFailure("binding_mismatch");
    }
    // The vault names the token's record after the binding: a binding it
    // refuses fails here, before anything is marked or removed.
    saved->validate();
  }
  // The mark goes first: from here on the removal is finished whatever
  // stops it, by the next call that could otherwise bind the profile with
  // what is left (a restore finding the credential without a file would
  // otherwise rebuild the binding).
  DisconnectMark::Record record = DisconnectMark::Record::of(*credential, saved);
  auto marking = onWorker([mark = context.mark, record] { mark.write(record); });
  co_await marking;
  auto removing = removeMarked(std::move(context), std::move(record));
  co_await removing;
}

Context contextOf(const NativeBackendConnection& connection) {
  return Context{BindingFile(connection.localRoot(), connection.files()),
                 DisconnectMark(connection.localRoot(), connection.files()), connection.vault(),
                 connection.diagnostics()};
}

}  // namespace

Task<Session> NativeBackendConnection::restore(HttpConfiguration configuration,
                                               std::optional<std::string> clientLocale) const {
  return restoreTask(contextOf(*this), std::move(configuration), std::move(clientLocale));
}

Task<Session> NativeBackendConnection::connect(std::string endpoint, std::string token, HttpConfiguration configuration,
                                               std::optional<std::string> clientLocale) const {
  return connectTask(contextOf(*this), std::move(endpoint), std::move(token), std::move(configuration),
                     std::move(clientLocale));
}

Task<std::shared_ptr<BackendControlClient>> NativeBackendConnection::control(
    HttpConfiguration configuration, std::optional<std::string> clientLocale) const {
  return controlTask(contextOf(*this), std::move(configuration), std::move(clientLocale));
}

Task<void> NativeBackendConnection::saveBinding(BackendBinding binding) const {
  return writeBinding(contextOf(*this), std::move(binding));
}

Task<std::string> NativeBackendConnection::localHookToken(BackendBinding binding, bool rotate) const {
  return hookTokenTask(contextOf(*this), std::move(binding), rotate);
}

Task<std::optional<NativeWebhookCredential>> NativeBackendConnection::localWebhookCredential(
    BackendBinding binding) const {
  return webhookTask(contextOf(*this), std::move(binding));
}

Task<void> NativeBackendConnection::saveLocalWebhookCredential(
    BackendBinding binding, std::optional<NativeWebhookCredential> credential) const {
  return saveWebhookTask(contextOf(*this), std::move(binding), std::move(credential));
}

Task<void> NativeBackendConnection::validateLocalCredentialBinding(BackendBinding binding) const {
  return checkLocalBinding(contextOf(*this), std::move(binding));
}

Task<NativeBackendConnection::Session> NativeBackendConnection::initializeEmptyProfile(
    std::string timeZone, HttpConfiguration configuration, std::optional<std::string> clientLocale) const {
  return emptyProfileTask(contextOf(*this), std::move(timeZone), std::move(configuration), std::move(clientLocale));
}

Task<void> NativeBackendConnection::disconnectCurrentDevice() const { return disconnectTask(contextOf(*this)); }

}  // namespace kw
