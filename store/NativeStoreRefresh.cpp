#include <chrono>
#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeModelConfiguration.h"
#include "store/NativeStore.h"
#include "store/NativeStoreSessionState.h"
#include "support/async/Cancellation.h"
#include "support/async/Sleep.h"
#include "support/base/CaughtError.h"
#include "support/base/NativeError.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"

// The refresh of what the store shows about the bound profile, the timer
// that repeats it, and the upload calendar import sends through.

namespace kw {

namespace {

using namespace std::chrono_literals;

constexpr auto refreshTickInterval = 15s;

// Failures by which the backend withdraws this device's authority over the
// binding: everything shown on that authority goes.
bool isAuthorityLoss(const std::exception_ptr& error) {
  static const std::set<std::string, std::less<>> codes{
      "unauthorized",          "device_revoked",           "generation_mismatch",       "binding_mismatch",
      "desktop_replaced",      "data_generation_mismatch", "companion_opt_in_required", "session_invalid",
      "history_source_changed"};
  const std::optional<BackendFailure> failure = caughtAs<BackendFailure>(error);
  return failure && codes.contains(failure->code());
}

JSONValue fresh() { return JSONValue::object({{"stale", false}}); }
JSONValue stale(const std::string& description) { return JSONValue::object({{"stale", true}, {"error", description}}); }

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& part : texts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

// The record's "revision", which later writes present as the revision they
// were based on; a revision that is no exact integer makes the record unusable.
std::int64_t revisionOf(const JSONValue& record) {
  const JSONValue* revision = record.find("revision");
  const std::optional<double> number = revision ? revision->number() : std::nullopt;
  const std::optional<std::int64_t> exact = number ? exactInt64(*number) : std::nullopt;
  if (!exact) throw BackendFailure("invalid_domain_receipt");
  return *exact;
}

// Recovers the model configuration unless another of its operations runs,
// holding its busy flag meanwhile.
Task<void> recoverModel(NativeModelConfiguration* configuration, std::exception_ptr unavailable) {
  if (unavailable) std::rethrow_exception(unavailable);
  if (configuration->busy()) co_return;
  configuration->setBusy(true);
  std::exception_ptr failed;
  try {
    co_await configuration->recover();
  } catch (...) {
    failed = std::current_exception();
  }
  configuration->setBusy(false);
  if (failed) std::rethrow_exception(failed);
}

Task<JSONValue> readPermissions(std::function<Task<JSONValue>(std::string, JSONValue::Object)> deviceCall) {
  if (!deviceCall) throw NativeError("local_device_unavailable");
  Task<JSONValue> read = deviceCall(command::permissionsGet, JSONValue::Object{});
  co_return co_await read;
}

// Waits for a branch of the pass, keeping its failure.
template <class T>
Task<std::exception_ptr> settle(TaskHandle<T> branch, T* result) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await branch.join();
    } else {
      *result = co_await branch.join();
    }
  } catch (...) {
    co_return std::current_exception();
  }
  co_return nullptr;
}

// Waits for a pass, which never fails; a pass cancelled by a stop ends its
// callers quietly, a caller cancelled itself ends with its cancellation.
Task<void> joinPass(TaskHandle<void> pass) {
  bool passEnded = false;
  try {
    co_await pass.join();
  } catch (const CancellationError&) {
    passEnded = true;
  }
  const bool callerCancelled = co_await isCancelled();
  if (passEnded && callerCancelled) throw CancellationError();
}

Task<void> uploadCalendar(NativeStore* store, LivenessToken alive, NativeStore::Session session,
                          std::vector<CalendarSnapshotEvent> events) {
  // Tested immediately before the request, on the store's executor, so a
  // snapshot never goes out for a binding replaced while it was prepared.
  if (!alive || store->backendSession != session || !*store->isConnected) throw BackendFailure("binding_mismatch");
  co_await session->replaceCalendarSnapshot(std::move(events));
}

// The import may call from any executor; the test and the request belong
// to the store's.
Task<void> uploadOnMain(Executor* main, NativeStore* store, LivenessToken alive, NativeStore::Session session,
                        std::vector<CalendarSnapshotEvent> events) {
  const TaskHandle<void> upload = spawn(*main, uploadCalendar(store, alive, std::move(session), std::move(events)));
  co_await upload.join();
}

}  // namespace

// --- The entry ---

