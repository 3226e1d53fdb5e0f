#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "backend/session/ActivityOperationReceipt.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/async/CancellationError.h"
#include "support/base/CaughtError.h"
#include "support/base/Digest.h"
#include "support/base/NativeError.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

// The store's side of the journaled activity jobs, the ledger edits, the
// undo of an activity correction, and the folder kept per binding. The
// session journals every job before it leaves; the store decides when a job
// is sent at all, reads the journal and the receipts back into published
// state, and drops every result that arrives after the data source moved on.

namespace kw {

namespace {

using Session = NativeStore::Session;

std::size_t listCount(const JSONValue& value, const char* key) {
  const JSONValue* list = value.find(key);
  return list && list->isArray() ? list->array()->size() : 0;
}

std::string errorCode(const JSONValue& value) {
  const JSONValue* error = value.find("error");
  return error ? error->text("code", "") : "";
}

// A failure the backend answered definitely: the job did not start.
bool outcomeKnown(const std::exception_ptr& failure) {
  const std::optional<BackendFailure> backend = caughtAs<BackendFailure>(failure);
  return backend && !backend->outcomeUnknown();
}

bool changesMatters(const NativeActivityEdit& edit) {
  return std::holds_alternative<ActivityEdit::RenameMatter>(edit) ||
         std::holds_alternative<ActivityEdit::MoveMatterCard>(edit) ||
         std::holds_alternative<ActivityEdit::MergeMatters>(edit) ||
         std::holds_alternative<ActivityEdit::UndoMatterMerge>(edit);
}

// The three backend calls of one correction undo. They are plain functions
// of their captures so that nothing they hold lives in a closure that the
// helper might drop while a call is suspended.
Task<std::int64_t> undoRevision(NativeStore* store, Session session, std::int64_t generation) {
  auto read = session->activityMatters("today", std::nullopt);
  const JSONValue answer = co_await read;
  if (*store->dataGeneration() != generation || store->backendSession != session) throw CancellationError();
  co_return NativeStore::ledgerRevision(answer, "invalid_activity_edit");
}

Task<JSONValue> undoSubmit(NativeStore* store, Session session, std::int64_t generation, std::string token,
                           std::int64_t revision, std::string operationId) {
  if (*store->dataGeneration() != generation || store->backendSession != session) throw CancellationError();
  auto send = session->undoActivityCorrection(std::move(token), revision, std::move(operationId));
  co_return co_await send;
}

// Resets a flag, or forgets a key, on every way out of a call.
template <class Action>
struct OnExit {
  Action action;
  ~OnExit() { action(); }
};
template <class Action>
OnExit(Action) -> OnExit<Action>;

}  // namespace

std::int64_t NativeStore::ledgerRevision(const JSONValue& answer, const char* invalidCode) {
  // The session's rules require a whole revision; one beyond 64 bits is as
  // invalid as a missing one.
  const JSONValue* revision = answer.find("revision");
  const std::optional<double> number = revision ? revision->number() : std::nullopt;
  const std::optional<std::int64_t> whole = number ? exactInt64(*number) : std::nullopt;
  if (!whole) throw NativeError(invalidCode);
  return *whole;
}

bool NativeStore::activitySourceCurrent(const Session& session, std::int64_t generation) const {
  return backendSession == session && *dataGeneration_ == generation && *isConnected;
}

Task<void> NativeStore::refreshActivityOperations() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!backendSession || !*isConnected) co_return;
  const Session session = backendSession;
  const std::int64_t generation = *dataGeneration_;
  std::exception_ptr failure;
  try {
    auto read = session->pendingActivityOperations();
    std::vector<PendingActivityOperation> operations = co_await read;
    if (!activitySourceCurrent(session, generation)) co_return;
    activityOperations.set(operations);
    for (const PendingActivityOperation& operation : operations) {
      std::optional<ActivityOperationReceipt> receipt;
      std::exception_ptr queryFailure;
      try {
        auto query = session->activityOperationReceipt(operation);
        receipt = co_await query;
      } catch (const CancellationError&) {
        throw;
      } catch (...) {
        queryFailure = std::current_exception();
      }
      if (!activitySourceCurrent(session, generation)) co_return;
      if (receipt) {
        publishActivityReceipt(*receipt);
      } else {
        auto uncertain = *uncertainActivityOperations;
        uncertain.insert_or_assign(operation.operationId, errorDescription(queryFailure));
        uncertainActivityOperations.set(std::move(uncertain));
      }
    }
    auto again = session->pendingActivityOperations();
    std::vector<PendingActivityOperation> remaining = co_await again;
    if (!activitySourceCurrent(session, generation)) co_return;
    activityOperations.set(std::move(remaining));
  } catch (const CancellationError&) {
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Shown only while the same session is still bound: a journal read of a
  // connection that has ended concerns nobody.
  if (failure && backendSession == session && *isConnected) showError(failure, "refresh_activity_operations");
}

