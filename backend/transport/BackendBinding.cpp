#include "backend/transport/BackendBinding.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/http/HttpURL.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

BackendFailure invalidBinding() { return BackendFailure("invalid_binding"); }

}  // namespace

BackendBinding BackendBinding::make(std::string endpoint, std::string serverID, std::string accountID,
                                    std::string deviceID, std::string generation) {
  BackendBinding binding{std::move(endpoint), std::move(serverID), std::move(accountID), std::move(deviceID),
                         std::move(generation)};
  binding.validate();
  return binding;
}

void BackendBinding::validate() const {
  validateEndpoint(endpoint);
  for (const std::string* id : {&serverID, &accountID, &deviceID, &generation}) {
    if (!isIdentifier(*id)) throw invalidBinding();
  }
}

void BackendBinding::validateEndpoint(std::string_view url) {
  std::optional<URLComponents> parts = splitURL(url);
  if (!parts) throw invalidBinding();
  if (parts->host.empty()) throw invalidBinding();
  const bool loopback = text::isOneOf(parts->host, {"127.0.0.1", "localhost", "[::1]", "::1"});
  if (!(parts->scheme == "https" || (parts->scheme == "http" && loopback))) throw invalidBinding();
  if (parts->user || parts->password || parts->query || parts->fragment) throw invalidBinding();
}

bool BackendBinding::isIdentifier(std::string_view text) noexcept { return ChatWire::identity(text, 128); }

JSONValue BackendBinding::json() const {
  return JSONValue(JSONValue::Object{{"endpoint", JSONValue(endpoint)},
                                     {"serverID", JSONValue(serverID)},
                                     {"accountID", JSONValue(accountID)},
                                     {"deviceID", JSONValue(deviceID)},
                                     {"generation", JSONValue(generation)}});
}

BackendBinding BackendBinding::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  return BackendBinding{reader.string("endpoint"), reader.string("serverID"), reader.string("accountID"),
                        reader.string("deviceID"), reader.string("generation")};
}

}  // namespace kw
