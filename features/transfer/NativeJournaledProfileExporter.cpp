#include "features/transfer/NativeJournaledProfileExporter.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "backend/package/CanonicalProfilePackage.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/files/UniqueFd.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

[[noreturn]] void fail(const char* code) { throw BackendFailure(code); }

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Forces a file or folder to storage ("profile_export_write_failed").
void flush(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("profile_export_write_failed");
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail("profile_export_write_failed");
  }
  ::close(fd);
}

// Renames within one folder, refusing to replace an entry. Where the file
// system does not take the flag, a hard link (which refuses an existing
// name too) and the removal of the old name do the same.
bool renameExclusive(int dirFd, const std::string& from, const std::string& to) {
  if (::syscall(SYS_renameat2, dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) return false;
  ::unlinkat(dirFd, from.c_str(), 0);
  return true;
}

bool unknownToBackend(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    return failure.status() == 404;
  } catch (...) {
    return false;
  }
}

// Whether `name` is one of the temporary files a step writes its rows into.
bool isPartialName(std::string_view name) {
  static constexpr std::string_view prefix = ".kelwick-";
  static constexpr std::string_view suffix = ".partial";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  const std::string_view id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return isUUIDText(id);
}

// Removes the temporary files of earlier steps that a crash or a kill
// stopped before they could remove their own; only regular files of that
// exact name form are touched, never through a link.
void removeStalePartials(int folderFd) {
  const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(entries)) {
    struct stat info {};
    if (isPartialName(entry->d_name) && ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      stale.emplace_back(entry->d_name);
    }
  }
  ::closedir(entries);
  for (const std::string& name : stale) ::unlinkat(folderFd, name.c_str(), 0);
}

// The rows being written: a private file that every way out of the step
// closes and removes (after the rename it is no longer there).
struct PartialFile {
  UniqueFd folder;
  UniqueFd file;
  std::string name;
  ~PartialFile() {
    file = UniqueFd();
    if (folder && !name.empty()) ::unlinkat(folder.get(), name.c_str(), 0);
  }
};

}  // namespace

JSONValue NativeJournaledProfileExporter::Pending::json() const {
  return JSONValue::object(
      {{"version", JSONValue(version)}, {"binding", binding.json()}, {"exportId", JSONValue(exportId)}});
}

NativeJournaledProfileExporter::NativeJournaledProfileExporter(std::filesystem::path directory,
                                                               std::shared_ptr<NativeBackendSession> session)
    : directory_(std::move(directory)), session_(std::move(session)) {
  const std::filesystem::path path = directory_ / fileName;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    throwErrno(path.string());
  }
  if (::lstat(path.c_str(), &info) != 0) throwErrno(path.string());
  if (!S_ISREG(info.st_mode) || info.st_size > maxJournalBytes) fail("invalid_profile_export_journal");
  std::error_code error;
  const std::optional<std::string> bytes =
      readCheckedFile(path, static_cast<std::size_t>(maxJournalBytes), error, HardLinks::accept);
  if (!bytes) {
    if (error.value() == ELOOP || error.value() == EINVAL || error.value() == EFBIG) {
      fail("invalid_profile_export_journal");
    }
    throw std::system_error(error, path.string());
  }
  const JSONValue value = parseJSON(*bytes);
  const JSONRecordReader reader(value, "");
  Pending loaded{reader.integer("version"), BackendBinding::fromJSON(reader.required("binding"), "binding"),
                 reader.string("exportId")};
  if (loaded.version != 1 || !(loaded.binding == session_->binding()) || !isUUIDText(loaded.exportId)) {
    fail("profile_export_binding_mismatch");
  }
  pending_ = std::move(loaded);
}

Task<void> NativeJournaledProfileExporter::check() {
  const bool cancelled = co_await isCancelled();
  if (stopped_ || cancelled) throw CancellationError();
}

void NativeJournaledProfileExporter::save() {
  createPrivateDirectories(directory_);
  try {
    atomicWrite(directory_ / fileName, writeJSON(pending_->json()));
  } catch (const AtomicWriteError& failure) {
    switch (failure.step()) {
      case AtomicWriteError::Step::create:
      case AtomicWriteError::Step::rename:
        fail("profile_export_journal_failed");
      case AtomicWriteError::Step::syncFolder:
        fail("profile_export_write_failed");
      default:
        throw;
    }
  }
}

void NativeJournaledProfileExporter::clear() {
  const std::filesystem::path path = directory_ / fileName;
  if (::unlink(path.c_str()) != 0) throwErrno(path.string());
  flush(AT_FDCWD, directory_.c_str());
  pending_.reset();
}

