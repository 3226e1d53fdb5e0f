#include "backend/connection/DisconnectMark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "backend/failure/BackendFailure.h"
#include "support/base/Digest.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

DisconnectMark::Record DisconnectMark::Record::of(const BackendConnectionCredential& credential,
                                                  std::optional<BackendBinding> binding) {
  return Record{credential.endpoint, credential.serverID,         credential.accountID,
                credential.deviceID, sha256Hex(credential.token), std::move(binding)};
}

bool DisconnectMark::Record::names(const BackendConnectionCredential& credential) const {
  return credential.endpoint == endpoint && credential.serverID == serverID && credential.accountID == accountID &&
         credential.deviceID == deviceID && sha256Hex(credential.token) == tokenSHA256;
}

bool DisconnectMark::Record::names(const BackendBinding& saved) const {
  return saved.endpoint == endpoint && saved.serverID == serverID && saved.accountID == accountID &&
         saved.deviceID == deviceID;
}

bool DisconnectMark::exists() const {
  struct stat info {};
  if (::lstat(path().c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  throw std::system_error(errno, std::generic_category(), path().string());
}

std::optional<DisconnectMark::Record> DisconnectMark::read() const {
  std::error_code error;
  std::optional<std::string> bytes = readCheckedFile(path(), sizeLimit, error, HardLinks::accept);
  if (!bytes) {
    const int code = error.value();
    if (code == ENOENT) return std::nullopt;
    if (code == ELOOP || code == EINVAL || code == EFBIG) throw BackendFailure("invalid_saved_binding");
    throw std::system_error(error, path().string());
  }
  const JSONValue json = parseJSON(*bytes);
  JSONRecordReader reader(json, "");
  Record record{reader.string("endpoint"), reader.string("serverID"),    reader.string("accountID"),
                reader.string("deviceID"), reader.string("tokenSHA256"), std::nullopt};
  if (const JSONValue* binding = reader.optional("binding")) {
    record.binding = BackendBinding::fromJSON(*binding, reader.pathOf("binding"));
  }
  return record;
}

void DisconnectMark::write(const Record& record) const {
  createPrivateDirectories(folder_);
  JSONValue::Object members{{"endpoint", JSONValue(record.endpoint)},
                            {"serverID", JSONValue(record.serverID)},
                            {"accountID", JSONValue(record.accountID)},
                            {"deviceID", JSONValue(record.deviceID)},
                            {"tokenSHA256", JSONValue(record.tokenSHA256)}};
  if (record.binding) members.emplace("binding", record.binding->json());
  atomicWrite(path(), writeJSON(JSONValue(std::move(members))), *calls_);
}

void DisconnectMark::remove() const {
  if (calls_->unlinkat(AT_FDCWD, path().c_str(), 0) != 0 && errno != ENOENT) {
    throw std::system_error(errno, std::generic_category(), path().string());
  }
}

}  // namespace kw
