// The journaled activity jobs of the session: every job is in the activity
// journal before its request leaves and stays there until a receipt has
// settled it, so a stop at any point neither loses it nor posts it twice.

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendRoute.h"
#include "backend/session/NativeBackendSession.h"

namespace kw {

namespace {

using Journal = std::shared_ptr<ActivityOperationJournal>;
using Client = std::shared_ptr<BackendClient>;

void validateActivityOperation(const PendingActivityOperation& operation, const BackendBinding& binding) {
  if (!(operation.binding == binding)) throw BackendFailure("binding_mismatch");
  operation.validate();
}

const Journal& requireJournal(const Journal& journal) {
  if (!journal) throw BackendFailure("activity_journal_required");
  return journal;
}

bool isRecap(const PendingActivityOperation& operation) {
  return std::holds_alternative<PaidActivityRequest::Recap>(operation.request.job);
}

NativeBackendRoute submitRoute(const PendingActivityOperation& operation) {
  return isRecap(operation) ? NativeBackendRoute::activityRecapJobs : NativeBackendRoute::activityReprocess;
}

NativeBackendRoute receiptRoute(const PendingActivityOperation& operation) {
  return isRecap(operation) ? NativeBackendRoute::activityRecapJobsReceipt
                            : NativeBackendRoute::activityReprocessReceipt;
}

Task<std::vector<PendingActivityOperation>> listed(Journal journal, BackendBinding binding) {
  auto read = requireJournal(journal)->pendingActivityOperations(binding);
  std::vector<PendingActivityOperation> operations = co_await read;
  for (const PendingActivityOperation& operation : operations) validateActivityOperation(operation, binding);
  co_return operations;
}

// The answer as a receipt; a settled one finishes its job. Any failure of
// the document itself is "invalid_activity_receipt", outcome unknown after
// a post (the job may be running) and known after a read.
Task<ActivityOperationReceipt> checkedActivityReceipt(Journal journal, JSONValue value,
                                                      PendingActivityOperation operation, bool submitted) {
  std::optional<ActivityOperationReceipt> receipt;
  try {
    receipt = ActivityOperationReceipt::make(std::move(operation), std::move(value));
  } catch (const BackendFailure&) {
    throw BackendFailure("invalid_activity_receipt", std::nullopt, submitted);
  }
  if (receipt->settled()) {
    auto finish = requireJournal(journal)->finishActivityOperation(receipt->operation());
    bool finished = true;
    try {
      co_await finish;
    } catch (const BackendFailure&) {
      finished = false;
    }
    if (!finished) throw BackendFailure("activity_journal_write_failed", std::nullopt, true);
  }
  co_return std::move(*receipt);
}

Task<ActivityOperationReceipt> polled(Client client, Journal journal, PendingActivityOperation operation) {
  validateActivityOperation(operation, client->binding());
  auto read = client->application(std::string(receiptRoute(operation).path()), {{"operationId", operation.operationId}},
                                  std::nullopt);
  JSONValue answer = co_await read;
  auto checked = checkedActivityReceipt(std::move(journal), std::move(answer), std::move(operation), false);
  co_return co_await checked;
}

Task<ActivityOperationReceipt> submitted(Client client, Journal journal, PendingActivityOperation operation) {
  const BackendBinding& binding = client->binding();
  validateActivityOperation(operation, binding);
  requireJournal(journal);
  auto list = listed(journal, binding);
  std::vector<PendingActivityOperation> pending = co_await list;
  for (const PendingActivityOperation& journaled : pending) {
    if (journaled.operationId != operation.operationId) continue;
    if (!(journaled == operation)) throw BackendFailure("operation_conflict");
    auto poll = polled(std::move(client), std::move(journal), std::move(operation));
    co_return co_await poll;
  }
  auto save = journal->saveActivityOperation(operation);
  co_await save;

  JSONValue body = operation.request.fields();
  JSONValue::Object& members = *body.mutableObject();
  members.insert_or_assign("operationId", operation.operationId);
  members.insert_or_assign("generation", binding.generation);
  auto post = client->application(std::string(submitRoute(operation).path()), {}, std::move(body));
  JSONValue answer = co_await post;
  auto checked = checkedActivityReceipt(std::move(journal), std::move(answer), std::move(operation), true);
  co_return co_await checked;
}

Task<void> forgotten(Client client, Journal journal, PendingActivityOperation operation) {
  validateActivityOperation(operation, client->binding());
  auto finish = requireJournal(journal)->finishActivityOperation(std::move(operation));
  co_await finish;
}

}  // namespace

Task<std::vector<PendingActivityOperation>> NativeBackendSession::pendingActivityOperations() const {
  return listed(activityJournal_, binding());
}

Task<ActivityOperationReceipt> NativeBackendSession::submitActivityOperation(PendingActivityOperation operation) const {
  return submitted(client_, activityJournal_, std::move(operation));
}

Task<ActivityOperationReceipt> NativeBackendSession::activityOperationReceipt(
    PendingActivityOperation operation) const {
  return polled(client_, activityJournal_, std::move(operation));
}

Task<void> NativeBackendSession::forgetUncertainActivityOperation(PendingActivityOperation operation) const {
  return forgotten(client_, activityJournal_, std::move(operation));
}

}  // namespace kw
