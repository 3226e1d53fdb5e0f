#pragma once

#include <functional>
#include <string>

#include "platform/DeviceReadAddressPolicy.h"
#include "platform/HostResolver.h"
#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/http/HttpConfiguration.h"
#include "support/json/JSONValue.h"

namespace kw {

// Reads one page with plain HTTP requests for the backend's "light" device
// reads: no cookies, credentials or cache, and at most 262,144 bytes of
// HTML. The backend names the page, so every hop (the first address and
// each redirect, which this reader follows itself) is judged by the
// device-read address policy before it connects, and the connection is
// pinned to the addresses the policy vetted: nothing is looked up twice,
// so a name cannot point elsewhere between the check and the connection.
//
// Failures are NativeErrors whose message is a bare word:
// "invalid_device_read_url" (not a device-read address, or the policy
// refuses the first hop), "device_read_failed" (a status outside 200 to
// 299, a refused redirect, or an announced length over the limit),
// "device_read_too_large" and "device_read_invalid_html"; transport
// failures pass through as HttpError.
class NativeLightPageReader {
 public:
  static constexpr std::size_t mostHTMLBytes = 262'144;

  // Where one hop may connect, given the URL's host (IPv6 without
  // brackets) and port.
  using Vet = std::function<platform::DeviceReadAddressPolicy::Decision(const std::string& host, int port)>;

  struct Options {
    HttpConfiguration http;
    // Blocking (it may resolve names); run on `worker`.
    Vet vet;
    Executor* worker = nullptr;  // null: the shared worker pool
  };

  // The address policy over `resolver`; the port does not matter to it.
  static Vet policy(platform::HostResolver& resolver);

  // {"html", "finalUrl"}.
  static Task<JSONValue> read(std::string url, Options options);
};

}  // namespace kw
