#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// A page read that the backend asks of this device: read `url` with the
// light reader ("light") or the full browser engine ("browser") before
// `deadline` (milliseconds since 1970 UTC) and send back the outcome. The
// device host journals it in its JSON form and compares the fetched tasks
// with the journaled ones field by field.
struct BackendDeviceReadTask {
  std::string generation;
  std::string operationId;
  std::string taskId;
  std::int64_t index = 0;  // 0 to 15
  std::string capability;  // "browser.read"
  std::string mode;        // "light" or "browser"
  std::string url;         // passes validURL
  double deadline = 0;     // whole, 0 to 2^53 - 1

  // The strict reader: exactly the eight members, else "invalid_chat_wire";
  // a member that breaks its rule, "invalid_device_read".
  static BackendDeviceReadTask fromJSON(const JSONValue& value);
  // The eight members; `index` and `deadline` as whole numbers.
  JSONValue json() const;

  // At most 4,096 UTF-16 units, an absolute URL whose scheme is "http" or
  // "https" (in any case), with a non-empty host and no user name or
  // password. Ports, paths, queries, fragments and local or private hosts
  // are all allowed: where a read may connect is the address policy's
  // question, asked when it connects.
  static bool validURL(std::string_view text);

  friend bool operator==(const BackendDeviceReadTask&, const BackendDeviceReadTask&) = default;
};

}  // namespace kw