void NativeStore::publishActivityReceipt(const ActivityOperationReceipt& receipt) {
  KW_CHECK_SEQUENCE(sequence_);
  const std::string& id = receipt.operation().operationId;
  const JSONValue& value = receipt.value();
  auto receipts = *activityReceipts;
  receipts.insert_or_assign(id, value);
  activityReceipts.set(std::move(receipts));

  const std::string state = receipt.status();
  auto uncertain = *uncertainActivityOperations;
  if (state == "unknown") {
    uncertain.insert_or_assign(id, errorCode(value));
  } else {
    uncertain.erase(id);
  }
  uncertainActivityOperations.set(std::move(uncertain));

  if (state == "accepted") {
    activityAdmissionNotice.set(
        L("已排队 %@ 段，跳过 %@ 段；分析尚未完成。",
          {std::to_string(listCount(value, "queuedBatchIds")), std::to_string(listCount(value, "skipped"))}));
  } else if (state == "completed") {
    activityDataRevision.set(*activityDataRevision + 1);
  } else if (state == "failed") {
    setError(errorCode(value));
  }
}

Task<JSONValue> NativeStore::submitPaidActivity(PaidActivityRequest request, Session session) {
  KW_CHECK_SEQUENCE(sequence_);
  if (submittingActivity) throw NativeError("activity_submission_busy");
  submittingActivity = true;
  OnExit done{[this] { submittingActivity = false; }};

  const std::int64_t generation = *dataGeneration_;
  auto read = session->pendingActivityOperations();
  const std::vector<PendingActivityOperation> journal = co_await read;
  if (!activitySourceCurrent(session, generation)) throw CancellationError();

  // An equal job still journaled may be running: it is never sent twice.
  // What the receipts say of it is the answer.
  auto equal = std::find_if(journal.begin(), journal.end(),
                            [&](const PendingActivityOperation& operation) { return operation.request == request; });
  if (equal != journal.end()) {
    const std::string id = equal->operationId;
    auto refresh = refreshActivityOperations();
    co_await refresh;
    if (!activitySourceCurrent(session, generation)) throw CancellationError();
    auto known = activityReceipts->find(id);
    if (known != activityReceipts->end()) co_return known->second;
    throw NativeError("activity_operation_outcome_unknown");
  }

  const PendingActivityOperation operation =
      PendingActivityOperation::make(session->binding(), makeUUID(), std::move(request));
  std::exception_ptr failure;
  bool answered = false;
  try {
    auto send = session->submitActivityOperation(operation);
    const ActivityOperationReceipt receipt = co_await send;
    answered = true;
    if (!activitySourceCurrent(session, generation)) throw CancellationError();
    publishActivityReceipt(receipt);
    auto again = session->pendingActivityOperations();
    std::vector<PendingActivityOperation> remaining = co_await again;
    if (!activitySourceCurrent(session, generation)) throw CancellationError();
    activityOperations.set(std::move(remaining));
    co_return receipt.value();
  } catch (...) {
    failure = std::current_exception();
  }

  if (!activitySourceCurrent(session, generation)) throw CancellationError();
  auto reread = session->pendingActivityOperations();
  std::vector<PendingActivityOperation> remaining = co_await reread;
  if (!activitySourceCurrent(session, generation)) throw CancellationError();
  const bool journaled = std::find(remaining.begin(), remaining.end(), operation) != remaining.end();
  bool forgotten = false;
  if (journaled && !answered && outcomeKnown(failure)) {
    // The backend refused the job outright: kept in the journal it would
    // block every equal request for good and be queried by each refresh.
    try {
      auto forget = session->forgetUncertainActivityOperation(operation);
      co_await forget;
      forgotten = true;
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      // Still journaled: it stays uncertain like any other.
    }
    if (!activitySourceCurrent(session, generation)) throw CancellationError();
  }
  if (forgotten) std::erase(remaining, operation);
  activityOperations.set(std::move(remaining));
  if (journaled && !forgotten) {
    auto uncertain = *uncertainActivityOperations;
    uncertain.insert_or_assign(operation.operationId, errorDescription(failure));
    uncertainActivityOperations.set(std::move(uncertain));
  }
  std::rethrow_exception(failure);
}

