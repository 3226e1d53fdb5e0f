#include "support/log/RuntimeLogState.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "support/base/NativeError.h"
#include "support/files/CheckedFile.h"

namespace kw::runtimelog {

SerialQueue& queue() {
  static SerialQueue* shared = new SerialQueue("kelwick.runtime-log");
  return *shared;
}

std::string generationName(const std::string& fileName, int generation) {
  return generation == 0 ? fileName : fileName + "." + std::to_string(generation);
}

void throwSystemError(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

namespace {

// The one check and open behind both entry points; a missing folder gives an
// empty descriptor when `missingIsEmpty`, else the system error.
UniqueFd openFolder(const std::filesystem::path& logsFolder, bool missingIsEmpty) {
  struct stat st {};
  if (::lstat(logsFolder.c_str(), &st) != 0) {
    if (errno == ENOENT && missingIsEmpty) return UniqueFd();
    throwSystemError(errno, logsFolder.string());
  }
  if (!S_ISDIR(st.st_mode)) throw NativeError("diagnostic_directory_unavailable");
  // O_NOFOLLOW closes the gap between the check and the open: a folder
  // swapped for a link meanwhile is refused too. Every file is then opened
  // relative to this descriptor, so no path component inside can be a link.
  int fd = ::open(logsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) throw NativeError("diagnostic_directory_unavailable");
    if (errno == ENOENT && missingIsEmpty) return UniqueFd();
    throwSystemError(errno, logsFolder.string());
  }
  return UniqueFd(fd);
}

}  // namespace

UniqueFd openLogsFolder(const std::filesystem::path& logsFolder) { return openFolder(logsFolder, false); }

UniqueFd openLogsFolderIfPresent(const std::filesystem::path& logsFolder) { return openFolder(logsFolder, true); }

bool entryExists(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT) return false;
  throwSystemError(errno, name);
}

UniqueFd openLogFile(int folder, const std::string& name, int flags, FileCalls& calls) {
  std::error_code error;
  UniqueFd file = openCheckedFile(folder, name.c_str(), flags, 0600, error, HardLinks::refuse, calls);
  if (!file) throw NativeError("diagnostic_file_unavailable");
  return file;
}

}  // namespace kw::runtimelog
