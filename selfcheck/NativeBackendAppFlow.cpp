#include "selfcheck/NativeBackendAppFlow.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/pairing/PairingInvitation.h"
#include "backend/transport/BackendBinding.h"
#include "backend/vault/KeychainBackendStore.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"

namespace kw::selfcheck {

namespace {

constexpr std::string_view reportName = "backend-flow.json";
constexpr std::uintmax_t bindingLimit = 16384;
constexpr double pairingWaitSeconds = 120;
constexpr auto pairingRetry = std::chrono::milliseconds(500);
constexpr std::string_view pairingLabel = "Owned Mac App acceptance";

// Codes the interface may show that carry no user data.
constexpr std::array<std::string_view, 47> knownUICodes = {
    "cancelled",
    "execution_unknown",
    "official_integration_unavailable",
    "local_system_facts_unavailable",
    "device_unavailable",
    "invalid_presence",
    "invalid_delivery_page",
    "invalid_device_query",
    "invalid_webhook_policy",
    "invalid_webhook_page",
    "invalid_response",
    "onboarding_required",
    "invalid_character_history",
    "invalid_conversations",
    "invalid_history_response",
    "http_error",
    "vault_timeout",
    "vault_access_failed",
    "local_device_unavailable",
    "backend_not_connected",
    "invalid_local_preferences",
    "unauthorized",
    "desktop_replaced",
    "device_revoked",
    "generation_mismatch",
    "binding_mismatch",
    "session_invalid",
    "invalid_domain_response",
    "invalid_receipt",
    "invalid_capture_request",
    "capture_probe_required",
    "outcome_unknown",
    "receipt_not_persisted",
    "onboarding_welcome_not_displayed",
    "onboarding_chapter_required",
    "onboarding_backend_unready",
    "onboarding_backend_unknown",
    "onboarding_backend_billing",
    "onboarding_provider_changed",
    "onboarding_health_expired",
    "invalid_model_configuration",
    "model_configuration_read_only",
    "invalid_model_response",
    "invalid_settings",
    "revision_conflict",
    "invalid_activity_response",
    "not_found",
};

// Domains whose "not implemented" error names no user data.
constexpr std::array<std::string_view, 4> unimplementedDomains = {
    "character.history", "matters.enable", "matters.distribution", "character.headpat"};
constexpr std::string_view unimplementedPrefix = "backend_domain_not_implemented:";

constexpr std::array<std::string_view, 4> staleDomains = {"settings", "modelConfiguration", "character",
                                                            "permissions"};

// Vault failures the clean-up report names as they are.
constexpr std::array<std::string_view, 7> cleanupCodes = {"vault_access_failed", "vault_invalid_record",
                                                          "vault_timeout",       "cancelled",
                                                          "invalid_binding",     "invalid_endpoint",
                                                          "invalid_vault_namespace"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The flow's own failure of the connection step; the report shows it as
// "backend_flow_connection_failed".
class ConnectionStepFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::filesystem::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::filesystem::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
  return std::move(bytes).str();
}

// The texts a cancelled wait shows: our own cancellation and the
// transport's cancelled failure.
bool isCancellationText(std::string_view text) {
  return text == CancellationError().what() || text == BackendFailure("cancelled").errorDescription();
}

}  // namespace

NativeBackendAppFlow::NativeBackendAppFlow(NativeBackendFlowSetup setup, std::function<void()> terminate,
                                           std::function<double()> uptime)
    : setup_(std::move(setup)), terminate_(std::move(terminate)), uptime_(std::move(uptime)) {}

NativeBackendAppFlow::~NativeBackendAppFlow() = default;

void NativeBackendAppFlow::writeReport() {
  JSONValue::Array domains(observedUIDomains_.begin(), observedUIDomains_.end());
  JSONValue::Array errors(observedUIErrors_.begin(), observedUIErrors_.end());
  facts_["observedUIDomains"] = JSONValue(std::move(domains));
  facts_["observedUIErrors"] = JSONValue(std::move(errors));
  facts_["uiComplete"] = JSONValue(observedUIErrors_.empty());
  try {
    JSONValue::Object report(facts_.begin(), facts_.end());
    JSONWriteOptions options;
    options.pretty = true;
    atomicWrite(setup_.directory / reportName, writeJSON(JSONValue(std::move(report)), options));
  } catch (const std::exception&) {
    // The report is evidence, never a reason to stop: the previous one stays.
  }
}

std::string NativeBackendAppFlow::safeUIErrorCode(std::string_view text) {
  if (isCancellationText(text)) return "cancelled";
  if (among(knownUICodes, text)) return std::string(text);
  if (text.starts_with(unimplementedPrefix) && among(unimplementedDomains, text.substr(unimplementedPrefix.size()))) {
    return std::string(text);
  }
  return "ui_error";
}

std::vector<std::string> NativeBackendAppFlow::staleUIDomains(const JSONValue& snapshot) {
  std::vector<std::string> stale;
  const JSONValue* status = snapshot.find("refreshStatus");
  if (!status) return stale;
  for (std::string_view domain : staleDomains) {
    const JSONValue* entry = status->find(domain);
    const JSONValue* flag = entry ? entry->find("stale") : nullptr;
    if (flag && flag->boolean() == true) stale.emplace_back(domain);
  }
  std::sort(stale.begin(), stale.end());
  return stale;
}

void NativeBackendAppFlow::observe(const NativeBackendFlowStore& store) {
  auto onSnapshot = [this](const JSONValue& snapshot) {
    for (auto& domain : staleUIDomains(snapshot)) observedUIDomains_.insert(std::move(domain));
  };
  auto onError = [this](const std::optional<std::string>& error) {
    if (!error) return;
    std::string_view rest = *error;
    for (;;) {
      const auto cut = rest.find("; ");
      observedUIErrors_.insert(safeUIErrorCode(rest.substr(0, cut)));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 2);
    }
  };
  onSnapshot(store.snapshot().get());
  onError(store.error().get());
  snapshotObservation_ = store.snapshot().subscribe(std::move(onSnapshot));
  errorObservation_ = store.error().subscribe(std::move(onError));
}

