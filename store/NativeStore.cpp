#include "store/NativeStore.h"

#include "store/WorkspaceCanonicalization.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "backend/chat/engine/BackendChat.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/NativeLocalDeviceDispatcher.h"
#include "backend/transport/BackendClient.h"
#include "store/NativeModelConfiguration.h"
#include "store/WorkspaceCanonicalization.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/music/NativeMusicListener.h"
#include "support/preferences/NativeClientPreferences.h"

namespace kw {

namespace {

NativeStoreEnvironment completed(NativeStoreEnvironment environment) {
  if (!environment.main) throw std::invalid_argument("the store needs its main executor");
  if (!environment.observability) environment.observability = &NativeObservability::state();
  return environment;
}

bool sandboxedEdition(const std::optional<std::string>& distribution) {
  // A channel word the registry does not list is a defective build; the
  // store then grants as an unsandboxed edition, which is what this
  // desktop program is.
  const auto facts = NativeObservability::registryEditions()(distribution.value_or("local"));
  return facts && facts->sandboxed;
}

}  // namespace

std::string_view NativeConnectionFailure::stageText(Stage stage) {
  switch (stage) {
    case Stage::credentialPreflight:
      return "credential_preflight";
    case Stage::pendingPairingRead:
      return "pending_pairing_read";
    case Stage::connectionCredentialRead:
      return "connection_credential_read";
    case Stage::sessionHandshake:
      return "session_handshake";
    case Stage::sessionRestore:
      return "session_restore";
    case Stage::initialization:
      return "initialization";
    case Stage::receiptRestore:
      return "receipt_restore";
  }
  return "initialization";
}

NativeStore::NativeStore(NativeAppInputs inputs, Session backendSession_,
                         std::shared_ptr<NativeBackendConnection> backendConnection_,
                         HttpConfiguration backendConfiguration_, NativeStoreEnvironment environment)
    : environment_(completed(std::move(environment))),
      backendSession(std::move(backendSession_)),
      backendConnection(std::move(backendConnection_)),
      backendConfiguration(std::move(backendConfiguration_)),
      webhookEpoch(makeUUID()),
      devicePresenceEpoch(makeUUID()),
      musicListener(environment_.musicListener),
      localPreferenceKeys(NativeClientPreferences::keys()),
      presentationRoot(inputs.helpers.presentationRoot),
      connectionInputs(inputs.connection),
      official(inputs.official),
      helpers(inputs.helpers),
      diagnostics(std::make_shared<NativeRuntimeLog>(inputs.connection.profileRoot, "debug.log", environment_.log)),
      petDiagnostics(std::make_shared<NativeRuntimeLog>(inputs.connection.profileRoot, "pet.log", environment_.log)),
      profileRoot(inputs.connection.profileRoot),
      directoryAccess(inputs.connection.profileRoot, sandboxedEdition(environment_.distribution),
                      environment_.directoryOperations.value_or(NativeDirectoryAccess::Operations::system()),
                      /*deferred=*/true),
      refreshID(makeUUID()) {
  Executor* main = environment_.main;
  chatClock = [main] { return main->clock().uptimeSeconds(); };

  firstRunState.set(NativeFirstRunState::read(clientFolder()).value_or(NativeFirstRunState{}));

  // Failures reported from anywhere in the process land in this profile's log.
  observability().setSink(NativeObservability::sinkFor(diagnostics));

  // Clearing the runtime log clears the character's body log with it.
  std::weak_ptr<NativeRuntimeLog> body = petDiagnostics;
  diagnostics->setOnClear([body] {
    if (auto log = body.lock()) log->clear();
  });

  loadLocalPreferences();
  settings.set(JSONValue(localPreferences));
  updateQuietSignals({});
  diagnostics->write("info", "client.started");

  if (official) {
    auto token = life_.token();
    officialSubscriptions.push_back(official->onAccountWillChange([this, token] {
      if (token) sendWillChange();
    }));
    officialSubscriptions.push_back(official->onAccountSnapshot([this, token](const JSONValue& account) {
      if (token) publishOfficialAccount(account);
    }));
    officialSubscriptions.push_back(official->onUpdateWillChange([this, token] {
      if (token) sendWillChange();
    }));
  }
}

NativeStore::~NativeStore() = default;

void NativeStore::loadLocalPreferences() {
  const std::filesystem::path file = clientFolder() / "preferences.json";
  std::optional<JSONValue::Object> stored = NativeClientPreferences::readObject(file);
  if (stored) {
    try {
      NativeClientPreferences::validate(*stored);
      for (const auto& key : NativeClientPreferences::analyticsKeys()) stored->erase(key);
      localPreferences = std::move(*stored);
      return;
    } catch (const NativeError&) {
    }
  }
  std::error_code ignored;
  if (std::filesystem::symlink_status(file, ignored).type() != std::filesystem::file_type::not_found) {
    diagnostics->write("warn", "preferences.load_failed",
                       {{"code", JSONValue("invalid_local_preferences")}, {"stage", JSONValue("startup")}});
  }
}

void NativeStore::setDataGeneration(std::int64_t generation) {
  KW_CHECK_SEQUENCE(sequence_);
  dataGeneration_.set(generation);
  // These run on every assignment: a caller that re-asserts the generation
  // still means "the source changed".
  if (backendSession) BackendChat(backendSession->client()).invalidateChatCalls();
  navigation.resetPresentation();
  chatDraft.set("");
  composerSendFrame.reset();
  chatFailureCode.set(std::nullopt);
}

bool NativeStore::conversing() const {
  KW_CHECK_SEQUENCE(sequence_);
  return *isBusy || *recording || localPlaybackOperationID.has_value() || !speechText->empty();
}

bool NativeStore::canManageMemory() const {
  KW_CHECK_SEQUENCE(sequence_);
  return *isConnected && backendSession && backendSession->capabilities().contains("memory.v2");
}

void NativeStore::setWorkbenchTab(NativeWorkbenchTab tab) {
  KW_CHECK_SEQUENCE(sequence_);
  if (tab == navigation.tab().get() || navigation.detailBusy().get()) return;
  navigation.setTab(tab);
}

std::filesystem::path NativeStore::requireBusinessProfile() const {
  KW_CHECK_SEQUENCE(sequence_);
  return kw::requireBusinessProfile(*isConnected, activeProfileRoot);
}

std::optional<std::string> NativeStore::thisDeviceID() const {
  KW_CHECK_SEQUENCE(sequence_);
  if (!backendSession) return std::nullopt;
  return backendSession->binding().deviceID;
}

bool NativeStore::brannockOnStage() const {
  KW_CHECK_SEQUENCE(sequence_);
  const JSONValue& presence = *brannockPresence;
  if (presence.text("surfaceRole", "") != "stage") return false;
  const JSONValue* stageFor = presence.find("stageFor");
  std::optional<std::string> stageDevice;
  if (stageFor && stageFor->isString()) stageDevice = *stageFor->string();
  return stageDevice == thisDeviceID();
}

std::optional<std::string> NativeStore::stageDeviceLabel() const {
  KW_CHECK_SEQUENCE(sequence_);
  if (!brannockOnStage()) return std::nullopt;
  const JSONValue* label = brannockPresence->find("label");
  if (label && label->isString()) return *label->string();
  return std::nullopt;
}

bool NativeStore::userAway() const {
  KW_CHECK_SEQUENCE(sequence_);
  if (!brannockOnStage()) {
    if (conversing() || executor().clock().wallNow() < conversationHeldUntil) return false;
  }
  const JSONValue& presence = *brannockPresence;
  if (presence.isNull()) {
    if (backendSession && backendSession->capabilities().contains("presence.observation")) {
      if (localUserActive || !observedUserPresence) return false;
      return observedUserPresence == "away";
    }
    const JSONValue* character = snapshot->find("character");
    const JSONValue* state = character ? character->find("state") : nullptr;
    const JSONValue* absence = state ? state->find("absencePresence") : nullptr;
    return absence && absence->isString() && *absence->string() == "away";
  }
  const JSONValue* device = presence.find("deviceId");
  if (!device || !device->isString()) return !localPresenceWake && !localUserActive;
  if (localPresenceWake) return false;
  if (!backendSession) return true;
  return *device->string() != backendSession->binding().deviceID;
}

}  // namespace kw