Task<void> NativeStore::refresh(bool invalidateWorkspace) {
  KW_CHECK_SEQUENCE(sequence_);
  const LivenessToken alive = life_.token();
  if (!*isConnected || !backendSession) {
    if (*starting) co_return;
    co_await connectSavedBackend(true);
    co_return;
  }
  if (refreshTask && !refreshTask->isDone()) {
    refreshAgain = true;
    refreshInvalidatesWorkspace = refreshInvalidatesWorkspace || invalidateWorkspace;
    const TaskHandle<void> running = *refreshTask;
    Task<void> joining = joinPass(running);
    co_await joining;
    co_return;
  }
  refreshInvalidatesWorkspace = invalidateWorkspace;
  const std::int64_t generation = *dataGeneration_;
  const std::string id = makeUUID();
  refreshID = id;
  const TaskHandle<void> pass = spawn(executor(), refreshPass(generation, backendSession, alive));
  refreshTask = pass;
  Task<void> joining = joinPass(pass);
  co_await joining;
  if (!alive) co_return;
  if (*dataGeneration_ == generation && *isConnected) {
    co_await refreshActivityOperations();
    if (!alive) co_return;
  }
  // A stop in between took a new id; the task it left belongs to the newer owner.
  if (refreshID == id) refreshTask.reset();
  if (firstRunState->meetingSeenAt) co_await reconcileFirstRun();
}

void NativeStore::cancelRefresh() {
  KW_CHECK_SEQUENCE(sequence_);
  if (refreshTask) refreshTask->cancel();
  refreshTask.reset();
  refreshID = makeUUID();
  refreshAgain = false;
}

Task<bool> NativeStore::refreshCurrent(const LivenessToken& alive, std::int64_t generation) const {
  // Awaited into a named value: g++ 12 miscompiles an await inside a condition.
  const bool cancelled = co_await isCancelled();
  const bool current = !cancelled && alive && *dataGeneration_ == generation && *isConnected;
  co_return current;
}

// --- The pass ---

