#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/async/Clock.h"

namespace kw {

// Header fields in the order they are sent or were received. Names compare
// without regard to ASCII letter case, as HTTP says.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first field named `name`, or null.
const std::string* findHeader(const HttpHeaders& headers, std::string_view name);
// Replaces the value of the first field named `name` (removing any later
// ones), or appends the field.
void setHeader(HttpHeaders& headers, std::string_view name, std::string value);

struct HttpRequest {
  std::string method;  // empty: GET
  std::string url;     // absolute http or https URL
  HttpHeaders headers;
  std::optional<std::string> body;
  // Instead of `body`: a file whose bytes are sent as the body, read while
  // they go out so that a large file is never held whole. No length is
  // known in advance, so the body goes out in chunks. A file that cannot be
  // opened ends the transfer with no answer.
  std::optional<std::string> bodyFile;
  // For a caller that vetted where the host may be reached: the
  // connection goes only to `addresses` (text form, IPv6 in brackets), with
  // no lookup of the name of its own, and never through a proxy, which
  // would look the name up again. `host` and `port` are the URL's, as
  // libcurl reads them. No addresses: an IP literal host, reached directly.
  struct Pin {
    std::string host;
    int port = 0;
    std::vector<std::string> addresses;
  };
  std::optional<Pin> pin;
  // The request's own limit; the session's limits apply as well.
  Clock::Duration timeout = std::chrono::seconds(60);

  // GET, or no method at all.
  bool isRead() const { return method.empty() || method == "GET"; }
  const std::string& effectiveMethod() const;
};

// The status line and header fields of the server's final answer: never a
// 1xx one, nor a proxy's answer to CONNECT. An answer whose status cannot
// be read is no HTTP answer (HttpError notHTTP).
struct HttpHead {
  int status = 0;
  HttpHeaders headers;
};

struct HttpResponse {
  HttpHead head;
  std::string body;
};

}  // namespace kw
