#include "features/devicehost/NativeJournaledDeviceReadRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationCheck.h"
#include "support/async/CancellationError.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

using Outcome = NativeAsyncResult<JSONValue>::Outcome;

class BusyScope {
 public:
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

JSONValue failed(const char* code) { return JSONValue::object({{"status", "failed"}, {"code", code}}); }

// The backend considers the task done: the outcome will never be taken.
bool finishesTask(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    const std::string& code = failure.code();
    return code == "claim_lost" || code == "device_read_expired" || code == "device_read_cancelled";
  } catch (...) {
    return false;
  }
}

double millisecondsSince1970(Clock::WallTime time) {
  return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

// The read itself, as a child of the poll on the main executor.
Task<void> readChild(std::function<Task<JSONValue>(BackendDeviceReadTask)> read, BackendDeviceReadTask task,
                     std::shared_ptr<NativeAsyncResult<JSONValue>> box) {
  try {
    auto reading = read(std::move(task));
    JSONValue value = co_await reading;
    box->finish(Outcome(std::move(value)));
  } catch (...) {
    box->finish(Outcome(std::current_exception()));
  }
}

// The time limit, racing the read.
Task<void> limitChild(Clock::Duration limit, std::shared_ptr<NativeAsyncResult<JSONValue>> box) {
  try {
    co_await sleep(limit);
    box->finish(Outcome(std::make_exception_ptr(BackendFailure("device_read_expired"))));
  } catch (...) {
    box->finish(Outcome(std::current_exception()));
  }
}

// Waits for a child that has been told to stop; its end is of no interest.
Task<void> settleChild(TaskHandle<void> child) {
  try {
    auto joining = child.join();
    co_await joining;
  } catch (...) {
  }
}

NativeJournaledDeviceReadRunner::Record decodeRecord(const JSONValue& value, const std::string& path) {
  const JSONRecordReader reader(value, path);
  NativeJournaledDeviceReadRunner::Record record{BackendDeviceReadTask::fromJSON(reader.required("task")),
                                                 std::nullopt};
  // An absent outcome and a null one both mean the read had not settled.
  if (const JSONValue* outcome = reader.optional("outcome")) record.outcome = *outcome;
  return record;
}

}  // namespace

Clock::Duration NativeJournaledDeviceReadRunner::readLimit(double deadlineMs, Clock::WallTime now) {
  const double nowSeconds = millisecondsSince1970(now) / 1000.0;
  const double seconds = std::min(deadlineMs / 1000.0 - nowSeconds, 30.0);
  return durationFromSeconds(std::max(seconds, 0.0));
}

NativeJournaledDeviceReadRunner::NativeJournaledDeviceReadRunner(Executor& main, BackendBinding binding,
                                                                 const std::filesystem::path& directory,
                                                                 Operations operations, FileCalls& calls)
    : main_(main),
      binding_(std::move(binding)),
      file_(directory / journalFileName),
      operations_(std::move(operations)),
      calls_(calls) {
  std::error_code error;
  // Replaced only whole by rename, so a second name on it does no harm; a
  // link or a folder in its place is not ours.
  const std::optional<std::string> bytes = readCheckedFile(file_, mostJournalBytes, error, HardLinks::accept);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return;
    if (error.category() == std::generic_category() &&
        (error.value() == EFBIG || error.value() == EINVAL || error.value() == ELOOP || error.value() == EISDIR)) {
      throw BackendFailure("invalid_device_read_journal");
    }
    throw std::system_error(error, file_.filename().string());
  }

  const JSONValue document = parseJSON(*bytes);
  const JSONRecordReader reader(document, "");
  const BackendBinding stored = BackendBinding::fromJSON(reader.required("binding"), "binding");
  const JSONValue::Array& items = expectJSONArray(reader.required("records"), "records");
  std::vector<Record> loaded;
  for (std::size_t i = 0; i < items.size(); ++i) {
    loaded.push_back(decodeRecord(items[i], "records[" + std::to_string(i) + "]"));
  }

  std::set<std::string> taskIds;
  bool mismatch = !(stored == binding_) || loaded.size() > mostRecords;
  for (const Record& record : loaded) {
    if (!taskIds.insert(record.task.taskId).second || record.task.generation != binding_.generation) mismatch = true;
  }
  if (mismatch) throw BackendFailure("device_read_binding_mismatch");

  records_ = std::move(loaded);
  for (Record& record : records_) {
    // The read was under way when the program stopped: whether the page
    // was read cannot be known, and it is never read a second time.
    if (!record.outcome) record.outcome = failed("execution_unknown");
    NativeBackendSession::validateDeviceReadOutcome(*record.outcome);
  }
  save();
}