Task<void> NativeStore::refreshPass(std::int64_t generation, Session session, LivenessToken alive) {
  for (;;) {
    bool current = co_await refreshCurrent(alive, generation);
    if (!current) co_return;
    refreshAgain = false;
    const bool invalidatesWorkspace = std::exchange(refreshInvalidatesWorkspace, false);

    JSONValue::Object next = snapshot->isObject() ? snapshot->dictionary() : JSONValue::Object{};
    JSONValue::Object freshness;
    if (const JSONValue* previous = snapshot->find("refreshStatus"); previous && previous->isObject()) {
      freshness = previous->dictionary();
    }
    std::vector<std::string> failures;
    // A failing area keeps its last value; its entry turns stale and its
    // text joins the error line.
    const auto markFailed = [&](const char* area, const std::exception_ptr& error) {
      const std::string description = errorDescription(error);
      freshness.insert_or_assign(area, stale(description));
      failures.push_back(description);
      noteRefreshFailure(area, error);
    };

    // The settings come first: when the backend has withdrawn this device,
    // the other reads are spared.
    std::exception_ptr settingsError;
    JSONValue settingsRecord;
    std::int64_t revision = 0;
    try {
      settingsRecord = co_await session->settings();
      revision = revisionOf(settingsRecord);
    } catch (...) {
      settingsError = std::current_exception();
    }
    if (settingsError && NativeStore::isCancellation(settingsError)) co_return;
    if (!settingsError) {
      current = co_await refreshCurrent(alive, generation);
      if (!current) co_return;
      settingsRevision = revision;
      const JSONValue* backendSettings = settingsRecord.find("settings");
      settings.set(projectedSettings(backendSettings ? *backendSettings : JSONValue(JSONValue::Object{})));
      next.insert_or_assign("settings", *settings);
      freshness.insert_or_assign("settings", fresh());
    } else {
      if (!alive) co_return;
      markFailed("settings", settingsError);
      current = co_await refreshCurrent(alive, generation);
      if (!current) co_return;
      if (isAuthorityLoss(settingsError)) {
        invalidateAuthority(freshness, failures);
        co_return;
      }
    }

    // The other three reads overlap; their results are taken in a fixed order.
    NativeModelConfiguration* configuration = nullptr;
    std::exception_ptr unavailable;
    try {
      configuration = &requireModelConfiguration();
    } catch (...) {
      unavailable = std::current_exception();
    }
    Executor& main = executor();
    const TaskHandle<void> modelBranch = spawn(main, recoverModel(configuration, unavailable));
    const TaskHandle<JSONValue> characterBranch = spawn(main, session->character());
    const TaskHandle<JSONValue> permissionsBranch = spawn(main, readPermissions(onDeviceCall));
    JSONValue characterRecord;
    JSONValue permissions;
    // Each wait is named: g++ 12 mishandles temporaries that live across one.
    Task<std::exception_ptr> modelWait = settle<void>(modelBranch, nullptr);
    const std::exception_ptr modelError = co_await modelWait;
    Task<std::exception_ptr> characterWait = settle(characterBranch, &characterRecord);
    std::exception_ptr characterError = co_await characterWait;
    Task<std::exception_ptr> permissionsWait = settle(permissionsBranch, &permissions);
    const std::exception_ptr permissionsError = co_await permissionsWait;
    current = co_await refreshCurrent(alive, generation);
    if (!current) {
      modelBranch.cancel();
      characterBranch.cancel();
      permissionsBranch.cancel();
      co_return;
    }

    if (!modelError) {
      publishModelConfiguration(*configuration);
      next.insert_or_assign("settings", *settings);
      freshness.insert_or_assign("modelConfiguration", fresh());
    } else {
      markFailed("modelConfiguration", modelError);
      if (isAuthorityLoss(modelError)) {
        invalidateAuthority(freshness, failures);
        co_return;
      }
    }

    std::int64_t nextCharacterRevision = characterRevision;
    if (!characterError) {
      try {
        nextCharacterRevision = revisionOf(characterRecord);
      } catch (...) {
        characterError = std::current_exception();
      }
    }
    if (!characterError) {
      characterRevision = nextCharacterRevision;
      next.insert_or_assign("character", characterRecord);
      freshness.insert_or_assign("character", fresh());
    } else {
      markFailed("character", characterError);
      if (isAuthorityLoss(characterError)) {
        invalidateAuthority(freshness, failures);
        co_return;
      }
    }

    // Permissions are this machine's answer: their failure never speaks
    // for the backend's authority.
    if (!permissionsError) {
      next.insert_or_assign("permissions", capturePermissions(permissions));
      freshness.insert_or_assign("permissions", fresh());
    } else {
      markFailed("permissions", permissionsError);
    }

    current = co_await refreshCurrent(alive, generation);
    if (!current) co_return;
    next.insert_or_assign("refreshStatus", JSONValue(freshness));
    for (const char* key : {"analysisHealth", "persistentT1"}) {
      const JSONValue* published = snapshot->find(key);
      next.insert_or_assign(key, published ? *published : JSONValue());
    }
    for (const char* area : {"settings", "modelConfiguration", "character", "permissions"}) {
      const auto entry = freshness.find(area);
      if (entry == freshness.end() || entry->second.find("stale") == nullptr ||
          entry->second.find("stale")->boolean() != false) {
        continue;
      }
      const auto recorded = refreshFailureCodes.find(area);
      if (recorded == refreshFailureCodes.end()) continue;
      const std::string code = recorded->second;
      refreshFailureCodes.erase(recorded);
      diagnostics->write("info", "refresh.recovered",
                         {{"code", JSONValue(code)}, {"stage", JSONValue(std::string("refresh.") + area)}});
    }
    snapshot.set(JSONValue(next));
    // Each failure was recorded by its area already; the joined line only
    // shows them. A clean pass clears what an earlier one showed.
    restoringError = true;
    setError(failures.empty() ? std::nullopt : std::optional<std::string>(joined(failures)));
    restoringError = false;
    if (invalidatesWorkspace) activityDataRevision.set(*activityDataRevision + 1);
    if (onSettingsChanged) onSettingsChanged(*settings);

    try {
      co_await resumeCapture();
    } catch (...) {
      // Capture records its own failures; a cancelled pass ends below.
    }
    if (!alive) co_return;

    if (const JSONValue* character = snapshot->find("character"); character && onCharacterChanged) {
      onCharacterChanged(*character);
    }
    const auto isFresh = [&freshness](const char* area) {
      const auto entry = freshness.find(area);
      return entry != freshness.end() && entry->second.find("stale") &&
             entry->second.find("stale")->boolean() == std::optional<bool>(false);
    };
    if (onPresentationReady && isFresh("settings") && isFresh("character")) {
      const std::function<void()> ready = std::exchange(onPresentationReady, nullptr);
      ready();
    }
    const bool cancelled = co_await isCancelled();
    if (!refreshAgain || cancelled) co_return;
  }
}

