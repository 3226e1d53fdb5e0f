#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/NativeError.h"
#include "support/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"
#include "support/log/NativeRuntimeLog.h"
#include "support/log/RuntimeLogState.h"

namespace kw {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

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

  const std::filesystem::path temporary = folder / (".diagnostics-" + makeUUID());
  std::error_code openError;
  UniqueFd file = openCheckedFile(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, openError);
  if (!file) throw NativeError("diagnostic_file_unavailable");

  try {
    JSONWriteOptions options;
    options.pretty = true;  // keys come out sorted: objects are ordered maps
    const std::string text = writeJSON(document, options);
    if (int error = writeAll(file.get(), text); error != 0) runtimelog::throwSystemError(error, temporary.string());
    if (::fsync(file.get()) != 0) runtimelog::throwSystemError(errno, temporary.string());
    if (::rename(temporary.c_str(), destination.c_str()) != 0) throw NativeError("diagnostic_export_failed");
  } catch (...) {
    (void)file.close();
    ::unlink(temporary.c_str());
    throw;
  }
  (void)file.close();
  // The rename is what makes the export visible; make it survive a crash.
  (void)syncDirectory(folder);
}

}  // namespace kw