Task<void> NativeJournaledDeviceReadRunner::poll() {
  if (busy_) co_return;
  BusyScope scope(busy_);
  co_await runPoll();
}

Task<void> NativeJournaledDeviceReadRunner::runPoll() {
  // What the journal holds goes out before anything new is taken.
  const std::vector<Record> held = records_;
  for (const Record& record : held) co_await deliver(record);

  auto fetching = operations_.fetch();
  const std::vector<BackendDeviceReadTask> tasks = co_await fetching;
  pollHadWork_ = !tasks.empty();

  for (const BackendDeviceReadTask& task : tasks) {
    co_await checkCancellation();
    if (task.generation != binding_.generation) throw BackendFailure("binding_mismatch");
    records_.push_back(Record{task, std::nullopt});
    save();

    JSONValue outcome = co_await settle(task);
    Record* record = find(task.taskId);
    if (record == nullptr) throw BackendFailure("device_read_execution_pending");
    record->outcome = std::move(outcome);
    save();

    co_await checkCancellation();
    co_await deliver(*find(task.taskId));
  }
}

Task<JSONValue> NativeJournaledDeviceReadRunner::settle(const BackendDeviceReadTask& task) {
  const Clock::WallTime now = main_.clock().wallNow();
  if (task.deadline <= millisecondsSince1970(now)) co_return failed("device_unavailable");

  auto box = std::make_shared<NativeAsyncResult<JSONValue>>();
  TaskHandle<void> reading = spawn(main_, readChild(operations_.read, task, box));
  TaskHandle<void> limiting = spawn(main_, limitChild(readLimit(task.deadline, now), box));

  std::optional<JSONValue> value;
  std::exception_ptr error;
  try {
    // A cancelled poll takes part in the race like the two children: what
    // came first decides.
    auto waiting = box->wait([] { return Outcome(std::make_exception_ptr(CancellationError())); });
    value = co_await waiting;
  } catch (...) {
    error = std::current_exception();
  }
  reading.cancel();
  limiting.cancel();
  co_await settleChild(reading);
  co_await settleChild(limiting);

  if (value) {
    try {
      NativeBackendSession::validateDeviceReadOutcome(*value);
      co_return std::move(*value);
    } catch (...) {
      error = std::current_exception();
    }
  }
  co_return failed(isCancellation(error) ? "execution_unknown" : "read_failed");
}

Task<void> NativeJournaledDeviceReadRunner::deliver(Record record) {
  if (!record.outcome) throw BackendFailure("device_read_execution_pending");
  std::exception_ptr refused;
  try {
    auto submitting = operations_.submit(record.task, *record.outcome);
    co_await submitting;
  } catch (...) {
    refused = std::current_exception();
  }
  if (refused && !finishesTask(refused)) std::rethrow_exception(refused);
  std::erase_if(records_, [&](const Record& kept) { return kept.task.taskId == record.task.taskId; });
  save();
}

NativeJournaledDeviceReadRunner::Record* NativeJournaledDeviceReadRunner::find(const std::string& taskId) {
  auto found = std::find_if(records_.begin(), records_.end(),
                            [&](const Record& record) { return record.task.taskId == taskId; });
  return found == records_.end() ? nullptr : &*found;
}

void NativeJournaledDeviceReadRunner::save() {
  createPrivateDirectories(folderOf(file_));
  JSONValue::Array records;
  for (const Record& record : records_) {
    JSONValue::Object item{{"task", record.task.json()}};
    if (record.outcome) item.emplace("outcome", *record.outcome);
    records.emplace_back(std::move(item));
  }
  const std::string bytes =
      writeJSON(JSONValue::object({{"binding", binding_.json()}, {"records", JSONValue(std::move(records))}}));
  try {
    atomicWrite(file_, bytes, calls_);
  } catch (const AtomicWriteError&) {
    throw BackendFailure("device_read_journal_write_failed");
  }
}

}  // namespace kw
