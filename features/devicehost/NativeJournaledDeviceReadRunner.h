#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "backend/records/BackendDeviceReadTask.h"
#include "backend/transport/BackendBinding.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/files/FileCalls.h"
#include "support/json/JSONValue.h"

namespace kw {

// Runs the page reads the backend queues for this device, one at a time,
// under the journal "device-reads.json" in the given folder. A task is
// written down before it is read, its outcome before it is submitted, and
// it leaves the journal only once the backend has taken the outcome (or
// declared the task finished). A read cut short by a crash is therefore
// reported as "execution_unknown" at the next start instead of being run a
// second time, and no settled outcome is lost; an outcome may reach the
// backend twice, always under the task's own operation id. Confined to the
// main executor.
class NativeJournaledDeviceReadRunner final : public NativeDeviceReadRunner {
 public:
  static constexpr const char* journalFileName = "device-reads.json";
  static constexpr std::size_t mostJournalBytes = 8'388'608;
  static constexpr std::size_t mostRecords = 16;

  struct Record {
    BackendDeviceReadTask task;
    std::optional<JSONValue> outcome;  // none while the read is under way
  };

  // Loads the journal when there is one; a record left without an outcome
  // is settled as "execution_unknown" and written back at once. Nothing is
  // written when there is no journal. Throws "invalid_device_read_journal"
  // for a file over the cap, "device_read_binding_mismatch" for a journal
  // of another binding (or over 16 records, or a task id twice), the
  // decoding error of a malformed one, and "device_read_journal_write_failed".
  NativeJournaledDeviceReadRunner(Executor& main, BackendBinding binding, const std::filesystem::path& directory,
                                  Operations operations, FileCalls& calls = FileCalls::system());

  Task<void> poll() override;
  bool pollHadWork() const override { return pollHadWork_; }

  const std::vector<Record>& records() const noexcept { return records_; }
  const std::filesystem::path& file() const noexcept { return file_; }

  // The most a read may take: 30 seconds, or less when the deadline
  // (milliseconds since 1970) comes sooner; never negative.
  static Clock::Duration readLimit(double deadlineMs, Clock::WallTime now);

 private:
  Task<void> runPoll();
  Task<JSONValue> settle(const BackendDeviceReadTask& task);
  Task<void> deliver(Record record);
  Record* find(const std::string& taskId);
  void save();

  Executor& main_;
  BackendBinding binding_;
  std::filesystem::path file_;
  Operations operations_;
  FileCalls& calls_;
  std::vector<Record> records_;
  bool pollHadWork_ = false;
  bool busy_ = false;
};

}  // namespace kw
