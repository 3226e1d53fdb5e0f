#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "backend/chat/ChatEventTypes.h"
#include "backend/chat/engine/BackendChat.h"
#include "backend/connection/BindingFile.h"
#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/vault/KeychainBackendStore.h"
#include "store/NativeModelConfiguration.h"
#include "store/NativeStore.h"
#include "store/NativeStoreSessionState.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/CaughtError.h"
#include "support/base/LocalFileError.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/calendar/Calendar.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"
#include "support/json/JSONFileFault.h"
#include "support/localization/Localization.h"
#include "support/music/NativeMusicListener.h"
#include "support/preferences/NativeClientPreferences.h"

// Binding the profile to a backend and running the business connection of
// the bound session: the saved-binding connection, the start and the stop,
// the profile's connection value, the empty profile and the close of a
// binding.
//
// A start remembers `startGeneration` after the stop it begins with; every
// stop advances it. After each wait a start writes only while its
// generation is still the store's, so the newest start or stop wins and an
// overtaken start never starts loops, timers or imports for its session.

namespace kw {

namespace {

constexpr const char* kNotConnected = "还没有连接";
constexpr const char* kConnectionFailed = "后端连接失败";

Task<NativeStore::Session> handedSession(NativeStore::Session session) { co_return session; }

bool entryExists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

NativeConnectionFailure connectionFailureOf(const std::exception_ptr& error, NativeConnectionFailure::Stage stage) {
  NativeConnectionFailure failure;
  failure.code = NativeStore::failureCode(error);
  failure.stage = stage;
  if (const std::optional<BackendFailure> backend = caughtAs<BackendFailure>(error)) {
    failure.osStatus = backend->osStatus();
  }
  return failure;
}

// The stage's name as "connection.failed" logs it.
std::string_view stageName(NativeConnectionFailure::Stage stage) {
  switch (stage) {
    case NativeConnectionFailure::Stage::sessionRestore:
      return "sessionRestore";
    case NativeConnectionFailure::Stage::receiptRestore:
      return "receiptRestore";
    default:
      return "initialization";
  }
}

// The local preferences of the connection folder: the file read whole
// under its cap, a JSON object, without the analytics keys, every value
// valid. None when there is no file.
//
// A file that is there but unusable fails the connection at every start
// until the user fixes or removes it, so each such failure is
// "invalid_local_preferences" with a message that names the file and what
// is wrong with it.
std::optional<JSONValue::Object> connectionPreferences(const std::filesystem::path& file) {
  static const std::string code = "invalid_local_preferences";
  const std::string name = LocalFileError::shownName(file);
  std::error_code error;
  std::optional<std::string> bytes =
      readCheckedFile(file, NativeClientPreferences::maxFileBytes, error, HardLinks::accept);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (error == std::errc::file_too_large) {
      throw LocalFileError::damaged(code, name,
                                    "larger than " + std::to_string(NativeClientPreferences::maxFileBytes) + " bytes");
    }
    if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::invalid_argument) {
      throw LocalFileError(code, name, "is a link or not a regular file", "remove it");
    }
    throw std::system_error(error, name);
  }
  JSONValue value = decodeLocalFile(*bytes, name, code, [](std::string_view text) { return parseJSON(text); });
  if (!value.isObject()) throw LocalFileError::damaged(code, name, "the content is not a JSON object");
  JSONValue::Object members = value.dictionary();
  for (const auto& key : NativeClientPreferences::analyticsKeys()) members.erase(key);
  try {
    NativeClientPreferences::validate(members);
  } catch (const NativeError&) {
    // The rules tell no more than that one of the values is refused.
    throw LocalFileError::damaged(code, name, "a setting has a value this program does not accept");
  }
  return members;
}

// Failures of the way to the backend, not of what it answered: nothing
// came back, the answer broke off, or the backend could not serve now.
bool transportFailure(const std::exception_ptr& error) {
  const std::optional<BackendFailure> failure = caughtAs<BackendFailure>(error);
  if (!failure) return false;
  if (failure->code() == "backend_unreachable" || failure->code() == "response_interrupted") return true;
  const std::optional<std::int64_t> status = failure->status();
  return status && (*status >= 500 || *status == 408 || *status == 429);
}

