#include "support/files/AtomicWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "support/base/UUID.h"
#include "support/files/CheckedFile.h"
#include "support/files/FileCalls.h"
#include "support/files/UniqueFd.h"

namespace kw {

namespace {

using Step = AtomicWriteError::Step;

const char* stepName(Step step) {
  switch (step) {
    case Step::create:
      return "create";
    case Step::write:
      return "write";
    case Step::sync:
      return "sync";
    case Step::close:
      return "close";
    case Step::rename:
      return "rename";
    case Step::syncFolder:
      return "sync folder";
  }
  return "write";
}

[[noreturn]] void fail(int error, const std::filesystem::path& path, Step step) {
  throw AtomicWriteError(error, step, std::string(stepName(step)) + " " + path.string());
}

}  // namespace

std::filesystem::path folderOf(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

int syncDirectory(const std::filesystem::path& folder, FileCalls& calls) noexcept {
  int fd = calls.openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  UniqueFd dir(fd);
  if (calls.fsync(dir.get()) != 0) return errno;
  return calls.closeFile(dir);
}

void atomicWrite(const std::filesystem::path& destination, std::string_view bytes, FileCalls& calls) {
  const std::filesystem::path folder = folderOf(destination);
  // Appended in place: g++ 12 at -O3 misreads the chain of temporaries that
  // `"." + name + ...` makes as overlapping copies.
  std::string name = ".";
  name += destination.filename().string();
  name += ".tmp-";
  name += makeUUID();
  const std::filesystem::path temporary = folder / name;

  std::error_code openError;
  UniqueFd file = openCheckedFile(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600, openError,
                                  HardLinks::refuse, calls);
  if (!file) fail(openError.value(), temporary, Step::create);

  int error = writeAll(file.get(), bytes, calls);
  Step step = Step::write;
  if (error == 0 && calls.fsync(file.get()) != 0) {
    error = errno;
    step = Step::sync;
  }
  if (error == 0) {
    // A failed close can report a deferred write error: the content is then
    // not known to be on disk and must not replace the old file.
    error = calls.closeFile(file);
    step = Step::close;
  }
  if (error == 0 && calls.renameat(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str()) != 0) {
    error = errno;
    step = Step::rename;
  }
  if (error != 0) {
    file.reset();
    ::unlink(temporary.c_str());
    fail(error, destination, step);
  }
  // The new content is in place; a failure to force the folder entry to disk
  // cannot be undone and is reported like any other write failure.
  if (int syncError = syncDirectory(folder, calls); syncError != 0) fail(syncError, folder, Step::syncFolder);
}

}  // namespace kw
