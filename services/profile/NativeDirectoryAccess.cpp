#include "services/profile/NativeDirectoryAccess.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "support/base/Base64.h"
#include "support/base/LocalFileError.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CanonicalPath.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONFileFault.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

constexpr std::string_view workspacePrefix = "workspace:";
constexpr std::int64_t archiveVersion = 1;

bool isWorkspace(const std::string& purpose) { return purpose.starts_with(workspacePrefix); }

// Drops every workspace name of the folder with this canonical path.
void dropWorkspaceNames(NativeDirectoryAccess::Records& records, const std::string& canonical) {
  std::erase_if(records, [&](const auto& record) {
    return isWorkspace(record.first) && record.second.canonicalPath == canonical;
  });
}

std::string encodeArchive(const NativeDirectoryAccess::Records& records) {
  JSONValue::Object members;
  for (const auto& [purpose, bookmark] : records) {
    members.emplace(
        purpose, JSONValue::object({{"data", encodeBase64(bookmark.data)}, {"canonicalPath", bookmark.canonicalPath}}));
  }
  return writeJSON(JSONValue::object({{"version", archiveVersion}, {"records", JSONValue(std::move(members))}}));
}

// The grants file stops every connection until the user fixes or removes
// it, so each way it can be unusable is one LocalFileError that names it.
LocalFileError unusable(const std::filesystem::path& file, std::string_view problem, std::string_view remedy) {
  return LocalFileError(NativeDirectoryAccess::damagedCode, LocalFileError::shownName(file), problem, remedy);
}

LocalFileError damaged(const std::filesystem::path& file, const std::string& where) {
  return LocalFileError::damaged(NativeDirectoryAccess::damagedCode, LocalFileError::shownName(file), where);
}

// Throws a damaged file for text that is not an archive of this program's
// version.
NativeDirectoryAccess::Records decodeArchive(const std::filesystem::path& file, std::string_view bytes) {
  std::int64_t version = 0;
  NativeDirectoryAccess::Records records = decodeLocalFile(
      bytes, LocalFileError::shownName(file), NativeDirectoryAccess::damagedCode, [&](std::string_view text) {
        const JSONValue document = parseJSON(text);
        const JSONRecordReader archive(document, "");
        version = archive.integer("version");
        NativeDirectoryAccess::Records read;
        for (const auto& [purpose, value] : archive.members("records")) {
          const JSONRecordReader record(value, "records." + purpose);
          std::optional<std::string> data = decodeBase64Strict(record.string("data"));
          if (!data) {
            throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, record.pathOf("data"),
                                  record.pathOf("data") + ": not base64");
          }
          read[purpose] = {std::move(*data), record.string("canonicalPath")};
        }
        return read;
      });
  if (version != archiveVersion) {
    throw unusable(file, "is of version " + std::to_string(version) + ", which this program does not read",
                   "remove it");
  }
  return records;
}

// Ends a lease however the scope is left.
class EndOnExit {
 public:
  explicit EndOnExit(std::shared_ptr<NativeDirectoryLease> lease) : lease_(std::move(lease)) {}
  ~EndOnExit() {
    try {
      lease_->end();
    } catch (...) {
      // Ending access does not fail in practice; the error being thrown wins.
    }
  }
  EndOnExit(const EndOnExit&) = delete;
  EndOnExit& operator=(const EndOnExit&) = delete;

 private:
  std::shared_ptr<NativeDirectoryLease> lease_;
};

}  // namespace

NativeDirectoryAccess::NativeDirectoryAccess(const std::filesystem::path& profileRoot, bool sandboxed,
                                             Operations operations, bool deferred)
    : storage_(profileRoot / fileName), sandboxed_(sandboxed), operations_(std::move(operations)) {
  if (!deferred) activate(profileRoot);
}

NativeDirectoryAccess::~NativeDirectoryAccess() { stopPendingAccess(); }

void NativeDirectoryAccess::activate(const std::filesystem::path& profileRoot) {
  const std::filesystem::path root = lexicalPath(profileRoot);
  if (root != canonicalPath(profileRoot)) throw NativeError(notReady);
  const std::filesystem::path file = root / fileName;

  Records records;
  std::error_code error;
  // The checked open refuses a link, anything but a regular file, a second
  // hard link and an oversized file, each on the opened file itself, so the
  // file cannot be swapped between the check and the read.
  const std::optional<std::string> bytes = readCheckedFile(file, maxFileBytes, error);
  if (bytes) {
    records = decodeArchive(file, *bytes);
  } else if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::invalid_argument) {
    throw unusable(file, "is a link or not a regular file", "remove it");
  } else if (error == std::errc::too_many_links) {
    throw unusable(file, "has a second name (a hard link)", "remove the other name or this file");
  } else if (error == std::errc::file_too_large) {
    throw damaged(file, "larger than " + std::to_string(maxFileBytes) + " bytes");
  } else if (error != std::errc::no_such_file_or_directory) {
    throw std::system_error(error, "read " + file.string());
  }

  stopPendingAccess();
  storage_ = file;
  bookmarks_ = std::move(records);
  activated_ = true;
}

