#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/json/JSON.h"
#include "support/log/NativeRuntimeLog.h"
#include "support/log/RuntimeLogState.h"

namespace kw {

namespace {

// The folder with every symbolic link in it resolved (as far as it exists).
std::filesystem::path resolved(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(folder, error);
  if (error) return std::filesystem::absolute(folder, error).lexically_normal();
  return path;
}

}  // namespace

void NativeRuntimeLog::exportTo(const JSONValue& document, const std::filesystem::path& destination) const {
  const JSONValue* client = document.find("client");
  if (!client) throw NativeError("invalid_diagnostic_response");
  validatePage(*client, "client");
  if (const JSONValue* backend = document.find("backend"); backend && !backend->isNull()) {
    validatePage(*backend, "backend");
  }

  // An export is never written among the log files, whichever way the
  // destination's folder is named.
  const std::filesystem::path folder = folderOf(destination);
  if (resolved(folder) == resolved(state_->logsFolder)) throw NativeError("invalid_diagnostic_export");

  JSONWriteOptions options;
  options.pretty = true;  // keys come out sorted: objects are ordered maps
  const std::string text = writeJSON(document, options);
  try {
    atomicWrite(destination, text);
  } catch (const AtomicWriteError& e) {
    switch (e.step()) {
      case AtomicWriteError::Step::create:
        throw NativeError("diagnostic_file_unavailable");
      case AtomicWriteError::Step::rename:
        throw NativeError("diagnostic_export_failed");
      case AtomicWriteError::Step::syncFolder:
        // The export is in place and readable; only its survival of a power
        // loss is in doubt, which is no reason to tell the user it failed.
        return;
      default:
        throw;
    }
  }
}

}  // namespace kw
