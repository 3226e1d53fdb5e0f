#pragma once

// The response reader behind BackendClient::response, for the client's own
// operations, which also want the answer decoded: it is decoded once, for
// the log line, and handed on.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/transport/BackendReadCache.h"
#include "support/async/Task.h"
#include "support/http/HttpSession.h"
#include "support/json/JSONValue.h"

namespace kw::detail {

struct BackendAnswer {
  std::string body;
  std::optional<JSONValue> json;  // the body as JSON, when it is JSON
};

Task<BackendAnswer> readBackendAnswer(HttpRequest request, std::shared_ptr<HttpSession> session, bool outcomeUnknown,
                                      std::size_t maxBytes, std::shared_ptr<BackendReadCache> readCache);

// The route area a request is logged under: the path component after the
// first "v1", when it is one of the known areas, else "unknown".
std::string routeArea(std::string_view url);

}  // namespace kw::detail