void NativeBackendAppFlow::finish() {
  writeReport();
  if (terminate_) terminate_();
}

Task<void> NativeBackendAppFlow::cleanup(std::shared_ptr<platform::ItemStore> keychain, WorkLauncher launch) {
  set("cleanupStage", "binding_attributes");
  try {
    // The store's own namespace for this profile, so that exactly the items
    // its connection made are the ones removed.
    auto vault = KeychainBackendStore::make(setup_.keychainService,
                                            KeychainBackendStore::profileNamespace(setup_.profile.string()),
                                            std::move(keychain), std::move(launch));
    const auto bindingFile = setup_.profile / "native-client" / "backend-binding.json";
    std::error_code missing;
    const auto status = std::filesystem::symlink_status(bindingFile, missing);
    if (!missing && std::filesystem::exists(status)) {
      if (!std::filesystem::is_regular_file(status)) throw ConnectionStepFailure("binding file is not a regular file");
      const auto size = std::filesystem::file_size(bindingFile);
      if (size > bindingLimit) throw ConnectionStepFailure("binding file too large");
      set("cleanupStage", "binding_decode");
      const auto binding = BackendBinding::fromJSON(parseJSON(readWhole(bindingFile)));
      set("cleanupStage", "vault_clear");
      co_await vault->clear(binding);
      set("cleanupStage", "binding_remove");
      std::filesystem::remove(bindingFile);
    } else if (missing && missing != std::errc::no_such_file_or_directory) {
      throw std::filesystem::filesystem_error("cannot examine the binding file", bindingFile, missing);
    }
    set("cleanupStage", "connection_credentials");
    if (auto credential = co_await vault->connectionCredential()) {
      co_await vault->removeConnectionCredential(std::move(*credential));
    }
    if (auto pairing = co_await vault->pendingPairing()) co_await vault->finishPairing(std::move(*pairing));
    if (auto empty = co_await vault->pendingEmptyProfile()) co_await vault->finishEmptyProfile(std::move(*empty));
    set("ok", true);
    set("fixtureCredentialsCleared", true);
  } catch (const BackendFailure& failure) {
    set("ok", false);
    set("errorCode", among(cleanupCodes, failure.code()) ? failure.code() : std::string("backend_flow_cleanup_failed"));
    if (failure.osStatus()) set("osStatus", JSONValue(static_cast<std::int64_t>(*failure.osStatus())));
  } catch (const JSONError&) {
    set("ok", false);
    set("errorCode", "invalid_saved_binding");
  } catch (const JSONRecordError&) {
    set("ok", false);
    set("errorCode", "invalid_saved_binding");
  } catch (const std::exception&) {
    set("ok", false);
    set("errorCode", "backend_flow_cleanup_failed");
  }
  finish();
}