// Both halves of the account data arrived fresh.
bool accountDataReady(const JSONValue& snapshot) {
  for (const char* half : {"settings", "character"}) {
    const JSONValue* value = snapshot.find(half);
    if (!value || value->isNull()) return false;
    const JSONValue* status = snapshot.find("refreshStatus");
    const JSONValue* entry = status ? status->find(half) : nullptr;
    const JSONValue* stale = entry ? entry->find("stale") : nullptr;
    if (!stale || *stale != JSONValue(false)) return false;
  }
  return true;
}

}  // namespace

std::string NativeStore::catalogText(std::string_view key) const {
  return NativeLocalization::text(key, NativeLocalization::resolve(interfaceLanguage(), preferredLanguages()));
}

bool NativeStore::bindingFileExists() const { return BindingFile(clientFolder()).exists(); }

NativeBackendConnection& NativeStore::connectionManager() {
  KW_CHECK_SEQUENCE(sequence_);
  if (backendConnection) return *backendConnection;
  if (!environment_.keychain) throw BackendFailure("vault_access_failed");
  auto vault = KeychainBackendStore::make(connectionInputs.keychainService,
                                          KeychainBackendStore::profileNamespace(profileRoot.string()),
                                          environment_.keychain, environment_.keychainLaunch);
  backendConnection = std::make_shared<NativeBackendConnection>(clientFolder(), std::move(vault), diagnostics);
  return *backendConnection;
}

Task<void> NativeStore::connectRestoring() {
  std::function<Task<Session>()> make = [this] { return restoreSavedSession(); };
  auto connecting = connectBackend(std::move(make));
  co_await connecting;
}

Task<NativeStore::Session> NativeStore::restoreSavedSession() {
  // A session handed over at construction without its connection is the
  // one to use; otherwise the saved binding (or the stored credential) says.
  if (backendSession && !backendConnection) co_return backendSession;
  const NativeBackendConnection connection = connectionManager();
  co_return co_await connection.restore(backendConfiguration, std::nullopt);
}

// --- Saved binding ---

Task<void> NativeStore::connectSavedBackend(bool reportAnalytics) {
  KW_CHECK_SEQUENCE(sequence_);
  if (*starting || *connectionBusy) co_return;
  const LivenessToken alive = life_.token();
  bool attempted = bindingFileExists();
  connectionRetryMends_ = false;
  auto running = runSavedConnection(attempted);
  co_await running;
  if (!alive) co_return;
  if (reportAnalytics && attempted) {
    analyticsConnection("restore", *isConnected || inactiveProfile->has_value(), std::nullopt);
  }
  planConnectionRetry();
}

void NativeStore::failSavedConnection(const std::exception_ptr& error, NativeConnectionFailure::Stage stage) {
  connectionRetryMends_ = retryMends(error, stage);
  connectionFailure = connectionFailureOf(error, stage);
  showError(error, "connect_saved." + std::string(NativeConnectionFailure::stageText(stage)));
  status.set(kConnectionFailed);
}

