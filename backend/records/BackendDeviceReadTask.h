#pragma once

#include <string_view>

namespace kw {

// A page read that the backend asks of this device. The task record itself
// comes with the device reads; its web-address rule already serves the
// webhook credential.
struct BackendDeviceReadTask {
  // At most 4,096 UTF-16 units, an absolute URL whose scheme is "http" or
  // "https" (in any case), with a non-empty host and no user name or
  // password. Ports, paths, queries, fragments and local or private hosts
  // are all allowed.
  static bool validURL(std::string_view text);
};

}  // namespace kw
