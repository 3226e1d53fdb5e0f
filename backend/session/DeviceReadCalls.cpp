// The page reads the backend asks of this device: fetching the queued
// tasks, checking a read's outcome and handing it back.
#include <set>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"

namespace kw {

namespace {

using Route = NativeBackendRoute;

constexpr std::size_t kMostTasks = 16;
constexpr std::size_t kMostHTMLBytes = 262144;

void outcomeRule(bool accepted) {
  if (!accepted) throw BackendFailure("invalid_device_read_result");
}

Task<std::vector<BackendDeviceReadTask>> fetchReads(std::shared_ptr<BackendClient> client) {
  const std::string generation = client->binding().generation;
  auto call = session::read(*client, Route::deviceReads);
  JSONValue answer = co_await call;
  NativeDomainWire::exact(answer, {"generation", "items"});
  const JSONValue::Array* items = answer.find("items")->array();
  if (!items || items->size() > kMostTasks) throw BackendFailure("invalid_device_read");
  std::vector<BackendDeviceReadTask> tasks;
  for (const JSONValue& item : *items) tasks.push_back(BackendDeviceReadTask::fromJSON(item));
  std::set<std::string> ids;
  for (const BackendDeviceReadTask& task : tasks) {
    if (task.generation != generation || !ids.insert(task.taskId).second) throw BackendFailure("binding_mismatch");
  }
  co_return tasks;
}

Task<void> submitRead(std::shared_ptr<BackendClient> client, BackendDeviceReadTask task, JSONValue outcome) {
  if (task.generation != client->binding().generation) throw BackendFailure("binding_mismatch");
  NativeBackendSession::validateDeviceReadOutcome(outcome);
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("operationId", task.operationId);
  body.emplace("taskId", task.taskId);
  body.emplace("index", JSONValue(task.index));
  body.emplace("outcome", std::move(outcome));
  auto call = session::write(*client, Route::deviceReadsResult, JSONValue(std::move(body)));
  JSONValue receipt = co_await call;
  // The backend answered the write: whatever is wrong with the answer, the
  // outcome may be stored, so it is not to be taken as refused.
  session::checkReceipt([&] {
    NativeDomainWire::exact(receipt, {"generation", "taskId", "saved"});
    if (!session::isText(receipt.find("taskId"), task.taskId) || receipt.find("saved")->boolean() != true) {
      throw BackendFailure("invalid_device_read_receipt");
    }
  });
}

}  // namespace

Task<std::vector<BackendDeviceReadTask>> NativeBackendSession::deviceReads() const { return fetchReads(client_); }

void NativeBackendSession::validateDeviceReadOutcome(const JSONValue& outcome) {
  if (session::isText(outcome.find("status"), "complete")) {
    NativeDomainWire::exact(outcome, {"status", "finalUrl", "html"});
    const std::string* finalUrl = outcome.find("finalUrl")->string();
    const std::string* html = outcome.find("html")->string();
    outcomeRule(finalUrl && BackendDeviceReadTask::validURL(*finalUrl) && html && html->size() <= kMostHTMLBytes);
    return;
  }
  NativeDomainWire::exact(outcome, {"status", "code"});
  outcomeRule(session::isText(outcome.find("status"), "failed") &&
              session::isOneOf(outcome.find("code"),
                               {"device_unavailable", "permission_denied", "read_failed", "execution_unknown"}));
}

Task<void> NativeBackendSession::completeDeviceRead(BackendDeviceReadTask task, JSONValue outcome) const {
  return submitRead(client_, std::move(task), std::move(outcome));
}

}  // namespace kw
