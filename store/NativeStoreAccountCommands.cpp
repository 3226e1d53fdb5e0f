#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/control/BackendControlClient.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeModelConfiguration.h"
#include "store/NativeStore.h"
#include "store/NativeStoreParameters.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/documents/ClientData.h"
#include "support/documents/DistributionRegistry.h"
#include "support/localization/Localization.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Text.h"

// The store's own commands of the account, integrations and deliveries:
// diagnostics, the coding-agent intake, the maker's account and updates,
// AI provider credentials, webhooks and proactive deliveries. Each checks
// its input and the store's state, calls the helper that does the work and
// publishes what changed. The hook token, e-mail addresses, one-time codes
// and provider keys pass through here: none of them is logged or published.

namespace kw {

Task<JSONValue> NativeStore::diagnosticsCommand(std::string, Params params) {
  const std::string level = stringParameter(params, "level").value_or("all");
  const std::string correlationId = stringParameter(params, "correlationId").value_or("");
  co_return co_await diagnosticSnapshot(level, correlationId);
}

// --- Coding-agent intake ---

JSONValue NativeStore::intakeAnswer(const NativeAgentHooks& hooks) const {
  const JSONValue installed = hooks.status();
  JSONValue::Object agent = installed.isObject() ? installed.dictionary() : JSONValue::Object{};
  agent.insert_or_assign("permissionSyncPending", externalAgentSyncPending);
  return JSONValue::object({{"externalAgent", JSONValue(std::move(agent))}});
}

Task<JSONValue> NativeStore::agentIntakeCommand(std::string name, Params params) {
  if (name == command::integrationsWorkspaceChoose) co_return co_await chooseWorkspace(std::move(params));
  const Session session = connectedSession();
  const std::shared_ptr<NativeAgentHooks> hooks = co_await requireAgentHooks();

  if (name == command::integrationsStatus) {
    co_await startAgentHooks(hooks, session);
  } else if (name == command::integrationsHooksRepair) {
    co_await startAgentHooks(hooks, session);
    hooks->repairHooks();
  } else if (name == command::integrationsTokenRotate) {
    const bool wasEnabled = hooks->publicSettings().flag(settingsKey::enabled, false);
    // No agent event is taken with the old token while the new one is made.
    hooks->setEnabled(false);
    // A copy: the store may close its connection while the vault works.
    const NativeBackendConnection connection = connectionManager();
    const std::string token = co_await connection.localHookToken(session->binding(), true);
    // A token for a binding the store left would be handed to the wrong
    // receiver; intake stays off until the user tries again.
    if (!stillServes(session)) throw BackendFailure("binding_mismatch");
    co_await hooks->start();
    hooks->rotateToken(token);
    hooks->setEnabled(wasEnabled);
  } else {
    const std::optional<std::string> rootPath = stringParameter(params, "rootPath");
    const std::optional<std::string> workspaceStatus = stringParameter(params, "status");
    if (!rootPath || !workspaceStatus) throw NativeError("invalid_workspace");
    (void)co_await hooks->setWorkspace(*rootPath, *workspaceStatus);
    directoryAccess.workspaceStatusChanged(*rootPath, *workspaceStatus);
  }
  co_return intakeAnswer(*hooks);
}

Task<JSONValue> NativeStore::chooseWorkspace(Params params) {
  if (!environment_.platform.chooseFolder) throw BackendFailure("local_device_unavailable");
  const auto choose = environment_.platform.chooseFolder;
  // Named before the wait: g++ 12 mishandles temporaries that live across one.
  auto choosing = choose(NativeChooserRequest{L("选择工作区目录"), std::nullopt});
  const std::optional<std::filesystem::path> chosen = co_await choosing;
  if (!chosen || chosen->empty()) co_return JSONValue::object({{"path", JSONValue()}});
  const std::string root = directoryAccess.rememberWorkspaceSelection(*chosen, stringParameter(params, "rootPath"));
  co_return JSONValue::object({{"path", JSONValue(root)}});
}

// --- The maker's account and updates ---

Task<JSONValue> NativeStore::officialAccountCommand(std::string name, Params params) {
  if (!official) throw NativeError("official_integration_unavailable");
  const std::shared_ptr<OfficialIntegration> integration = official;

  if (name == command::cloudStart) {
    const std::optional<std::string> email = stringParameter(params, "email");
    if (!email) throw NativeError("invalid_official_account_input");
    const std::string locale = stringParameter(params, "locale").value_or(NativeLocalization::language());
    co_await integration->startSignIn(*email, locale);
  } else if (name == command::cloudConfirm) {
    const std::optional<std::string> email = stringParameter(params, "email");
    std::optional<std::string> code = stringParameter(params, "otp");
    if (!code) code = stringParameter(params, "code");
    if (!email || !code) throw NativeError("invalid_official_account_input");
    std::exception_ptr failure;
    try {
      co_await integration->confirmSignIn(*email, *code);
      co_await connectOfficialBackend();
    } catch (...) {
      failure = std::current_exception();
    }
    analyticsConnection("login", !failure, true);
    if (failure) std::rethrow_exception(failure);
  } else if (name == command::cloudConnect) {
    co_await connectOfficialBackend();
  } else if (name == command::cloudRefresh) {
    // Where the account signs in through the store client, a refresh is
    // how a sign-in completes, and counts as one.
    bool steamSignIn = false;
    try {
      steamSignIn = ClientData::distribution()
                        .resolve(ClientPlatform::macos, environment_.distribution.value_or("local"))
                        .officialSignIn == DistributionOfficialSignIn::steam;
    } catch (const DistributionError&) {
    }
    const auto signedIn = [&] { return integration->accountSnapshot().text("session", "") == "signedIn"; };
    const bool countsAsLogin = steamSignIn && !signedIn();
    std::exception_ptr failure;
    try {
      co_await integration->refreshAccount();
    } catch (...) {
      failure = std::current_exception();
    }
    if (countsAsLogin) analyticsConnection("login", !failure && signedIn(), true);
    if (failure) std::rethrow_exception(failure);
  } else if (name == command::cloudRequestAccountDeletion) {
    co_await integration->requestAccountDeletion();
  } else if (name == command::cloudLogout) {
    co_await logOutOfOfficialAccount(*integration);
  } else if (name != command::cloudState && name != command::cloudGet) {
    throw NativeError("unsupported_official_account_action");
  }
  const JSONValue answer = integration->accountSnapshot();
  publishOfficialAccount(integration->accountSnapshot());
  co_return answer;
}

Task<void> NativeStore::logOutOfOfficialAccount(OfficialIntegration& integration) {
  // A copy: closing the connection below drops the store's.
  const NativeBackendConnection connection = connectionManager();
  // The backend forgets this device first; a failure there stops the
  // logout before anything local changes.
  const std::shared_ptr<BackendControlClient> control = co_await connection.control(backendConfiguration, std::nullopt);
  if (control) {
    try {
      co_await control->revokeDevice(control->credential().deviceID);
    } catch (const BackendFailure& failure) {
      // A device already withdrawn from the account (from another device's
      // list) can no longer revoke itself; what the revoke asks for holds
      // already, and failing here would keep the user signed in for good.
      if (!text::isOneOf(failure.code(), {"unauthorized", "session_invalid", "device_revoked"})) throw;
    }
  }
  co_await connection.disconnectCurrentDevice();
  connectionDidClose();
  co_await integration.signOut();
}

Task<JSONValue> NativeStore::updateCommand(std::string name, Params) {
  if (!official) throw NativeError("official_integration_unavailable");
  const std::shared_ptr<OfficialIntegration> integration = official;
  if (name == command::appUpdateCheck) {
    co_await integration->checkForUpdates();
  } else if (name == command::appUpdateInstall) {
    co_await integration->installUpdate();
  } else if (name != command::appUpdateStatus) {
    throw NativeError("unsupported_update_action");
  }
  co_return integration->updateSnapshot();
}

// --- AI provider credentials and webhooks ---

Task<JSONValue> NativeStore::providerCommand(std::string name, Params params) {
  connectedSession();
  // The key goes to the backend: the user must have confirmed where it goes.
  if (booleanParameter(params, "credentialDestinationConfirmed") != std::optional<bool>(true)) {
    throw BackendFailure("model_credential_destination_confirmation_required");
  }
  NativeModelConfiguration& configuration = requireModelConfiguration();
  params.erase("credentialDestinationConfirmed");
  std::exception_ptr failure;
  try {
    if (name == command::providerResume) {
      co_await configuration.resume(stringParameter(params, "apiKey"));
    } else {
      co_await configuration.update(JSONValue(std::move(params)));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Published either way: a failed change may still have moved the journal.
  publishModelConfiguration(configuration);
  if (failure) std::rethrow_exception(failure);
  co_return configuration.publicSettings();
}

Task<JSONValue> NativeStore::webhookCommand(std::string name, Params) {
  const Session session = connectedSession();
  if (captureSuspended) throw BackendFailure("backend_not_connected");
  requireWebhookConfiguration();
  const std::shared_ptr<NativeWebhookConfiguration> configuration = webhookConfiguration;
  JSONValue answer;
  std::exception_ptr failure;
  try {
    if (name == command::integrationsWebhookResume) {
      co_await configuration->resume();
    } else {
      co_await configuration->refresh();
      // A test now would deliver under a policy the backend has not settled.
      if (configuration->publicSettings().flag("configurationPending", false)) {
        throw BackendFailure("webhook_configuration_pending");
      }
      BackendWebhookTask task = co_await session->testWebhook(makeUUID());
      NativeWebhookRunner& runner = requireWebhookRunner(session, *configuration);
      answer = co_await runner.perform(std::move(task));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  publishWebhook(*configuration);
  if (failure) std::rethrow_exception(failure);
  if (name == command::integrationsWebhookResume) answer = configuration->publicSettings();
  co_return answer;
}

// --- Proactive deliveries ---

Task<JSONValue> NativeStore::deliveryCommand(std::string name, Params params) {
  const Session session = connectedSession();
  const std::optional<std::string> id = stringParameter(params, "id");
  if (!id) throw BackendFailure("backend_not_connected");
  requireAmbientDelivery(session);
  // Held for the waits: the store may let its player go meanwhile.
  const std::shared_ptr<NativeAmbientDelivery> player = ambientDelivery;
  if (name == command::activityCardComment) co_return co_await player->requestComment(*id);
  if (name == command::proactiveApprove) {
    if (!onDeviceCall) throw BackendFailure("local_device_unavailable");
    const auto call = onDeviceCall;
    // The character comes forward before it delivers what the user approved.
    (void)co_await call(command::windowShowPet, Params{});
    co_await player->approve(*id);
  } else {
    player->cancelCandidate(*id);
    co_await player->poll(false);
  }
  publishAmbientAttention(*player);
  co_return JSONValue::object({{"ok", true}});
}

}  // namespace kw
