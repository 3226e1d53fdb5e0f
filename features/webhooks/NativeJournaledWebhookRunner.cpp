#include "features/webhooks/NativeJournaledWebhookRunner.h"

#include <exception>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/async/Cancellation.h"
#include "support/base/UUID.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

class BusyScope {
 public:
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

// A task's own result when it has one, else {"status": its status}.
JSONValue settledResult(const BackendWebhookTask& task) {
  const JSONValue* result = task.value().find("result");
  if (result != nullptr && !result->isNull()) return *result;
  return JSONValue::object({{"status", task.status()}});
}

bool terminalRefusal(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    return failure.code() == "webhook_not_authorized" || failure.code() == "webhook_not_found";
  } catch (...) {
    return false;
  }
}

}  // namespace

JSONValue NativeJournaledWebhookRunner::unknownResult() { return JSONValue::object({{"status", "unknown"}}); }

NativeJournaledWebhookRunner::NativeJournaledWebhookRunner(BackendBinding binding,
                                                           const std::filesystem::path& directory,
                                                           Operations operations, FileCalls& calls)
    : binding_(std::move(binding)),
      journal_(directory / journalFileName, mostJournalBytes, calls),
      operations_(std::move(operations)) {
  const std::optional<JSONValue> stored = journal_.read();
  if (!stored) return;
  const JSONRecordReader reader(*stored, "");
  const BackendBinding storedBinding = BackendBinding::fromJSON(reader.required("binding"), "binding");
  BackendWebhookTask task(reader.required("task"));
  std::string attemptId = reader.string("attemptId");
  std::string phase = reader.string("phase");
  const JSONValue* result = reader.optional("result");
  Pending record{std::move(task), std::move(attemptId), std::move(phase), std::nullopt};
  if (result != nullptr && !result->isNull()) record.result = *result;
  if (!(storedBinding == binding_) || record.task.generation() != binding_.generation ||
      !isUUIDText(record.attemptId) || !text::isOneOf(record.phase, {"prepared", "executing", "receipt"}) ||
      (record.phase == "receipt" && !record.result)) {
    throw BackendFailure("invalid_webhook_journal");
  }
  pending_ = std::move(record);
  if (pending_->phase == "executing") {
    // The program stopped while the request may have been under way: it is
    // never sent again, and its outcome is reported as unknown.
    pending_->phase = "receipt";
    pending_->result = unknownResult();
    save();
  }
  if (pending_->result) BackendWebhookTask::validateResult(*pending_->result);
}

Task<void> NativeJournaledWebhookRunner::poll() {
  if (busy_) co_return;
  BusyScope scope(busy_);
  if (pending_) co_await resume();
  auto fetch = operations_.fetch();
  const std::vector<BackendWebhookTask> tasks = co_await fetch;
  for (const BackendWebhookTask& task : tasks) co_await begin(task);
}

Task<JSONValue> NativeJournaledWebhookRunner::perform(BackendWebhookTask task) {
  if (busy_) throw BackendFailure("webhook_busy");
  BusyScope scope(busy_);
  if (pending_) {
    const std::string journaledTaskId = pending_->task.taskId();
    JSONValue result = co_await resume();
    if (journaledTaskId == task.taskId()) co_return result;
  }
  co_return co_await begin(std::move(task));
}

Task<JSONValue> NativeJournaledWebhookRunner::begin(BackendWebhookTask task) {
  co_await checkCancellation();
  if (task.generation() != binding_.generation) throw BackendFailure("binding_mismatch");
  // Settled, or in the hands of another attempt: nothing to send.
  if (task.status() != "pending") co_return settledResult(task);
  pending_ = Pending{std::move(task), makeUUID(), "prepared", std::nullopt};
  save();
  co_return co_await resume();
}

Task<JSONValue> NativeJournaledWebhookRunner::resume() {
  if (!pending_) throw BackendFailure("webhook_missing_attempt");
  if (pending_->phase == "prepared") {
    auto start = operations_.start(pending_->task.taskId(), pending_->attemptId);
    BackendWebhookTask started = co_await start;
    const BackendWebhookTask& journaled = pending_->task;
    if (started.generation() != binding_.generation || started.taskId() != journaled.taskId() ||
        started.connectionId() != journaled.connectionId() || started.eventId() != journaled.eventId() ||
        started.attemptId() != pending_->attemptId) {
      throw BackendFailure("invalid_webhook_receipt");
    }
    if (started.status() != "running") {
      // The backend settled this attempt already.
      JSONValue result = settledResult(started);
      clear();
      co_return result;
    }
    // The body is the one the event was queued with, or nothing goes out.
    if (started.body() != journaled.body()) throw BackendFailure("webhook_body_conflict");
    pending_->phase = "executing";
    try {
      save();
    } catch (...) {
      // The file still says "prepared", and so does the record: the next
      // call starts the same attempt again instead of being blocked until
      // a restart. Nothing was sent.
      pending_->phase = "prepared";
      throw;
    }
    JSONValue result = unknownResult();
    if (!(co_await isCancelled())) {
      try {
        auto deliver = operations_.deliver(std::move(started));
        JSONValue delivered = co_await deliver;
        BackendWebhookTask::validateResult(delivered);
        result = std::move(delivered);
      } catch (...) {
        // The request may have reached the receiver: its outcome is unknown.
        result = unknownResult();
      }
    }
    pending_->phase = "receipt";
    pending_->result = std::move(result);
    save();
  }
  if (!pending_->result) throw BackendFailure("webhook_execution_unknown");
  co_return co_await complete();
}

Task<JSONValue> NativeJournaledWebhookRunner::complete() {
  const JSONValue result = *pending_->result;
  std::exception_ptr failed;
  try {
    auto report = operations_.complete(pending_->task.taskId(), pending_->attemptId, result);
    BackendWebhookTask settled = co_await report;
    const JSONValue* reported = settled.value().find("result");
    if (settled.generation() != binding_.generation || settled.taskId() != pending_->task.taskId() ||
        settled.attemptId() != pending_->attemptId || reported == nullptr || !(*reported == result)) {
      throw BackendFailure("invalid_webhook_receipt");
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) {
    // The backend will never take this report: drop the journal.
    if (terminalRefusal(failed)) clear();
    std::rethrow_exception(failed);
  }
  clear();
  co_return result;
}

void NativeJournaledWebhookRunner::save() {
  JSONValue::Object record{{"binding", binding_.json()},
                           {"task", pending_->task.value()},
                           {"attemptId", JSONValue(pending_->attemptId)},
                           {"phase", JSONValue(pending_->phase)}};
  if (pending_->result) record.emplace("result", *pending_->result);
  journal_.save(JSONValue(std::move(record)));
}

void NativeJournaledWebhookRunner::clear() {
  journal_.clear();
  pending_.reset();
}

}  // namespace kw
