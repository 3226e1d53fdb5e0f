#include <gtest/gtest.h>

#include <random>
#include <set>

#include "features/agenthooks/AgentHookRequestParser.h"

namespace kw {
namespace {

using Parser = AgentHookRequestParser;

const std::string kToken = "hook-token-0123456789abcdefghijklmnopqrstuvwxyz";

std::string request(const std::string& line, const std::string& headers, const std::string& body) {
  return line + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The requests the mutations start from: well-formed ones at the limits and
// the kinds the receiver refuses.
std::vector<std::string> wellFormed() {
  const std::string line = "POST /agent-hooks/event HTTP/1.1\r\n";
  const std::string auth = "Authorization: Bearer " + kToken + "\r\n";
  return {
      request(line, auth, R"({"cwd":"/work/app","hook_event_name":"Stop"})"),
      request(line, "Host: 127.0.0.1\r\nCONTENT-TYPE: application/json\r\n" + auth, "{}"),
      request(line, auth + "X-Pad: " + std::string(3990, 'p') + "\r\n", R"({"a":[1,2.5e3,null,true,"\u00e9"]})"),
      request(line, auth, "\"" + std::string(16382, 's') + "\""),
  };
}

std::vector<std::string> refusedKinds() {
  const std::string auth = "Authorization: Bearer " + kToken + "\r\n";
  return {
      request("GET /agent-hooks/event HTTP/1.1\r\n", auth, "{}"),
      request("POST /agent-hooks/event?x HTTP/1.0\r\n", auth + "Origin: x\r\n", "{}"),
      "POST /agent-hooks/event HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\n{}",
      "POST /agent-hooks/event HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
      "POST /agent-hooks/event HTTP/1.1\r\nX-A:\r\n: b\r\nContent-Length: -0\r\n\r\n",
      request("POST /agent-hooks/event HTTP/1.1\r\n", "authorization: bearer x\r\n", "{x"),
  };
}

// One outcome in a form that compares: read-more, a status, or the request.
std::string describe(const Parser::Step& step) {
  if (std::holds_alternative<Parser::ReadMore>(step)) return "read more";
  if (const auto* status = std::get_if<Parser::Status>(&step)) return "status " + std::to_string(status->code);
  const auto& got = std::get<Parser::Request>(step);
  std::string text = "request";
  for (const auto& [name, value] : got.headers) text += "|" + name + "=" + value;
  return text + "|" + got.body;
}

enum class End { open, peerDone, failed };

// Feeds `pieces` as successive receives, then the end of the stream if
// asked, and stops at the first decision as the receiver does.
Parser::Step feed(const std::vector<std::string>& pieces, End end) {
  std::string buffer;
  Parser::Step step = Parser::ReadMore{};
  for (const auto& piece : pieces) {
    step = Parser::take(buffer, piece, false, false);
    if (!std::holds_alternative<Parser::ReadMore>(step)) return step;
  }
  if (end != End::open) step = Parser::take(buffer, "", end == End::peerDone, end == End::failed);
  return step;
}

// Cuts `bytes` at random places into receives of 1 to 20480 bytes.
std::vector<std::string> randomSplit(const std::string& bytes, std::mt19937_64& random) {
  std::set<std::size_t> cuts;
  const std::size_t count = random() % 8;
  for (std::size_t i = 0; i < count && !bytes.empty(); ++i) cuts.insert(1 + random() % bytes.size());
  for (std::size_t at = Parser::kMaxBuffered; at < bytes.size(); at += Parser::kMaxBuffered) cuts.insert(at);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t cut : cuts) {
    if (cut <= start || cut >= bytes.size()) continue;
    pieces.push_back(bytes.substr(start, cut - start));
    start = cut;
  }
  if (start < bytes.size()) pieces.push_back(bytes.substr(start));
  return pieces;
}

std::string mutate(std::string bytes, const std::vector<std::string>& seeds, std::mt19937_64& random) {
  static const std::string kTokens[] = {"\r\n", "\r\n\r\n", ":", " ", "\xff", "\xc3", "Origin: a\r\n",
                                        "Content-Length: 99999999999999999999\r\n", "+", "-", "{", "\""};
  const int rounds = 1 + static_cast<int>(random() % 3);
  for (int round = 0; round < rounds; ++round) {
    const std::size_t at = bytes.empty() ? 0 : random() % (bytes.size() + 1);
    switch (random() % 5) {
      case 0:  // flip bits
        for (int i = 0; i < 4 && !bytes.empty(); ++i) bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
        break;
      case 1: {  // splice with another request
        const std::string& other = seeds[random() % seeds.size()];
        bytes = bytes.substr(0, at) + other.substr(random() % (other.size() + 1));
        break;
      }
      case 2:  // truncate
        bytes.resize(at);
        break;
      case 3:  // insert a piece of the grammar
        bytes.insert(at, kTokens[random() % std::size(kTokens)]);
        break;
      default:  // repeat a stretch, which can push it past a limit
        bytes.insert(at, bytes.substr(at, random() % 6000));
        break;
    }
  }
  return bytes;
}

TEST(AgentHookRequestFuzzTest, MutatedRequestsGetAStatusOrARequestAndNeverFault) {
  std::vector<std::string> seeds = wellFormed();
  for (auto& refused : refusedKinds()) seeds.push_back(refused);
  std::mt19937_64 random(0x6b77686f6f6b73);
  const std::set<int> protocolStatuses = {400, 404, 413};
  const std::set<int> admissionStatuses = {204, 400, 401};
  for (int iteration = 0; iteration < 30000; ++iteration) {
    const std::string input = mutate(seeds[random() % seeds.size()], seeds, random);
    const End end = static_cast<End>(random() % 3);
    const auto step = feed(randomSplit(input, random), end);
    SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
    if (end != End::open) {
      EXPECT_FALSE(std::holds_alternative<Parser::ReadMore>(step));
    }
    if (const auto* status = std::get_if<Parser::Status>(&step)) {
      EXPECT_TRUE(protocolStatuses.count(status->code)) << status->code;
    }
    if (const auto* got = std::get_if<Parser::Request>(&step)) {
      ASSERT_TRUE(got->headers.count("content-length"));
      EXPECT_LE(got->body.size(), static_cast<std::size_t>(Parser::kMaxBody));
      EXPECT_FALSE(got->headers.count("origin") || got->headers.count("transfer-encoding"));
      const bool on = random() % 4 != 0;
      const auto admitted = Parser::admit(*got, on, kToken);
      if (const auto* status = std::get_if<Parser::Status>(&admitted)) {
        EXPECT_TRUE(admissionStatuses.count(status->code)) << status->code;
        EXPECT_TRUE(on || status->code == 204);
      }
    }
  }
}

TEST(AgentHookRequestFuzzTest, AWellFormedRequestSplitAnywhereGetsItsOnePieceAnswer) {
  std::mt19937_64 random(0x73706c6974);
  std::vector<std::string> seeds = wellFormed();
  for (auto& refused : refusedKinds()) seeds.push_back(refused);
  for (const auto& seed : seeds) {
    const std::string whole = describe(feed({seed}, End::open));
    EXPECT_NE(whole, "read more");
    // Every cut into two receives for the small ones, random cuts for all.
    if (seed.size() < 600) {
      for (std::size_t cut = 1; cut < seed.size(); ++cut) {
        ASSERT_EQ(describe(feed({seed.substr(0, cut), seed.substr(cut)}, End::open)), whole) << "cut at " << cut;
      }
    }
    for (int round = 0; round < 300; ++round) {
      const auto pieces = randomSplit(seed, random);
      ASSERT_EQ(describe(feed(pieces, End::peerDone)), whole) << pieces.size() << " pieces";
    }
  }
}

}  // namespace
}  // namespace kw
