#include "features/transfer/PendingProfileImport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "backend/failure/BackendFailure.h"
#include "support/base/Base64.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

JSONValue PendingProfileImport::json() const {
  JSONValue::Object object{
      {"version", JSONValue(version)},
      {"endpoint", JSONValue(endpoint)},
      {"serverID", JSONValue(serverID)},
      {"accountID", JSONValue(accountID)},
      {"deviceID", JSONValue(deviceID)},
      {"migrationId", JSONValue(migrationId)},
      {"prepareAttempted", JSONValue(prepareAttempted)},
  };
  if (packageFingerprint) object.emplace("packageFingerprint", JSONValue(*packageFingerprint));
  if (source) {
    object.emplace("source", JSONValue::object({{"archivePath", JSONValue(source->archivePath)},
                                                {"bookmark", JSONValue(encodeBase64(source->bookmark))}}));
  }
  if (replaceProfile) object.emplace("replaceProfile", JSONValue(*replaceProfile));
  if (zipImport) object.emplace("zipImport", JSONValue(*zipImport));
  return JSONValue(std::move(object));
}

PendingProfileImport PendingProfileImport::fromJSON(const JSONValue& value) {
  const JSONRecordReader reader(value, "");
  PendingProfileImport journal;
  journal.version = reader.integer("version");
  journal.endpoint = reader.string("endpoint");
  journal.serverID = reader.string("serverID");
  journal.accountID = reader.string("accountID");
  journal.deviceID = reader.string("deviceID");
  journal.migrationId = reader.string("migrationId");
  journal.packageFingerprint = reader.optionalString("packageFingerprint");
  if (reader.optional("source") != nullptr) {
    const JSONRecordReader source = reader.object("source");
    const std::string text = source.string("bookmark");
    std::optional<std::string> bookmark = decodeBase64Strict(text);
    if (!bookmark) {
      throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, source.pathOf("bookmark"),
                            "the bookmark is not Base64");
    }
    journal.source = Source{source.string("archivePath"), std::move(*bookmark)};
  }
  journal.prepareAttempted = reader.boolean("prepareAttempted");
  if (const JSONValue* replace = reader.optional("replaceProfile")) {
    journal.replaceProfile = readJSONBool(*replace, reader.pathOf("replaceProfile"));
  }
  if (const JSONValue* zip = reader.optional("zipImport")) {
    journal.zipImport = readJSONBool(*zip, reader.pathOf("zipImport"));
  }
  return journal;
}

namespace ProfileImportJournal {

std::optional<PendingProfileImport> load(const std::filesystem::path& directory) {
  const std::filesystem::path path = directory / fileName;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::system_error(errno, std::generic_category(), path.string());
  }
  if (!S_ISREG(info.st_mode) || info.st_size > maxBytes) throw BackendFailure("invalid_profile_import_marker");
  std::error_code error;
  // The size was looked at on the name; the read checks the object it opens.
  const std::optional<std::string> bytes =
      readCheckedFile(path, static_cast<std::size_t>(maxBytes), error, HardLinks::accept);
  if (!bytes) {
    if (error.value() == ELOOP || error.value() == EINVAL || error.value() == EFBIG) {
      throw BackendFailure("invalid_profile_import_marker");
    }
    throw std::system_error(error, path.string());
  }
  PendingProfileImport journal = PendingProfileImport::fromJSON(parseJSON(*bytes));
  if (journal.version != 1 || !isUUIDText(journal.migrationId)) throw BackendFailure("invalid_profile_import_marker");
  return journal;
}

void save(const std::filesystem::path& directory, const PendingProfileImport& journal) {
  createPrivateDirectories(directory);
  try {
    atomicWrite(directory / fileName, writeJSON(journal.json()));
  } catch (const AtomicWriteError& failure) {
    // The new journal is in place; only its rename may not be durable.
    if (failure.step() == AtomicWriteError::Step::syncFolder) throw BackendFailure("profile_import_journal_failed");
    throw;
  }
}

std::filesystem::path workFolder(const std::filesystem::path& directory, const PendingProfileImport& journal) {
  return directory / "profile-import" / journal.migrationId;
}

void clear(const std::filesystem::path& directory, const PendingProfileImport& journal) {
  // A loaded journal's id is a UUID; anything else never names a folder
  // here, so a damaged id cannot point the removal elsewhere.
  if (isUUIDText(journal.migrationId)) std::filesystem::remove_all(workFolder(directory, journal));
  const std::filesystem::path path = directory / fileName;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    throw std::system_error(errno, std::generic_category(), path.string());
  }
  syncDirectory(directory);
}

}  // namespace ProfileImportJournal

namespace NativeSourceBookmark {

std::string make(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) throw std::system_error(errno, std::generic_category(), folder.string());
  return writeJSON(JSONValue::object({{"path", JSONValue(folder.string())},
                                      {"device", JSONValue(static_cast<std::int64_t>(info.st_dev))},
                                      {"inode", JSONValue(static_cast<std::int64_t>(info.st_ino))}}));
}

Resolved resolve(const std::string& bookmark) {
  const std::optional<JSONValue> value = tryParseJSON(bookmark);
  const JSONValue::Object* object = value ? value->object() : nullptr;
  if (object == nullptr) return Resolved{{}, true};
  const auto text = [&](const char* key) -> const std::string* {
    const auto found = object->find(key);
    return found == object->end() ? nullptr : found->second.string();
  };
  const auto number = [&](const char* key) -> std::optional<std::int64_t> {
    const auto found = object->find(key);
    if (found == object->end() || found->second.numberPayload() == nullptr) return std::nullopt;
    return found->second.numberPayload()->exact;
  };
  const std::string* path = text("path");
  const auto device = number("device");
  const auto inode = number("inode");
  if (path == nullptr || !device || !inode) return Resolved{{}, true};
  struct stat info {};
  const bool stale = ::stat(path->c_str(), &info) != 0 || static_cast<std::int64_t>(info.st_dev) != *device ||
                     static_cast<std::int64_t>(info.st_ino) != *inode;
  return Resolved{*path, stale};
}

}  // namespace NativeSourceBookmark

}  // namespace kw
