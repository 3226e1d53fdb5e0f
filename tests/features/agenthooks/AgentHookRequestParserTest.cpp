#include <gtest/gtest.h>

#include "features/agenthooks/AgentHookRequestParser.h"

namespace kw {
namespace {

using Parser = AgentHookRequestParser;

int statusOf(const Parser::Step& step) {
  if (const auto* status = std::get_if<Parser::Status>(&step)) return status->code;
  return std::holds_alternative<Parser::ReadMore>(step) ? 0 : 1;
}

// A failed receive ends the request like the end of the stream does; the
// real sockets of the receiver's tests cannot be made to fail on demand.
TEST(AgentHookRequestParserTest, AFailedReceiveEndsAnUnfinishedRequest) {
  const std::string head = "POST /agent-hooks/event HTTP/1.1\r\nContent-Length: 2\r\n";
  std::string buffer;
  EXPECT_EQ(statusOf(Parser::take(buffer, head, false, false)), 0);
  EXPECT_EQ(statusOf(Parser::take(buffer, "", false, true)), 400);

  buffer.clear();
  EXPECT_EQ(statusOf(Parser::take(buffer, head + "\r\n{", false, false)), 0);
  EXPECT_EQ(statusOf(Parser::take(buffer, "", false, true)), 400);
}

// Header names differing only in case are one header, beyond ASCII too,
// and so are the composed and decomposed spellings of one name.
TEST(AgentHookRequestParserTest, HeaderNamesAreComparedWithoutCase) {
  struct Case {
    const char* headers;
    int status;
  };
  const Case cases[] = {
      {"X-\xC3\x84rger: 1\r\nx-\xC3\xA4rger: 2\r\n", 400},   // Ä and ä
      {"x-\xC3\xA4: 1\r\nx-a\xCC\x88: 2\r\n", 400},          // ä composed and decomposed
      {"x-\xC3\xA4: 1\r\nx-a: 2\r\n", 1},                    // different names
      {"::x-agent:a:b\r\n", 1},                              // leading colons pass over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    std::string buffer;
    const std::string request =
        std::string("POST /agent-hooks/event HTTP/1.1\r\nContent-Length: 2\r\n") + c.headers + "\r\n{}";
    const auto step = Parser::take(buffer, request, false, false);
    EXPECT_EQ(statusOf(step), c.status);
  }
  std::string buffer;
  const auto step =
      Parser::take(buffer, "POST /agent-hooks/event HTTP/1.1\r\nContent-Length: 2\r\n::X-Agent:a:b \r\n\r\n{}", false,
                   false);
  ASSERT_TRUE(std::holds_alternative<Parser::Request>(step));
  EXPECT_EQ(std::get<Parser::Request>(step).headers.at("x-agent"), "a:b");
}

TEST(AgentHookRequestParserTest, TheBearerTokenMustMatchExactly) {
  const std::string token(40, 'k');
  struct Case {
    std::string presented;
    bool matches;
  };
  const Case cases[] = {
      {"Bearer " + token, true},
      {"bearer " + token, false},
      {"Bearer " + token.substr(1), false},
      {"Bearer " + token + "k", false},
      {"Bearer " + token.substr(1) + "j", false},
      {"Basic  " + token, false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Parser::bearerMatches(c.presented, token), c.matches) << c.presented;
  // Without a token nothing is let in, not even an empty bearer.
  EXPECT_FALSE(Parser::bearerMatches("Bearer ", ""));
}

}  // namespace
}  // namespace kw
