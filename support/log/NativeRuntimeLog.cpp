#include "support/log/NativeRuntimeLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/log/RuntimeLogRules.h"
#include "support/log/RuntimeLogState.h"
#include "support/log/UTCTimestamp.h"

namespace kw {

namespace {

using namespace runtimelog;

constexpr off_t kRotateAboveBytes = 20 * 1024 * 1024;
constexpr double kSummaryWindowSeconds = 60;

bool isValidFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Generation 5 is dropped, 4..1 move up one, the current file becomes 1.
void rotate(int folder, const std::string& fileName, FileCalls& calls) {
  const std::string oldest = generationName(fileName, kGenerations);
  if (entryExists(folder, oldest) && ::unlinkat(folder, oldest.c_str(), 0) != 0) throwSystemError(errno, oldest);
  for (int generation = kGenerations - 1; generation >= 0; --generation) {
    const std::string from = generationName(fileName, generation);
    if (!entryExists(folder, from)) continue;
    const std::string to = generationName(fileName, generation + 1);
    if (calls.renameat(folder, from.c_str(), folder, to.c_str()) != 0) throwSystemError(errno, from);
  }
}

std::string encodeRecord(const RuntimeLogState& state, int levelNumber, std::string_view level, std::string_view event,
                         const JSONValue::Object& fields, std::int64_t wallMilliseconds) {
  JSONValue::Object record = cleanFields(fields);
  record.insert_or_assign("time", JSONValue(formatUTCTimestamp(wallMilliseconds)));
  record.insert_or_assign("level", JSONValue(levelNumber));
  record.insert_or_assign("levelLabel", JSONValue(level));
  record.insert_or_assign("event", JSONValue(event));
  record.insert_or_assign("runtimeId", JSONValue(state.runtimeID));
  record.insert_or_assign("source", JSONValue("client"));
  std::string line = writeJSON(JSONValue(std::move(record)));
  line.push_back('\n');
  return line;
}

// One append: folder, open, size check and rotation, write, close.
// Throws on every failure; the caller turns that into the failed flag.
void appendLine(const RuntimeLogState& state, const std::string& line) {
  FileCalls& calls = *state.environment.files;
  createPrivateDirectories(state.logsFolder);
  UniqueFd folder = openLogsFolder(state.logsFolder);

  // The size check reuses the append's descriptor: one open per record. A
  // file past the limit is closed, rotated away, and a fresh one opened.
  UniqueFd file = openLogFile(folder.get(), state.fileName, O_WRONLY | O_APPEND | O_CREAT, calls);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) throwSystemError(errno, state.fileName);
  if (st.st_size > kRotateAboveBytes) {
    if (int error = calls.closeFile(file); error != 0) throwSystemError(error, state.fileName);
    rotate(folder.get(), state.fileName, calls);
    file = openLogFile(folder.get(), state.fileName, O_WRONLY | O_APPEND | O_CREAT, calls);
  }
  if (::fchmod(file.get(), 0600) != 0) throw NativeError("diagnostic_file_unavailable");
  // One write call per record, so records of concurrent writers to the same
  // file (another process of the profile) never interleave within a line.
  ssize_t written;
  do {
    written = calls.write(file.get(), line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) throwSystemError(errno, state.fileName);
  if (static_cast<std::size_t>(written) != line.size()) throwSystemError(EIO, state.fileName);
  (void)calls.closeFile(file);
}

void append(RuntimeLogState& state, std::string_view level, std::string_view event, const JSONValue::Object& fields,
            std::int64_t wallMilliseconds) {
  std::optional<int> number = levelNumber(level);
  if (!number) return;
  if (!fieldSurvives("event", JSONValue(event))) return;
  try {
    appendLine(state, encodeRecord(state, *number, level, event, fields, wallMilliseconds));
    state.failed = false;
  } catch (const std::exception&) {
    if (!state.failed) state.environment.standardError("runtime_log_write_failed\n");
    state.failed = true;
  }
}

void closeStaleSummaries(RuntimeLogState& state, double uptime, std::int64_t wallMilliseconds) {
  for (auto it = state.summaries.begin(); it != state.summaries.end();) {
    const RuntimeLogSummary& summary = it->second;
    if (uptime - summary.started < kSummaryWindowSeconds) {
      ++it;
      continue;
    }
    JSONValue::Object fields = summary.fields;
    fields.insert_or_assign("count", JSONValue(summary.count));
    fields.insert_or_assign("maxDurationMs", JSONValue(summary.maxDurationMs));
    append(state, "info", summary.event, fields, wallMilliseconds);
    it = state.summaries.erase(it);
  }
}

// Folds the record into its summary and returns true, or returns false when
// it is to be written as an ordinary record.
bool fold(RuntimeLogState& state, std::string_view level, std::string_view event, const JSONValue::Object& fields,
          double uptime) {
  if (level != "info" || fields.empty()) return false;
  const char* keyField;
  if (event == "http.summary") {
    keyField = "route";
  } else if (event == "device.summary") {
    keyField = "stage";
  } else {
    return false;
  }
  auto duration = fields.find("durationMs");
  if (duration == fields.end()) return false;
  std::optional<double> durationMs = duration->second.number();
  if (!durationMs || !std::isfinite(*durationMs) || *durationMs < 0) return false;
  auto keyValue = fields.find(keyField);
  if (keyValue == fields.end() || !keyValue->second.isString() || !fieldSurvives(keyField, keyValue->second)) {
    return false;
  }

  const std::string key = std::string(event) + ":" + keyValue->second.text();
  auto open = state.summaries.find(key);
  if (open != state.summaries.end()) {
    open->second.count += 1;
    open->second.maxDurationMs = std::max(open->second.maxDurationMs, *durationMs);
    return true;
  }
  RuntimeLogSummary summary;
  summary.started = uptime;
  summary.count = 1;
  summary.maxDurationMs = *durationMs;
  summary.event = std::string(event);
  summary.fields.emplace(keyField, keyValue->second);
  state.summaries.emplace(key, std::move(summary));
  return true;
}

}  // namespace

NativeRuntimeLog::NativeRuntimeLog(const std::filesystem::path& profileRoot, std::string_view fileName,
                                   Environment environment)
    : state_(std::make_shared<RuntimeLogState>()) {
  if (!isValidFileName(fileName)) throw std::invalid_argument("runtime log file name");
  state_->logsFolder = profileRoot / "logs";
  state_->fileName = std::string(fileName);
  state_->fileURL = state_->logsFolder / state_->fileName;
  state_->runtimeID = makeUUID();
  if (!environment.clock) environment.clock = &Clock::system();
  if (!environment.files) environment.files = &FileCalls::system();
  if (!environment.standardError) {
    environment.standardError = [](std::string_view text) {
      ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
      (void)ignored;
    };
  }
  state_->environment = std::move(environment);
}

NativeRuntimeLog::~NativeRuntimeLog() = default;

const std::filesystem::path& NativeRuntimeLog::fileURL() const noexcept { return state_->fileURL; }

const std::string& NativeRuntimeLog::runtimeID() const noexcept { return state_->runtimeID; }

bool NativeRuntimeLog::safeID(std::string_view text) noexcept { return runtimelog::isSafeID(text); }

void NativeRuntimeLog::write(std::string_view level, std::string_view event, JSONValue::Object fields) const {
  const Clock& clock = *state_->environment.clock;
  const std::int64_t wallMilliseconds =
      std::chrono::floor<std::chrono::milliseconds>(clock.wallNow()).time_since_epoch().count();
  const double uptime = clock.uptimeSeconds();
  runtimelog::queue().post([state = state_, level = std::string(level), event = std::string(event),
                            fields = std::move(fields), wallMilliseconds, uptime] {
    try {
      closeStaleSummaries(*state, uptime, wallMilliseconds);
      if (fold(*state, level, event, fields, uptime)) return;
      append(*state, level, event, fields, wallMilliseconds);
    } catch (...) {
      // Only memory exhaustion gets here; the record is lost, the queue goes on.
    }
  });
}

void NativeRuntimeLog::flush() { runtimelog::queue().drain(); }

bool NativeRuntimeLog::writeFailed() const {
  return runtimelog::queue().sync([this] { return state_->failed; });
}

}  // namespace kw