void NativeStore::noteRefreshFailure(const std::string& area, const std::exception_ptr& error) {
  const std::string code = failureCode(error);
  const auto recorded = refreshFailureCodes.find(area);
  if (recorded != refreshFailureCodes.end() && recorded->second == code) return;
  refreshFailureCodes.insert_or_assign(area, code);
  recordFailure("client.ui.failed", code, "refresh." + area, "error");
}

void NativeStore::invalidateAuthority(const JSONValue::Object& freshness, const std::vector<std::string>& failures) {
  setDataGeneration(*dataGeneration_ + 1);
  activityDataRevision.set(*activityDataRevision + 1);
  workspacePlaybackRevision.set(*workspacePlaybackRevision + 1);
  if (chatTask) chatTask->cancel();
  chatTask.reset();
  activeOperation.reset();
  isBusy.set(false);
  lastReply.set("");
  clearSessionPublications(*this);
  settings.set(JSONValue(localPreferences));
  snapshot.set(JSONValue::object({{"refreshStatus", JSONValue(freshness)}}));
  if (captureSampler) captureSampler->stop();
  isConnected.set(false);
  restoringError = true;
  setError(joined(failures));
  restoringError = false;
  if (onCharacterChanged) onCharacterChanged(JSONValue());
}

// --- The timer ---

void NativeStore::startRefreshTimer() {
  KW_CHECK_SEQUENCE(sequence_);
  periodicRefreshElapsed = 0;
  invalidateRefreshTimer();
  refreshTimer = spawn(executor(), refreshTimerLoop(life_.token()));
}

void NativeStore::invalidateRefreshTimer() {
  KW_CHECK_SEQUENCE(sequence_);
  if (refreshTimer) refreshTimer->cancel();
  refreshTimer.reset();
  refreshTimerRound_ += 1;
}

Task<void> NativeStore::refreshTimerLoop(LivenessToken alive) {
  Executor& main = co_await currentExecutor();
  for (;;) {
    co_await sleep(refreshTickInterval);
    if (!alive) co_return;
    // Ticks are not serialized: a tick whose refresh still runs does not
    // hold back the next; the refresh entry joins them.
    spawn(main, refreshTick(alive, refreshTimerRound_));
  }
}

Task<void> NativeStore::refreshTick(LivenessToken alive, std::uint64_t round) {
  // A tick started just before its timer was invalidated does nothing: its
  // refresh would connect a store that was stopped on purpose.
  if (!alive || round != refreshTimerRound_) co_return;
  const double previous = periodicRefreshElapsed;
  periodicRefreshElapsed = previous + 15;
  const double threshold = hasPollingWindow && hasPollingWindow() ? 15 : 60;
  const bool due = previous + 15 >= threshold;
  if (due && !*isBusy) {
    periodicRefreshElapsed = 0;
    co_await refresh(true);
    if (!alive) co_return;
  }
  flushAgentHooks();
  flushWebhook(due);
}

// --- Calendar hand-off ---

std::function<Task<void>(std::vector<CalendarSnapshotEvent>)> NativeStore::calendarUpload(Session session) {
  KW_CHECK_SEQUENCE(sequence_);
  Executor* main = &executor();
  NativeStore* store = this;
  const LivenessToken alive = life_.token();
  return [main, store, alive, session](std::vector<CalendarSnapshotEvent> events) {
    return uploadOnMain(main, store, alive, session, std::move(events));
  };
}

Task<void> NativeStore::startCalendarImport(Session session) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!session || !session->capabilities().contains("user-schedule.eventkit")) co_return;
  if (!environment_.helpers.calendarImport) co_return;
  std::shared_ptr<NativeCalendarImport> import =
      environment_.helpers.calendarImport(clientFolder() / "calendar-import.json", calendarUpload(session));
  if (!import) co_return;
  // The importer publishes after it changed; the windows that read the
  // store hear of it as of any change of the store.
  import->onChange = [this, alive = life_.token()] {
    if (alive) willChange_.send();
  };
  calendarImport.set(import);
  co_await import->start();
}

}  // namespace kw