Task<JSONValue> NativeJournaledProfileExporter::exportTo(std::filesystem::path destination) {
  co_await check();
  if (busy_) fail("profile_export_in_progress");
  busy_ = true;
  std::optional<JSONValue> result;
  std::exception_ptr failure;
  try {
    auto stepped = step(std::move(destination));
    result = co_await stepped;
  } catch (...) {
    failure = std::current_exception();
  }
  busy_ = false;
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

Task<JSONValue> NativeJournaledProfileExporter::step(std::filesystem::path destination) {
  struct stat info {};
  if (::lstat(destination.c_str(), &info) != 0) throwErrno(destination.string());
  if (!S_ISDIR(info.st_mode)) fail("invalid_profile_export_destination");

  const bool fresh = !pending_;
  if (fresh) pending_ = Pending{1, session_->binding(), makeLowerCaseUUID()};
  save();
  notify("journal_saved");
  const std::string exportId = pending_->exportId;

  std::optional<BackendProfileExport> answer;
  if (fresh) {
    auto begun = session_->beginProfileExport(exportId);
    answer.emplace(co_await begun);
  } else {
    std::exception_ptr failure;
    try {
      auto asked = session_->profileExportStatus(exportId);
      answer.emplace(co_await asked);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A step stopped after its journal was saved and before its begin
      // request went out leaves an id the backend never heard of; asking
      // its status would fail the same way forever. It is begun now, under
      // the journaled id.
      if (!unknownToBackend(failure)) std::rethrow_exception(failure);
      auto begun = session_->beginProfileExport(exportId);
      answer.emplace(co_await begun);
    }
  }
  co_await check();
  for (int repeat = 0; repeat < preparingRepeats && answer->status() == "preparing"; ++repeat) {
    auto begun = session_->beginProfileExport(exportId);
    answer.emplace(co_await begun);
    co_await check();
  }
  if (answer->status() == "preparing") {
    co_return JSONValue::object({{"status", "preparing"}, {"exportId", exportId}});
  }
  if (answer->status() == "failed") {
    const JSONValue::Object* object = answer->value().object();
    std::string code;
    if (object != nullptr) {
      const auto found = object->find("error");
      if (found != object->end() && found->second.string() != nullptr) code = *found->second.string();
    }
    clear();
    throw BackendFailure(code);
  }
  const std::string fingerprint = answer->sourceFingerprint();
  const std::int64_t rowCount = answer->rowCount();

  // The rows go only into the folder that was granted: it is opened once,
  // without following a link, and every name below is taken inside it.
  PartialFile partial;
  partial.folder = UniqueFd(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!partial.folder) fail("invalid_profile_export_destination");
  removeStalePartials(partial.folder.get());
  const std::string name = ".kelwick-" + makeUUID() + ".partial";
  partial.file = UniqueFd(
      ::openat(partial.folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!partial.file) fail("profile_export_write_failed");
  partial.name = name;

  std::int64_t index = 0;
  auto first = session_->profileExportRows(exportId, fingerprint, 0);
  BackendProfileExportRows page = co_await first;
  for (;;) {
    co_await check();
    if (index + static_cast<std::int64_t>(page.rows.size()) > rowCount) fail("invalid_profile_export_rows");
    for (const JSONValue& row : page.rows) {
      std::string line = writeJSON(row);
      line.push_back('\n');
      if (const int error = writeAll(partial.file.get(), line); error != 0) {
        throw std::system_error(error, std::generic_category(), name);
      }
    }
    index += static_cast<std::int64_t>(page.rows.size());
    notify("rows_written");
    if (!page.nextIndex) break;
    if (index >= rowCount) fail("invalid_profile_export_rows");
    auto next = session_->profileExportRows(exportId, fingerprint, index);
    page = co_await next;
  }
  if (::fsync(partial.file.get()) != 0) throwErrno(name);
  if (::close(partial.file.release()) != 0) throwErrno(name);

  const std::filesystem::path written = destination / name;
  auto read = CanonicalProfilePackage::readInBackground(written);
  const CanonicalProfilePackage package = co_await read;
  co_await check();
  if (index != rowCount || package.rowCount() != rowCount || !(package.manifest() == answer->manifest()) ||
      package.sourceFingerprint() != fingerprint) {
    fail("invalid_profile_package");
  }

  const std::string finalName = "kelwick-" + exportId + ".jsonl";
  const std::filesystem::path finalPath = destination / finalName;
  if (::fstatat(partial.folder.get(), finalName.c_str(), &info, 0) == 0) {
    // An earlier step of this export may have delivered it already and
    // stopped before its journal was removed.
    auto readExisting = CanonicalProfilePackage::readInBackground(finalPath);
    const CanonicalProfilePackage existing = co_await readExisting;
    co_await check();
    if (!(existing.manifest() == package.manifest()) || existing.sourceFingerprint() != package.sourceFingerprint() ||
        existing.rowCount() != package.rowCount()) {
      fail("profile_export_destination_exists");
    }
  } else if (!renameExclusive(partial.folder.get(), name, finalName)) {
    fail("profile_export_write_failed");
  } else {
    notify("renamed");
  }
  flush(partial.folder.get(), ".");
  clear();
  co_return JSONValue::object({{"status", "ready"},
                               {"path", JSONValue(finalPath.string())},
                               {"files", JSONValue::array({JSONValue(finalName)})}});
}

}  // namespace kw
