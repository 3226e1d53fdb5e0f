#include "backend/vault/PendingEmptyProfile.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendSessionIdentity.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

PendingEmptyProfile PendingEmptyProfile::make(BackendConnectionCredential credential, std::string migrationId,
                                              std::string timeZone) {
  PendingEmptyProfile pending{std::move(credential), std::move(migrationId), std::move(timeZone)};
  pending.validate();
  return pending;
}

void PendingEmptyProfile::validate() const {
  credential.validate();
  if (!ChatWire::identity(migrationId, 128) || !BackendSessionIdentity::isKnownTimeZone(timeZone)) {
    throw BackendFailure("invalid_profile_request");
  }
}

JSONValue PendingEmptyProfile::json() const {
  return JSONValue(JSONValue::Object{
      {"credential", credential.json()}, {"migrationId", JSONValue(migrationId)}, {"timeZone", JSONValue(timeZone)}});
}

PendingEmptyProfile PendingEmptyProfile::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  return PendingEmptyProfile{
      BackendConnectionCredential::fromJSON(reader.required("credential"), reader.pathOf("credential")),
      reader.string("migrationId"), reader.string("timeZone")};
}

std::ostream& operator<<(std::ostream& out, const PendingEmptyProfile&) {
  return out << "PendingEmptyProfile(redacted)";
}

}  // namespace kw