Task<JSONValue> NativeStore::editActivity(NativeActivityEdit edit, Session session,
                                          std::optional<std::string> operationId) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!*activityRevision) {
    auto read = session->activityWorklines("today", std::nullopt);
    const JSONValue answer = co_await read;
    if (!stillServes(session)) throw CancellationError();
    activityRevision.set(ledgerRevision(answer, "invalid_activity_edit"));
  }
  const bool mattersChange = changesMatters(edit);
  auto send = session->editActivity(std::move(edit), **activityRevision, operationId.value_or(makeUUID()));
  const JSONValue receipt = co_await send;
  if (!stillServes(session)) throw CancellationError();
  activityRevision.set(ledgerRevision(receipt, "invalid_activity_edit"));
  if (mattersChange) activityDataRevision.set(*activityDataRevision + 1);
  const JSONValue* result = receipt.find("result");
  co_return result ? *result : JSONValue();
}

Task<std::optional<JSONValue>> NativeStore::undoActivityCorrection(std::string token, bool recovering) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!backendSession || !*isConnected) throw BackendFailure("backend_unavailable");
  const Session session = backendSession;
  const std::int64_t generation = *dataGeneration_;
  const BackendBinding binding = session->binding();
  const std::string key = binding.generation + ":" + token;
  // A second click on the same undo, or two views offering it, must not
  // start a second undo while one runs.
  if (!correctionUndosInFlight.insert(key).second) co_return std::nullopt;
  OnExit release{[this, key] { correctionUndosInFlight.erase(key); }};

  const std::filesystem::path directory = captureDirectory(session) / "correction-undo";
  if (!environment_.helpers.correctionUndo) throw NativeError("correction_undo_unavailable");
  NativeCorrectionUndoCalls calls;
  calls.revision = [this, session, generation] { return undoRevision(this, session, generation); };
  calls.submit = [this, session, generation](std::string undoToken, std::int64_t revision, std::string id) {
    return undoSubmit(this, session, generation, std::move(undoToken), revision, std::move(id));
  };
  calls.receipt = [session](std::string id) { return session->activityReceipt(std::move(id)); };
  const std::shared_ptr<NativeActivityCorrectionUndo> helper =
      environment_.helpers.correctionUndo(binding, directory, std::move(calls));

  auto undo = helper->undo(token, recovering);
  std::optional<JSONValue> answer = co_await undo;
  if (*dataGeneration_ != generation || backendSession != session) throw CancellationError();
  if (answer) {
    activityRevision.set(ledgerRevision(*answer, "invalid_activity_edit"));
    correctionStates.insert_or_assign(key, "undone");
    activityDataRevision.set(*activityDataRevision + 1);
  }
  co_return answer;
}

std::filesystem::path NativeStore::captureDirectory(const Session& session) const {
  KW_CHECK_SEQUENCE(sequence_);
  if (!session) throw NativeError("backend_not_connected");
  // Compact, keys sorted, "/" written "\/": every binding's folder name
  // depends on these bytes, so they never change.
  JSONWriteOptions options;
  options.escapeSlash = true;
  return clientFolder() / "capture" / sha256Hex(writeJSON(session->binding().json(), options));
}

std::filesystem::path NativeStore::captureDirectory() const {
  KW_CHECK_SEQUENCE(sequence_);
  return captureDirectory(backendSession);
}

NativeStore::ArtifactFetch NativeStore::remoteArtifactFetch(Session session) {
  return [session = std::move(session)](std::string id, std::optional<std::int64_t> part) {
    return session->artifact(std::move(id), part);
  };
}

}  // namespace kw
