#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/async/SerialQueue.h"
#include "support/files/FileCalls.h"
#include "support/files/UniqueFd.h"
#include "support/json/JSONValue.h"
#include "support/log/NativeRuntimeLog.h"

// Internal to the runtime log: its state, touched only on the log queue,
// and the folder and file rules shared by writing, reading and clearing.
namespace kw {

// Events of one key folded within a minute.
struct RuntimeLogSummary {
  double started = 0;  // uptime when the summary opened
  std::int64_t count = 0;
  double maxDurationMs = 0;
  std::string event;
  JSONValue::Object fields;  // the key field only
};

struct RuntimeLogState {
  std::filesystem::path logsFolder;
  std::string fileName;
  std::filesystem::path fileURL;
  std::string runtimeID;
  NativeRuntimeLog::Environment environment;
  // Queue-only from here on.
  bool failed = false;
  std::map<std::string, RuntimeLogSummary> summaries;
};

namespace runtimelog {

// The one serial queue of every log's file work. Made on first use and never
// destroyed, so a record written from a static destructor still has a queue
// to go to; the shutdown path drains it so that nothing queued is lost.
SerialQueue& queue();

constexpr int kGenerations = 5;

// "debug.log" for 0, "debug.log.N" for generation N.
std::string generationName(const std::string& fileName, int generation);

// Opens the existing logs folder itself, never through a symbolic link.
// Throws NativeError "diagnostic_directory_unavailable" when it is anything
// but a folder, and std::system_error when its attributes cannot be read.
UniqueFd openLogsFolder(const std::filesystem::path& logsFolder);

// The same, for readers and the clear, which have nothing to do without the
// folder: an empty descriptor when it does not exist.
UniqueFd openLogsFolderIfPresent(const std::filesystem::path& logsFolder);

// True when the name exists in the folder in any form (a link included).
// Throws std::system_error when that cannot be told.
bool entryExists(int folder, const std::string& name);

// Opens a log file relative to the folder under the checked rule (no link,
// regular file, one hard link, non-blocking, mode 0600 when created).
// Throws NativeError "diagnostic_file_unavailable".
UniqueFd openLogFile(int folder, const std::string& name, int flags, FileCalls& calls = FileCalls::system());

[[noreturn]] void throwSystemError(int error, const std::string& what);

}  // namespace runtimelog
}  // namespace kw
