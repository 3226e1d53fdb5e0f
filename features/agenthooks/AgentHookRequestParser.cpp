#include "features/agenthooks/AgentHookRequestParser.h"

#include <openssl/crypto.h>
#include <unicode/ustring.h>

#include <optional>
#include <vector>

#include "support/json/JSON.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::string_view kRequestLine = "POST /agent-hooks/event HTTP/1.1";
constexpr std::string_view kBearer = "Bearer ";

// A header line cut at its first colon, where an empty piece does not count:
// a colon at the start is passed over, and one at the end leaves a single
// piece. Only a result of exactly two pieces is a header.
std::vector<std::string_view> headerPieces(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ':') continue;
    if (i > start) {
      pieces.push_back(line.substr(start, i - start));
      start = i + 1;
      break;
    }
    start = i + 1;
  }
  if (start < line.size()) pieces.push_back(line.substr(start));
  return pieces;
}

// Header names are matched without regard to case, and two spellings of
// one name (in any case, in composed or decomposed form) are the same
// header. Names are ASCII in practice; others go through Unicode's rules.
std::string headerKey(std::string_view name) {
  bool ascii = true;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string key(name);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
  }
  const std::u16string wide = text::toUTF16(name);
  std::u16string lower(wide.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                                      reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                                      "", &status);
  if (U_FAILURE(status) || length < 0) return text::nfc(name);
  lower.resize(static_cast<std::size_t>(length));
  return text::nfc(text::toUTF8(lower));
}

// A declared length: an optional sign, then decimal digits and nothing else.
// Values past the largest body count the same as any other too large one.
std::optional<long long> declaredLength(std::string_view value) {
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  if (value.empty()) return std::nullopt;
  long long number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    if (number <= AgentHookRequestParser::kMaxBody) number = number * 10 + (c - '0');
  }
  return negative ? -number : number;
}

}  // namespace

AgentHookRequestParser::Step AgentHookRequestParser::take(std::string& buffer, std::string_view received,
                                                          bool peerDone, bool receiveFailed) {
  buffer.append(received);
  if (buffer.size() > kMaxBuffered) return Status{413};

  const std::size_t blankLine = buffer.find("\r\n\r\n");
  if (blankLine == std::string::npos) {
    if (peerDone || receiveFailed || buffer.size() > kMaxHeaderBlock) return Status{400};
    return ReadMore{};
  }
  const std::string_view all(buffer);
  const std::string_view block = all.substr(0, blankLine);
  const std::string_view body = all.substr(blankLine + 4);
  if (block.size() > kMaxHeaderBlock || !text::isValidUTF8(block)) return Status{400};

  std::size_t lineEnd = block.find("\r\n");
  if (block.substr(0, lineEnd) != kRequestLine) return Status{404};

  Request request;
  while (lineEnd != std::string_view::npos) {
    const std::size_t lineStart = lineEnd + 2;
    lineEnd = block.find("\r\n", lineStart);
    const std::string_view line =
        block.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
    const auto pieces = headerPieces(line);
    if (pieces.size() != 2) return Status{400};
    const auto [where, added] =
        request.headers.emplace(headerKey(pieces[0]), std::string(text::trimWhitespacesAndNewlines(pieces[1])));
    if (!added) return Status{400};
  }

  if (request.headers.count("transfer-encoding") != 0 || request.headers.count("origin") != 0) return Status{413};
  const auto lengthHeader = request.headers.find("content-length");
  if (lengthHeader == request.headers.end()) return Status{413};
  const auto length = declaredLength(lengthHeader->second);
  if (!length || *length < 0 || *length > kMaxBody) return Status{413};

  const auto expected = static_cast<std::size_t>(*length);
  if (body.size() < expected) {
    if (peerDone || receiveFailed) return Status{400};
    return ReadMore{};
  }
  // A second request or stray bytes after the body: one request per
  // connection, exactly as long as it says.
  if (body.size() > expected) return Status{400};
  request.body = std::string(body);
  return request;
}

AgentHookRequestParser::Admission AgentHookRequestParser::admit(const Request& request, bool intakeEnabled,
                                                                 std::string_view token) {
  // Off means off: the hook learns nothing, not even whether its token is good.
  if (!intakeEnabled) return Status{204};
  const auto authorization = request.headers.find("authorization");
  if (authorization == request.headers.end() || !bearerMatches(authorization->second, token)) return Status{401};
  auto event = tryParseJSON(request.body);
  if (!event) return Status{400};
  return std::move(*event);
}

bool AgentHookRequestParser::bearerMatches(std::string_view presented, std::string_view token) {
  // No token, no access: an empty secret would let anyone in.
  if (token.empty()) return false;
  if (presented.size() != kBearer.size() + token.size()) return false;
  if (presented.substr(0, kBearer.size()) != kBearer) return false;
  // The token is the secret: how far a guess matches must not show in the time taken.
  return CRYPTO_memcmp(presented.data() + kBearer.size(), token.data(), token.size()) == 0;
}

std::string AgentHookRequestParser::reply(int status, std::string_view result) {
  std::string body;
  if (status != 204) {
    try {
      const bool accepted = status == 202;
      body = writeJSON(JSONValue::object({{"ok", accepted}, {"result", accepted ? result : std::string_view()}}));
    } catch (...) {
      body.clear();
    }
  }
  std::string message = "HTTP/1.1 " + std::to_string(status) +
                        " Result\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n";
  message += body;
  return message;
}

}  // namespace kw