Task<void> NativeStore::runSavedConnection(bool& attempted) {
  using Stage = NativeConnectionFailure::Stage;
  const bool bound = bindingFileExists();
  if (!*firstRunConnectionFlow && bound) firstRunRecovery = true;

  // An interrupted whole-profile import waits for the user: nothing else
  // may bind the profile meanwhile.
  if (entryExists(clientFolder() / "pending-profile-import.json")) {
    attempted = false;
    if (!*firstRunConnectionFlow) firstRunRecovery = true;
    std::optional<JSONValue> pending;
    try {
      pending = profileImportOwner().pending();
    } catch (...) {
      showError(std::current_exception(), "connect_saved_backend");
      co_return;
    }
    pendingProfileImport.set(pending);
    zipProfileImport.set(pending && pending->flag("zipImport", false));
    isConnected.set(false);
    connectionRequired.set(false);
    status.set(catalogText("整份资料迁移待确认，请恢复同一次迁移。"));
    co_return;
  }

  zipProfileImport.set(false);
  emptyProfileCreation.set(false);
  if (!backendConnection && backendSession) {
    auto handed = connectBackend(backendSession);
    co_await handed;
    co_return;
  }
  connectionFailure.reset();

  if (bound) {
    {
      auto restoring = connectRestoring();
      co_await restoring;
    }
  } else {
    std::optional<NativeBackendConnection> connection;
    try {
      connection = connectionManager();
    } catch (...) {
      failSavedConnection(std::current_exception(), Stage::credentialPreflight);
      co_return;
    }

    std::exception_ptr failure;
    try {
      auto reading = connection->pairing().pending();
      pendingPairing.set(co_await reading);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      failSavedConnection(failure, Stage::pendingPairingRead);
      co_return;
    }
    if (pendingPairing->has_value() && !*firstRunConnectionFlow) firstRunRecovery = true;

    std::shared_ptr<BackendControlClient> control;
    try {
      auto making = connection->control(backendConfiguration, std::nullopt);
      control = co_await making;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      failSavedConnection(failure, Stage::connectionCredentialRead);
      co_return;
    }

    if (!control) {
      inactiveProfile.set(std::nullopt);
      {
        auto restoring = connectRestoring();
        co_await restoring;
      }
    } else {
      attempted = true;
      if (!*firstRunConnectionFlow) firstRunRecovery = true;
      std::optional<ConnectionSession> session;
      try {
        auto handshake = control->session();
        session = co_await handshake;
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        failSavedConnection(failure, Stage::sessionHandshake);
        co_return;
      }
      if (const InactiveBackendSession* inactive = session->inactive()) {
        const auto offers = [&](std::string_view capability) {
          return std::find(inactive->capabilities.begin(), inactive->capabilities.end(), capability) !=
                 inactive->capabilities.end();
        };
        zipProfileImport.set(offers("profile.import"));
        emptyProfileCreation.set(offers("profile.prepare"));
        inactiveProfile.set(inactive->profile);
        connectionRequired.set(false);
        isConnected.set(false);
        if (*zipProfileImport && !*emptyProfileCreation) {
          status.set(catalogText("已配对；请导入 1.3.5 档案副本"));
        } else {
          status.set("已配对；请选择创建空档案或完整导入");
        }
        co_return;
      }
      inactiveProfile.set(std::nullopt);
      {
        auto restoring = connectRestoring();
        co_await restoring;
      }
    }
  }

  // A profile without any trace of a binding opens the first-run connect step.
  if (!firstRunRecovery && !*isConnected && !error()->has_value() && !pendingPairing->has_value() &&
      !inactiveProfile->has_value() && !bindingFileExists()) {
    firstRunConnectionFlow.set(true);
  }
}

// --- Retry ---

bool NativeStore::retryMends(const std::exception_ptr& error, NativeConnectionFailure::Stage stage) const {
  using Stage = NativeConnectionFailure::Stage;
  switch (stage) {
    case Stage::sessionHandshake:
    case Stage::sessionRestore:
      return transportFailure(error);
    case Stage::initialization: {
      // The start's refresh failed: its failures say whether the backend
      // was out of reach or refused.
      static const std::set<std::string, std::less<>> transport{"backend_unreachable", "response_interrupted"};
      return std::any_of(refreshFailureCodes.begin(), refreshFailureCodes.end(),
                         [](const auto& entry) { return transport.contains(entry.second); });
    }
    default:
      return false;
  }
}

