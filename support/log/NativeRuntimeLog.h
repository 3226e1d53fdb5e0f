#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/async/Clock.h"
#include "support/files/FileCalls.h"
#include "support/json/JSONValue.h"

namespace kw {

struct RuntimeLogState;

// Where a log gets its time, touches its files and reports its failures.
// Tests replace it to run the folding minute in virtual time, to fail the
// file calls of an append and to see the failure line. The clock must
// outlive the log's `write` calls (queued work does not read it); the file
// calls must outlive the queued work too (flush before they go).
struct RuntimeLogEnvironment {
  const Clock* clock = &Clock::system();
  FileCalls* files = &FileCalls::system();
  std::function<void(std::string_view)> standardError;  // empty: file descriptor 2
};

// The program's own diagnostic log: one JSON object per line in
// <profile>/logs/<file name>, written in the background on one serial queue
// ("kelwick.runtime-log") shared by every log. Fields pass an allow-list with fixed
// value rules; anything else is dropped without notice. Frequent fast events
// ("http.summary", "device.summary") fold into one line per key and minute.
//
// A log is a shared reference: holders keep a std::shared_ptr to it. Queued
// work keeps the log's state alive, so a log may go away with writes pending.
class NativeRuntimeLog {
 public:
  using Environment = RuntimeLogEnvironment;

  // Touches no file. `fileName` must match ^[A-Za-z0-9_.-]+$ and be neither
  // "." nor ".."; the program passes only "debug.log" and "pet.log", and any
  // other name is a programming error (std::invalid_argument).
  NativeRuntimeLog(const std::filesystem::path& profileRoot, std::string_view fileName, Environment environment = {});
  ~NativeRuntimeLog();
  NativeRuntimeLog(const NativeRuntimeLog&) = delete;
  NativeRuntimeLog& operator=(const NativeRuntimeLog&) = delete;

  const std::filesystem::path& fileURL() const noexcept;
  // A random UUID, upper case, written into every record as "runtimeId".
  const std::string& runtimeID() const noexcept;

  // Takes the time and the uptime and queues the record; returns at once and
  // never fails. May be called from any thread.
  void write(std::string_view level, std::string_view event, JSONValue::Object fields = {}) const;

  // Waits until everything already queued by any log has been written. Does
  // not close open summaries.
  static void flush();

  // The last append failed (waits for earlier writes).
  bool writeFailed() const;

  // 1 to 128 bytes, each an ASCII letter, digit, "-" or "_".
  static bool safeID(std::string_view text) noexcept;

  // --- Reading and export ---

  // Accepts a well-formed diagnostics page of `source` or throws NativeError
  // "invalid_diagnostic_response".
  static void validatePage(const JSONValue& page, std::string_view source);

  // The newest records (at most 200, oldest first) of this log and its
  // generations, with a level ("all" or one level name, not a threshold) and
  // a correlation filter (empty, or a requestId / operationId). Waits for
  // every earlier write.
  JSONValue snapshot(std::string_view level, std::string_view correlationId) const;

  // Runs the clear hook, then drops open summaries and removes this log's
  // files. A failing hook removes nothing.
  void clear();

  // Writes a diagnostics document ("client" page, optional "backend" page)
  // to `destination` through a temporary file beside it; never into the logs
  // folder. Runs on the caller's thread. (`export` is a C++ keyword.)
  void exportTo(const JSONValue& document, const std::filesystem::path& destination) const;

  // The hook `clear()` runs first; may throw. Set and read by the owner.
  void setOnClear(std::function<void()> hook) { onClear_ = std::move(hook); }
  const std::function<void()>& onClear() const noexcept { return onClear_; }

 private:
  std::shared_ptr<RuntimeLogState> state_;
  std::function<void()> onClear_;
};

}  // namespace kw
