#pragma once

#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The binding of this device to one account of one backend. Decoding takes
// the values as they stand; `make` and every client built from a binding
// apply the rules, so a binding damaged in storage is caught there.
struct BackendBinding {
  std::string endpoint;  // absolute URL text; every route path is appended to it
  std::string serverID;
  std::string accountID;
  std::string deviceID;
  std::string generation;

  // Throws BackendFailure "invalid_binding": the endpoint rule, then the
  // identifier rule on the four ids in field order.
  static BackendBinding make(std::string endpoint, std::string serverID, std::string accountID, std::string deviceID,
                             std::string generation);
  void validate() const;

  // https, or http to a loopback host; a host; no user, password, query or
  // fragment (a path is allowed). Throws BackendFailure "invalid_binding".
  static void validateEndpoint(std::string_view url);
  // 1 to 128 ASCII letters, digits, "-" or "_".
  static bool isIdentifier(std::string_view text) noexcept;

  // {"endpoint", "serverID", "accountID", "deviceID", "generation"}.
  JSONValue json() const;
  // The five strings as they are (JSONRecordError for a missing or
  // mistyped one); no rule is applied.
  static BackendBinding fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const BackendBinding&, const BackendBinding&) = default;
};

}  // namespace kw
