#include "backend/connection/DisconnectMark.h"

#include "backend/connection/BindingFile.h"
#include "support/base/Digest.h"
#include "support/files/AtomicWrite.h"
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

std::optional<DisconnectMark::Record> DisconnectMark::read() const {
  const std::optional<std::string> bytes = readConnectionFile(path(), sizeLimit, "invalid_saved_binding");
  if (!bytes) return std::nullopt;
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

void DisconnectMark::remove() const { removeConnectionFile(*calls_, path()); }

}  // namespace kw
