#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "store/NativeStore.h"
#include "support/async/CancellationError.h"
#include "support/async/OnWorker.h"
#include "support/base/NativeError.h"
#include "support/log/UTCTimestamp.h"

// The diagnostics snapshot: the device's runtime log and the backend's
// diagnostic log for this device, filtered alike so that one request can
// be followed through both, and its export to a file the user chooses.

namespace kw {

namespace {

constexpr const char* kLevels[] = {"all", "debug", "info", "warn", "error"};

bool validQuery(const std::string& level, const std::string& correlationId) {
  const bool knownLevel = std::find(std::begin(kLevels), std::end(kLevels), level) != std::end(kLevels);
  return knownLevel && (correlationId.empty() || NativeRuntimeLog::safeID(correlationId));
}

// Internet date-time in UTC to the whole second: 2026-03-01T09:15:02Z.
std::string capturedAt(Clock::WallTime now) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch());
  std::string text = formatUTCTimestamp(std::chrono::duration_cast<std::chrono::milliseconds>(seconds).count());
  // The shared formatter writes milliseconds, always ".000" here.
  const std::size_t fraction = text.find('.');
  if (fraction != std::string::npos) text.erase(fraction, text.size() - fraction - 1);
  return text;
}

}  // namespace

Task<JSONValue> NativeStore::diagnosticSnapshot(std::string level, std::string correlationId) {
  KW_CHECK_SEQUENCE(sequence_);
  const bool valid = validQuery(level, correlationId);
  JSONValue::Object result{
      {"client", JSONValue::object({{"entries", JSONValue(JSONValue::Array{})}, {"truncated", false}})},
      {"backend", JSONValue()},
      {"clientIssue", JSONValue()},
      {"backendIssue", JSONValue()},
      {"capturedAt", JSONValue(capturedAt(executor().clock().wallNow()))},
      {"level", JSONValue(valid ? level : "all")},
      {"correlationId", JSONValue(valid ? correlationId : "")},
  };
  if (!valid) {
    result.insert_or_assign("clientIssue", JSONValue("invalid_diagnostic_query"));
    co_return JSONValue(std::move(result));
  }

  // The read waits for the log's queued writes and reads its files: off
  // the main thread.
  std::shared_ptr<NativeRuntimeLog> log = diagnostics;
  std::optional<JSONValue> page;
  try {
    auto read = onWorker([log, level, correlationId] { return log->snapshot(level, correlationId); });
    page = co_await read;
  } catch (...) {
    // Answered below as "diagnostic_file_unavailable", which is all the caller can act on.
  }
  if (page) {
    result.insert_or_assign("client", std::move(*page));
  } else {
    result.insert_or_assign("clientIssue", JSONValue("diagnostic_file_unavailable"));
  }
  // A page read after a failed write may lack entries; that matters more
  // than the reason it could not be read.
  auto check = onWorker([log] { return log->writeFailed(); });
  const bool writeFailed = co_await check;
  if (writeFailed) result.insert_or_assign("clientIssue", JSONValue("runtime_log_write_failed"));

  if (!*isConnected || !backendSession) {
    result.insert_or_assign("backendIssue", JSONValue("backend_not_connected"));
    co_return JSONValue(std::move(result));
  }
  const Session session = backendSession;
  std::optional<JSONValue> backendPage;
  std::optional<std::string> backendIssue;
  try {
    backendPage = co_await session->client()->diagnosticLogs(level, correlationId);
  } catch (const BackendFailure& failure) {
    backendIssue = failure.code() == "not_found" ? "backend_diagnostics_unavailable" : failure.code();
  } catch (const CancellationError&) {
    throw;
  } catch (...) {
    backendIssue = "invalid_diagnostic_response";
  }
  if (backendPage) {
    // A page of a device the store no longer serves is not shown as this one's.
    if (*isConnected && backendSession == session) {
      result.insert_or_assign("backend", std::move(*backendPage));
    } else {
      backendIssue = "backend_connection_changed";
    }
  }
  if (backendIssue) result.insert_or_assign("backendIssue", JSONValue(*backendIssue));
  co_return JSONValue(std::move(result));
}

Task<bool> NativeStore::exportDiagnostics(JSONValue document) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!environment_.platform.chooseSaveFile) throw BackendFailure("local_device_unavailable");
  auto choose = environment_.platform.chooseSaveFile;
  const std::optional<std::filesystem::path> destination = co_await choose("Kelwick-diagnostics.json");
  if (!destination || destination->empty()) co_return false;
  std::shared_ptr<NativeRuntimeLog> log = diagnostics;
  const std::filesystem::path file = *destination;
  auto write = onWorker([log, document, file] { log->exportTo(document, file); });
  co_await write;
  co_return true;
}

}  // namespace kw