void NativeDirectoryAccess::deactivate() noexcept {
  stopPendingAccess();
  bookmarks_.clear();
  activated_ = false;
}

void NativeDirectoryAccess::stopPendingAccess() noexcept {
  // Emptied first, so that a stop action that comes back here finds nothing.
  auto leases = std::exchange(pending_, {});
  for (auto& [purpose, lease] : leases) {
    try {
      lease->end();
    } catch (...) {
      // Nothing to report to: ending access does not fail in practice.
    }
  }
}

void NativeDirectoryAccess::rememberSelection(const std::filesystem::path& url, const std::string& purpose,
                                              bool persistent) {
  requireActivated();
  std::shared_ptr<NativeDirectoryLease> lease = begin(url);
  if (!persistent) {
    endPending(purpose);
    pending_[purpose] = std::move(lease);
    return;
  }
  // The file keeps the grant from now on; this run's access ends here.
  EndOnExit endLease(lease);
  const std::string data = operations_.create(url);
  const std::string canonical = canonicalPath(url).string();
  Records records = bookmarks_;
  if (isWorkspace(purpose)) {
    // The folder's older names give way to the new one and its canonical one.
    dropWorkspaceNames(records, canonical);
    records[std::string(workspacePrefix) + canonical] = {data, canonical};
  }
  records[purpose] = {data, canonical};
  save(records);
  bookmarks_ = std::move(records);
  endPending(purpose);
}

std::shared_ptr<NativeDirectoryLease> NativeDirectoryAccess::acquire(const std::string& purpose,
                                                                     const std::string& expectedPath) {
  requireActivated();
  std::filesystem::path url;
  if (auto held = pending_.find(purpose); held != pending_.end()) {
    url = held->second->url();
  } else {
    auto bookmark = bookmarks_.find(purpose);
    if (bookmark == bookmarks_.end()) throw NativeError(chooseInPicker);
    Operations::Resolved resolved = operations_.resolve(bookmark->second.data);
    if (resolved.stale) throw NativeError(grantExpired);
    url = std::move(resolved.url);
  }
  std::shared_ptr<NativeDirectoryLease> lease = begin(url);
  if (canonicalPath(url) != canonicalPath(expectedPath)) {
    lease->end();
    throw NativeError(folderMismatch);
  }
  endPending(purpose);
  return lease;
}

std::string NativeDirectoryAccess::rememberWorkspaceSelection(const std::filesystem::path& url,
                                                              const std::optional<std::string>& requestedRoot) {
  requireActivated();
  EndOnExit endLease(begin(url));
  const std::string canonical = canonicalPath(url).string();
  if (canonical == "/") throw NativeError(chooseSpecificWorkspace);
  const std::string root = requestedRoot.value_or(canonical);
  if (canonicalPath(root).string() != canonical) throw NativeError(folderMismatch);
  rememberSelection(url, std::string(workspacePrefix) + root, true);
  return root;
}

void NativeDirectoryAccess::workspaceStatusChanged(const std::string& rootPath, const std::string& status) {
  if (status == "ignored") revoke(std::string(workspacePrefix) + rootPath);
}

void NativeDirectoryAccess::revoke(const std::string& purpose) {
  requireActivated();
  Records records = bookmarks_;
  auto revoked = records.find(purpose);
  if (isWorkspace(purpose) && revoked != records.end()) {
    // Copied out: the erase below removes the record it names.
    const std::string canonical = revoked->second.canonicalPath;
    dropWorkspaceNames(records, canonical);
  } else {
    records.erase(purpose);
  }
  save(records);
  bookmarks_ = std::move(records);
  endPending(purpose);
}

std::shared_ptr<NativeDirectoryLease> NativeDirectoryAccess::begin(const std::filesystem::path& url) {
  std::function<void()> stop;
  if (operations_.start(url)) {
    // Its own copy of the call: a lease may outlive this object.
    stop = [end = operations_.stop, url] { end(url); };
  } else if (sandboxed_) {
    throw NativeError(accessDenied);
  }
  auto lease = std::make_shared<NativeDirectoryLease>(url, std::move(stop));
  std::error_code error;
  if (!std::filesystem::is_directory(url, error)) {
    lease->end();
    throw NativeError(folderMissing);
  }
  return lease;
}

void NativeDirectoryAccess::save(const Records& records) {
  requireActivated();
  createPrivateDirectories(storage_.parent_path());
  // The atomic write leaves a 0600 file.
  atomicWrite(storage_, encodeArchive(records));
}

void NativeDirectoryAccess::requireActivated() const {
  if (!activated_) throw NativeError(notReady);
}

void NativeDirectoryAccess::endPending(const std::string& purpose) {
  auto held = pending_.find(purpose);
  if (held == pending_.end()) return;
  std::shared_ptr<NativeDirectoryLease> lease = std::move(held->second);
  pending_.erase(held);
  lease->end();
}

}  // namespace kw