void NativeStore::planConnectionRetry() {
  if (*isConnected) {
    cancelConnectionRetry();
    return;
  }
  // Unbound, waiting for an import or an empty profile, or refused: nothing
  // that time mends. One retry waits at a time.
  if (stopped_ || !connectionRetryMends_ || connectionRetryTask) return;
  const Clock::Duration delay = connectionRetryDelay;
  connectionRetryDelay = std::min<Clock::Duration>(2 * delay, lastConnectionRetry);
  const auto delayMs = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
  diagnostics->write("info", "connection.retry_planned", {{"delayMs", JSONValue(static_cast<double>(delayMs))}});
  connectionRetryTask = spawn(executor(), retrySavedConnection(life_.token(), ++connectionRetryRound_, delay));
}

void NativeStore::cancelConnectionRetry() {
  connectionRetryRound_ += 1;
  if (connectionRetryTask) connectionRetryTask->cancel();
  connectionRetryTask.reset();
  connectionRetryDelay = firstConnectionRetry;
}

void NativeStore::retryConnectionNow() {
  if (!connectionRetryTask || stopped_) return;
  connectionRetryTask->cancel();
  connectionRetryDelay = firstConnectionRetry;
  connectionRetryTask = spawn(executor(), retrySavedConnection(life_.token(), ++connectionRetryRound_, {}));
}

Task<void> NativeStore::retrySavedConnection(LivenessToken alive, std::uint64_t round, Clock::Duration delay) {
  try {
    co_await sleep(delay);
  } catch (const CancellationError&) {
    co_return;  // replaced by a retry now, or no longer wanted
  }
  if (!alive || round != connectionRetryRound_) co_return;
  // This retry is over once it runs: the attempt plans the next one.
  connectionRetryTask.reset();
  if (stopped_ || *isConnected) co_return;
  if (*starting || *connectionBusy) {
    // Another flow holds the connection; look again after the same wait.
    connectionRetryTask = spawn(executor(), retrySavedConnection(alive, ++connectionRetryRound_, delay));
    co_return;
  }
  auto connecting = connectSavedBackend(false);
  co_await connecting;
}

// --- Start ---

Task<void> NativeStore::connectBackend(Session session) {
  KW_CHECK_SEQUENCE(sequence_);
  std::function<Task<Session>()> make = [session] { return handedSession(session); };
  auto connecting = connectBackend(std::move(make));
  co_await connecting;
}

Task<void> NativeStore::connectBackend(std::function<Task<Session>()> makeSession) {
  KW_CHECK_SEQUENCE(sequence_);
  stopBusinessConnection();
  starting.set(true);
  const std::int64_t generation = startGeneration;
  connectionRequired.set(false);
  setError(std::nullopt);
  connectionFailure.reset();
  status.set("正在连接后端服务…");
  diagnostics->write("info", "connection.started");

  const LivenessToken alive = life_.token();
  try {
    auto steps = runStart(std::move(makeSession), generation);
    co_await steps;
  } catch (const CancellationError&) {
    // The caller gave up; what was written stays for the next start or stop.
  }
  if (!alive || !startIsCurrent(generation)) co_return;
  starting.set(false);
  if (*isConnected) {
    firstRunConnectionFlow.set(false);
    firstRunRecovery = true;
    // Connected by whichever flow: the next failure waits 2 s again.
    cancelConnectionRetry();
  }
}

void NativeStore::failStart(std::int64_t generation, const std::exception_ptr& error,
                            NativeConnectionFailure::Stage stage) {
  if (!startIsCurrent(generation)) return;
  connectionRetryMends_ = retryMends(error, stage);
  connectionFailure = connectionFailureOf(error, stage);
  diagnostics->write("error", "connection.failed",
                     {{"code", JSONValue(failureCode(error))}, {"stage", JSONValue(std::string(stageName(stage)))}});
  showError(error, "connect." + std::string(NativeConnectionFailure::stageText(stage)));
  status.set(kConnectionFailed);
  isConnected.set(false);
  activeProfileRoot.reset();
  directoryAccess.deactivate();
}

