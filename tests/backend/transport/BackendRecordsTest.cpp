#include <functional>

#include <gtest/gtest.h>

#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendClient.h"
#include "backend/transport/PendingChat.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

std::optional<std::string> failureCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const BackendFailure& failure) {
    EXPECT_FALSE(failure.status());
    EXPECT_FALSE(failure.outcomeUnknown());
    return failure.code();
  }
  return std::nullopt;
}

TEST(BackendBinding, EndpointRule) {
  for (const char* good : {"https://api.example.com", "https://api.example.com/base/path", "http://localhost:8080/base",
                           "http://127.0.0.1:9/", "http://[::1]:7000"}) {
    EXPECT_NO_THROW(BackendBinding::validateEndpoint(good)) << good;
  }
  for (const char* bad :
       {"http://example.com", "http://10.0.0.1/", "https://user@example.com", "https://u:p@example.com",
        "https://example.com/?q=1", "https://example.com/?", "https://example.com/#top", "file:///tmp/backend",
        "ftp://example.com", "https://", "https:///example.com", "https:/example.com", "not a url", ""}) {
    EXPECT_EQ(failureCode([&] { BackendBinding::validateEndpoint(bad); }), "invalid_binding") << bad;
  }
}

TEST(BackendBinding, IdentifierRuleInFieldOrder) {
  EXPECT_NO_THROW(BackendBinding::make("https://h", std::string(128, 'a'), "a-1", "d_1", "g"));
  for (const std::string& bad :
       {std::string(129, 'a'), std::string(), std::string("a.b"), std::string("a b"), std::string("ä")}) {
    EXPECT_EQ(failureCode([&] { BackendBinding::make("https://h", "s", "a", "d", bad); }), "invalid_binding") << bad;
  }
  // Decoding takes whatever is stored; building a client catches it.
  BackendBinding damaged = BackendBinding::fromJSON(parseJSON(
      R"({"endpoint":"http://example.com","serverID":"s","accountID":"a","deviceID":"d","generation":"g.1"})"));
  EXPECT_EQ(damaged.generation, "g.1");
  EXPECT_EQ(failureCode([&] { BackendClient::make(damaged, "tok", nullptr, {}, "en", nullptr); }), "invalid_binding");
  damaged.endpoint = "https://example.com";
  EXPECT_EQ(failureCode([&] { BackendClient::make(damaged, "tok", nullptr, {}, "en", nullptr); }), "invalid_binding");
}

TEST(BackendClient, TokenRule) {
  EXPECT_NO_THROW(BackendClient::validateToken(std::string(4000, '~')));
  for (const char* bad : {"", "a b", "a\tb", "tok\n", "tökén"}) {
    EXPECT_EQ(failureCode([&] { BackendClient::validateToken(bad); }), "invalid_session") << bad;
  }
}

TEST(PendingChat, TextRuleAndJSONForm) {
  BackendBinding binding = BackendBinding::make("https://h", "s", "a", "d", "g");
  for (const char* blank : {"   ", "\t\t", "\u00A0\u00A0", "\u3000"}) {
    EXPECT_EQ(failureCode([&] { PendingChat::make(binding, "op_1", blank); }), "invalid_chat");
  }
  EXPECT_EQ(failureCode([&] { PendingChat::make(binding, "op.1", "hi"); }), "invalid_chat");
  const std::string longest = "  " + std::string(11998, 'x');
  EXPECT_EQ(PendingChat::make(binding, "op_1", longest).text, longest);  // kept with its spaces
  EXPECT_EQ(failureCode([&] { PendingChat::make(binding, "op_1", longest + " "); }), "invalid_chat");
  EXPECT_EQ(failureCode([&] { PendingChat::make(binding, "op_1", std::string(6000, 'x') + "\U0001F600"); }),
            std::nullopt);  // 6002 UTF-16 units

  PendingChat plain = PendingChat::make(binding, "op_1", "hello");
  JSONValue json = plain.json();
  EXPECT_FALSE(json.find("inputSource"));
  EXPECT_FALSE(json.find("suggestion"));
  EXPECT_EQ(PendingChat::fromJSON(parseJSON(writeJSON(json))), plain);

  PendingChat spoken = PendingChat::make(binding, "op_2", "hi", ChatSubmit::InputSource::voice,
                                         ChatSubmit::Suggestion{ChatSubmit::Suggestion::Move::tease});
  EXPECT_EQ(writeJSON(*spoken.json().find("suggestion")), R"({"move":"tease"})");
  EXPECT_EQ(spoken.json().text("inputSource", ""), "voice");
  EXPECT_EQ(PendingChat::fromJSON(parseJSON(writeJSON(spoken.json()))), spoken);
  EXPECT_NE(spoken, plain);
}

TEST(BackendFailure, EqualityAndDescription) {
  BackendFailure coded("http_error", 400);
  BackendFailure reasoned("http_error", 400, false, std::nullopt, std::nullopt, "already changed");
  EXPECT_NE(coded, reasoned);
  EXPECT_EQ(coded.errorDescription(), "http_error");
  EXPECT_EQ(reasoned.errorDescription(), "already changed");
  EXPECT_NE(BackendFailure("x", std::nullopt, false, std::nullopt, ChatRecovery::query), BackendFailure("x"));
}

}  // namespace
}  // namespace kw