Task<void> NativeBackendAppFlow::connect(NativeBackendFlowStore& store) {
  observe(store);
  if (!setup_.input) {
    set("mode", setup_.chatRequested ? "restored-chat" : "restored");
    co_await store.connectSavedBackend();
  } else {
    const std::string text = readWhole(*setup_.input);
    if (!setup_.pairingInput) {
      const JSONValue file = parseJSON(text);
      const auto* members = file.object();
      const JSONValue* endpoint = file.find("endpoint");
      const JSONValue* token = file.find("token");
      if (!members || members->size() != 2 || !endpoint || !token || !endpoint->isString() || !token->isString()) {
        throw ConnectionStepFailure("the connection file is not {\"endpoint\", \"token\"}");
      }
      set("mode", "controlled-dev-token");
      co_await store.connectBackend(*endpoint->string(), *token->string());
    } else {
      const auto invitation = PairingInvitation::fromJSON(parseJSON(text));
      set("mode", setup_.pairingOnly ? "pairing-only" : "pairing");
      co_await store.requestBackendPairing(invitation.endpoint, invitation.challengeId, invitation.code,
                                           std::string(pairingLabel));
      if (!store.hasPendingPairing() || store.error().get()) {
        throw ConnectionStepFailure("the pairing request left no pending pairing");
      }
      set("pairingRequested", true);
      const double start = uptime_();
      while (!store.hasInactiveProfile() && !store.isConnected() && uptime_() < start + pairingWaitSeconds) {
        co_await store.completeBackendPairing();
        if (store.error().get()) throw ConnectionStepFailure("completing the pairing failed");
        if (!store.hasInactiveProfile() && !store.isConnected()) co_await sleep(pairingRetry);
      }
      const bool uninitialized = store.hasInactiveProfile() && store.inactiveProfileUninitialized();
      if (setup_.pairingOnly) {
        if (!store.isConnected() && !uninitialized) throw ConnectionStepFailure("the pairing did not finish");
        set("pairingCompleted", true);
        set("connected", store.isConnected());
        set("inactiveProfileObserved", uninitialized);
        co_return;
      }
      // The run walks the onboarding of a fresh profile; an already active
      // one is no ground for it.
      if (!uninitialized) throw ConnectionStepFailure("the pairing gave no fresh profile");
      set("pairingCompleted", true);
      set("inactiveProfileObserved", true);
      co_await store.initializeEmptyBackendProfile();
      if (!store.isConnected()) throw ConnectionStepFailure("the fresh profile did not connect");
      set("emptyProfileActivated", true);
    }
  }
  if (!store.isConnected()) {
    if (auto failure = store.connectionFailure()) throw *failure;
    throw ConnectionStepFailure("the store is not connected");
  }
  set("restoredConnection", !setup_.input.has_value());
  set("businessEngineAbsent", !store.legacyEngineRunning());
}

void NativeBackendAppFlow::connectionFailed(const std::exception_ptr& error) {
  set("ok", false);
  try {
    if (error) std::rethrow_exception(error);
    set("errorCode", "backend_flow_connection_failed");
  } catch (const NativeConnectionFailure& failure) {
    set("errorCode", failure.code);
    set("connectionStage", std::string(NativeConnectionFailure::stageText(failure.stage)));
    if (failure.osStatus) set("osStatus", JSONValue(static_cast<std::int64_t>(*failure.osStatus)));
  } catch (const BackendFailure& failure) {
    set("errorCode", failure.code());
  } catch (...) {
    set("errorCode", "backend_flow_connection_failed");
  }
  finish();
}

}  // namespace kw::selfcheck