Task<void> NativeStore::runStart(std::function<Task<Session>()> makeSession, std::int64_t generation) {
  using Stage = NativeConnectionFailure::Stage;
  const LivenessToken alive = life_.token();
  const auto current = [&] { return alive && startIsCurrent(generation); };
  const auto connectedAndCurrent = [&] { return current() && *isConnected; };

  Session session;
  std::exception_ptr failure;
  try {
    auto making = makeSession();
    session = co_await making;
  } catch (const CancellationError&) {
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (alive) failStart(generation, failure, Stage::sessionRestore);
    co_return;
  }
  // An overtaken start leaves the unbound state to the newer start or stop.
  if (!current()) co_return;
  if (!session) {
    connectionRequired.set(true);
    status.set(kNotConnected);
    co_return;
  }
  if (co_await isCancelled()) co_return;

  connectionAttempted.set(true);
  modelConfiguration.reset();
  backendSession = session;
  try {
    requireCaptureArtifacts(session);
  } catch (...) {
    failStart(generation, std::current_exception(), Stage::initialization);
    co_return;
  }

  activityRevision.set(std::nullopt);
  clearSessionPublications(*this);
  onboardingOccupation.set(std::nullopt);
  onboardingAddress.set(std::nullopt);

  const std::filesystem::path folder = clientFolder();
  try {
    std::filesystem::create_directories(folder);
    if (std::optional<JSONValue::Object> stored = connectionPreferences(folder / "preferences.json")) {
      localPreferences = std::move(*stored);
    }
    directoryAccess.activate(folder);
    activeProfileRoot = folder;
  } catch (...) {
    failStart(generation, std::current_exception(), Stage::initialization);
    co_return;
  }

  JSONValue::Object seeded;
  if (official) seeded.emplace("cloud", official->accountSnapshot());
  snapshot.set(JSONValue(std::move(seeded)));
  settings.set(JSONValue(localPreferences));
  setDataGeneration(*dataGeneration() + 1);
  activityDataRevision.set(*activityDataRevision + 1);
  workspacePlaybackRevision.set(*workspacePlaybackRevision + 1);
  isConnected.set(true);
  status.set("已连接后端服务");

  auto refreshing = refresh(true);
  co_await refreshing;
  if (!connectedAndCurrent()) co_return;
  if (!accountDataReady(*snapshot)) {
    const std::optional<std::string> shown = *error();
    failStart(generation, std::make_exception_ptr(NativeError(shown.value_or("backend_initialization_incomplete"))),
              Stage::initialization);
    co_return;
  }

  auto onboarding = refreshOnboarding();
  co_await onboarding;
  if (!connectedAndCurrent()) co_return;
  if (!onboardingState->has_value() || !modelSharingConsent->has_value()) {
    const std::optional<std::string> shown = *error();
    failStart(generation, std::make_exception_ptr(NativeError(shown.value_or("backend_account_metadata_incomplete"))),
              Stage::initialization);
    co_return;
  }
  if (!(*onboardingState)->completedAt) {
    auto address = refreshOnboardingAddress();
    co_await address;
    auto occupation = refreshOnboardingOccupation();
    co_await occupation;
  }
  if (!connectedAndCurrent()) co_return;
  diagnostics->write("info", "connection.completed");

  std::optional<PendingChat> pending;
  try {
    auto reading = BackendChat(session->client()).nextPendingOperation({});
    pending = co_await reading;
  } catch (const CancellationError&) {
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    failStart(generation, failure, Stage::receiptRestore);
    co_return;
  }
  // From here on each step belongs to this session alone: a start that a
  // stop or a newer start overtook while it waited starts nothing more.
  if (!current()) co_return;
  if (pending) resume(*pending, session, {});
  forgetLeftoverChats(session);

  auto music = syncMusic(session);
  co_await music;
  if (!current()) co_return;

  auto calendar = startCalendarImport(session);
  co_await calendar;
  if (!current()) co_return;

  auto hooks = resumeAgentHooks(session);
  co_await hooks;
  if (!current()) co_return;

  startDeviceReads(session);
  flushWebhook(true);
  startRefreshTimer();
}

// --- Stop ---

