#include "backend/connection/BindingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "backend/failure/BackendFailure.h"
#include "support/base/LocalFileError.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/http/HttpURL.h"
#include "support/json/JSON.h"
#include "support/json/JSONFileFault.h"
#include "support/json/JSONRecordError.h"

namespace kw {

bool BindingFile::exists() const {
  struct stat info {};
  if (::lstat(path().c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  throw std::system_error(errno, std::generic_category(), path().string());
}

std::optional<std::string> readConnectionFile(const std::filesystem::path& path, std::size_t sizeLimit,
                                              const char* refusedCode, bool missingIsError) {
  std::error_code error;
  // A profile copied with hard links keeps working: these files are only
  // ever replaced whole by a rename, never written through a second name.
  std::optional<std::string> bytes = readCheckedFile(path, sizeLimit, error, HardLinks::accept);
  if (bytes) return bytes;
  const int code = error.value();
  if (code == ENOENT && !missingIsError) return std::nullopt;
  // A symbolic link, a folder or another kind of entry, or too large: the
  // file stops every connection until the user replaces or removes it, so
  // what is shown names it and says why.
  if (code == ELOOP || code == EINVAL || code == EFBIG) {
    const std::string shown = LocalFileError::shownName(path);
    const LocalFileError refusal =
        code == EFBIG ? LocalFileError::damaged(refusedCode, shown, "larger than " + std::to_string(sizeLimit) + " bytes")
                      : LocalFileError(refusedCode, shown, "is a link or not a regular file", "remove it");
    throw BackendFailure(refusedCode, std::nullopt, false, std::nullopt, std::nullopt, refusal.message());
  }
  throw std::system_error(error, path.string());
}

void removeConnectionFile(FileCalls& calls, const std::filesystem::path& path) {
  if (calls.unlinkat(AT_FDCWD, path.c_str(), 0) != 0 && errno != ENOENT) {
    throw std::system_error(errno, std::generic_category(), path.string());
  }
}

std::optional<BackendBinding> BindingFile::read(const char* refusedCode, bool missingIsError) const {
  std::optional<std::string> bytes = readConnectionFile(path(), sizeLimit, refusedCode, missingIsError);
  if (!bytes) return std::nullopt;
  // Text that does not decode is a damaged file, whichever check reads it.
  return decodeLocalFile(*bytes, LocalFileError::shownName(path()), damagedCode, [](std::string_view text) {
    BackendBinding binding = BackendBinding::fromJSON(parseJSON(text));
    if (!splitURL(binding.endpoint)) {
      throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, "endpoint", "Invalid URL string at endpoint");
    }
    return binding;
  });
}

void BindingFile::write(const BackendBinding& binding) const {
  createPrivateDirectories(folder_);
  atomicWrite(path(), writeJSON(binding.json()), *calls_);
}

void BindingFile::remove() const { removeConnectionFile(*calls_, path()); }

}  // namespace kw
