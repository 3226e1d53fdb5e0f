#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "support/json/JSONValue.h"

namespace kw {

// The HTTP grammar the agents' hook script posts in, as plain functions of
// their inputs: the receiver feeds them what its sockets give and sends
// what they answer. Nothing here reads a clock, a socket or a setting, and
// nothing is logged: a request carries the hook token and the agent's text.
//
// One connection carries one request: "POST /agent-hooks/event HTTP/1.1"
// with a "Content-Length" body of at most 16384 bytes, a header block of at
// most 4096 bytes and at most 20480 bytes in all. No chunked bodies, no
// keep-alive, no second request.
class AgentHookRequestParser {
 public:
  static constexpr std::size_t kMaxBuffered = 20480;
  static constexpr std::size_t kMaxHeaderBlock = 4096;
  static constexpr long long kMaxBody = 16384;

  // The request is not complete yet: receive again with the buffer as it
  // is now.
  struct ReadMore {};
  // The connection is answered with this status and nothing further is read.
  struct Status {
    int code;
  };
  // A complete request of the right form.
  struct Request {
    // Header names in lower case (as given, not trimmed), values trimmed.
    std::map<std::string, std::string> headers;
    std::string body;
  };
  using Step = std::variant<ReadMore, Status, Request>;

  // One receive's worth of parsing: appends `received` to `buffer` and
  // decides on the whole buffer. `peerDone` is the end of the peer's
  // stream, `receiveFailed` a failed receive; either ends the request.
  static Step take(std::string& buffer, std::string_view received, bool peerDone, bool receiveFailed);

  // What a complete request gets before it reaches intake: status 204 while
  // intake is off (whatever the token), 401 unless "Authorization" is
  // exactly "Bearer " and `token`, 400 unless the body is one JSON value;
  // else that value.
  using Admission = std::variant<Status, JSONValue>;
  static Admission admit(const Request& request, bool intakeEnabled, std::string_view token);

  // Whether `presented` is "Bearer " followed by `token`, compared in
  // constant time once the lengths agree.
  static bool bearerMatches(std::string_view presented, std::string_view token);

  // The whole reply of a connection: a head whose reason phrase is always
  // "Result", then for every status but 204 the body {"ok":...,"result":...}
  // where "ok" is true for 202 only and "result" is `result` for 202 and
  // empty otherwise.
  static std::string reply(int status, std::string_view result = {});
};

}  // namespace kw