void NativeStore::stopBusinessConnection() {
  KW_CHECK_SEQUENCE(sequence_);
  if (musicListener) musicListener->setEnabled(false);
  musicListener = nullptr;
  if (const std::shared_ptr<NativeCalendarImport> calendar = *calendarImport) calendar->stop();
  calendarImport.set(nullptr);

  if (localPresenceTask) localPresenceTask->cancel();
  localPresenceTask.reset();
  observedUserPresence.reset();
  localUserActive = false;
  presenceIdleThreshold.reset();
  brannockPresence.set(JSONValue());
  localPresenceWake = false;
  explicitAt.reset();
  if (onBrannockPresenceChanged) onBrannockPresenceChanged();

  captureShutdownPending = false;
  startGeneration += 1;
  if ((*isBusy || localPlaybackOperationID) && onChatEvent) {
    onChatEvent(JSONValue::object({{"type", chatEvent::cancelled}}));
  }

  if (captureSuspensionTask) captureSuspensionTask->cancel();
  captureSuspensionTask.reset();
  if (captureSampler) captureSampler->stop();
  captureSampler = nullptr;
  captureArtifacts = nullptr;
  if (profileExporter) profileExporter->stop();
  profileExporter = nullptr;
  if (deviceReadTask) deviceReadTask->cancel();
  deviceReadTask.reset();
  deviceReadRunner = nullptr;
  stopWebhook();
  if (remoteArtifact) remoteArtifact->clear();
  remoteArtifact = nullptr;
  if (ambientDelivery) ambientDelivery->stop();
  ambientDelivery = nullptr;
  if (agentHooks) agentHooks->stop();
  agentHooks = nullptr;
  externalAgentSyncPending = false;

  setDataGeneration(*dataGeneration() + 1);
  if (chatTask) chatTask->cancel();
  chatTask.reset();
  activeOperation.reset();
  isBusy.set(false);
  lastReply.set("");
  starting.set(false);
  chatPresenceIntent.set("");
  cancelledChatOperationID.reset();
  localPlaybackOperationID.reset();
  isConnected.set(false);

  clearSessionPublications(*this);

  activeProfileRoot.reset();
  directoryAccess.deactivate();
  const JSONValue* permissions = snapshot->isObject() ? snapshot->find("permissions") : nullptr;
  snapshot.set(JSONValue::object({{"permissions", permissions ? *permissions : JSONValue()}}));
  settings.set(JSONValue(localPreferences));
  modelConfiguration.reset();

  invalidateRefreshTimer();
  if (refreshTask) refreshTask->cancel();
  refreshTask.reset();
  refreshID = makeUUID();
  refreshAgain = false;
}

// --- Empty profile and close ---

Task<void> NativeStore::initializeEmptyBackendProfile() {
  KW_CHECK_SEQUENCE(sequence_);
  if (*connectionBusy || *starting) co_return;
  if (!inactiveProfile->has_value()) co_return;
  firstRunConnectionFlow.set(true);
  connectionBusy.set(true);
  setError(std::nullopt);
  Session session;
  std::exception_ptr failure;
  try {
    const NativeBackendConnection connection = connectionManager();
    auto preparing = connection.initializeEmptyProfile(systemTimeZoneIdentifier(), backendConfiguration, std::nullopt);
    session = co_await preparing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    showError(failure, "initialize_empty_backend_profile");
    connectionBusy.set(false);
    co_return;
  }
  connectionBusy.set(false);
  inactiveProfile.set(std::nullopt);
  auto connecting = connectBackend(session);
  co_await connecting;
}

void NativeStore::connectionDidClose() {
  KW_CHECK_SEQUENCE(sequence_);
  // Nothing is bound any more: nothing to retry.
  cancelConnectionRetry();
  stopBusinessConnection();
  if (profileImporter) profileImporter->stop();
  profileImporter = nullptr;
  memorySessionID.set(std::nullopt);
  backendSession = nullptr;
  backendConnection = nullptr;
  inactiveProfile.set(std::nullopt);
  zipProfileImport.set(false);
  emptyProfileCreation.set(false);
  connectionRequired.set(true);
  status.set(kNotConnected);
}

}  // namespace kw
