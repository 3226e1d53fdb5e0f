#include <gtest/gtest.h>

#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "tests/backend/transport/BackendClientFixture.h"

namespace kw {
namespace {

using fake::FakeAnswer;
using testing::BackendClientTest;
using testing::runToEnd;

// The query items of a raw query text, decoded.
std::vector<std::pair<std::string, std::string>> decodeQuery(const std::string& query) {
  auto decode = [](std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> items;
  std::string_view rest = query;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    std::size_t equals = item.find('=');
    items.emplace_back(decode(item.substr(0, equals)), decode(item.substr(equals + 1)));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return items;
}

class BackendClientRequests : public BackendClientTest {};

TEST_F(BackendClientRequests, ReadsCarryTheGenerationFirstAndTheCallersItemsUnchanged) {
  backend.setDefault("v1/activity/review", FakeAnswer::domain(JSONValue::object({})));
  const BackendClient::QueryItems query = {
      {"day", "2025-03-07"}, {"period", "week"}, {"note", "a+b c"}, {"名前", "値 ü"}, {"generation", "theirs"}};
  runToEnd(executor, client()->application("v1/activity/review", query, std::nullopt));

  fake::FakeRequest seen = backend.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/v1/activity/review");
  EXPECT_EQ(seen.query.find('+'), std::string::npos);  // "+" travels as %2B, never as a space
  auto items = decodeQuery(seen.query);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0], std::make_pair(std::string("generation"), backend.account().generation));
  for (std::size_t i = 0; i < query.size(); ++i) EXPECT_EQ(items[i + 1], query[i]);

  EXPECT_EQ(*seen.header("Authorization"), "Bearer " + token());
  EXPECT_EQ(*seen.header("x-kelwick-data-protocol"), "1");
  EXPECT_EQ(*seen.header("x-kelwick-accept"), "aside-intent,moods-v2,proactive-agent-wait,proactive-capability-offer");
  EXPECT_EQ(*seen.header("Accept"), "application/json");
  EXPECT_EQ(*seen.header("Accept-Language"), "en-US");
  EXPECT_FALSE(seen.header("Content-Type"));
  EXPECT_FALSE(seen.header("If-None-Match"));
  expectNoViolations();
}

TEST_F(BackendClientRequests, WritesSendCompactJSONAndNoQuery) {
  backend.setDefault("v1/settings", FakeAnswer::domain(JSONValue::object({{"saved", true}})));
  JSONValue body = JSONValue::object({{"theme", "dark"}, {"volume", 0.5}, {"tags", JSONValue::array({"a+b", "é"})}});
  JSONValue answer = runToEnd(executor, client()->application("v1/settings", {{"ignored", "x"}}, body));
  EXPECT_EQ(answer.flag("saved", false), true);

  fake::FakeRequest seen = backend.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.query, "");
  EXPECT_EQ(seen.body, writeJSON(body));
  EXPECT_EQ(seen.body.find(' '), std::string::npos);
  EXPECT_EQ(*seen.header("Content-Type"), "application/json");
  expectNoViolations();
}

TEST_F(BackendClientRequests, EachRequestHasItsOwnUpperCaseRequestId) {
  backend.setDefault("v1/settings", FakeAnswer::domain(JSONValue::object({})));
  auto shared = client();
  runToEnd(executor, shared->application("v1/settings", {}, std::nullopt));
  runToEnd(executor, shared->application("v1/settings", {}, std::nullopt));
  auto seen = backend.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(*seen[0].header("X-Request-Id"), *seen[1].header("X-Request-Id"));
  expectNoViolations();  // the fake checks the upper-case UUID form
}

TEST(BackendClientBasePath, RoutesAreAppendedBelowTheEndpointsPath) {
  fake::FakeScenario scenario;
  scenario.basePath = "/api/";
  fake::FakeBackend backend(scenario);
  backend.setDefault("v1/settings", FakeAnswer::domain(JSONValue::object({})));
  ManualExecutor executor;
  const auto account = backend.account();
  for (std::string endpoint : {backend.origin() + "/api", backend.origin() + "/api/"}) {
    BackendBinding binding =
        BackendBinding::make(endpoint, account.serverId, account.accountId, account.deviceId, account.generation);
    auto client = BackendClient::make(binding, account.tokens.front(), nullptr, {}, "en", nullptr);
    runToEnd(executor, client->application("v1/settings", {}, std::nullopt));
  }
  for (const auto& seen : backend.requests()) {
    EXPECT_EQ(seen.path, "/api/v1/settings");
    EXPECT_TRUE(seen.violations.empty());
  }
}

class BackendReadCacheThroughTheBackend : public BackendClientTest {
 protected:
  FakeAnswer tagged(const std::string& etag, const std::string& marker) {
    FakeAnswer answer = FakeAnswer::domain(JSONValue::object({{"marker", marker}}));
    answer.etag = etag;
    return answer;
  }
  JSONValue read(const std::shared_ptr<BackendClient>& c, const std::string& day) {
    return runToEnd(executor, c->application("v1/activity/review", {{"day", day}}, std::nullopt));
  }
};

TEST_F(BackendReadCacheThroughTheBackend, NotModifiedGivesTheCachedBytesWithoutMovingTheEntry) {
  auto c = client();
  backend.script("v1/activity/review", tagged("\"a1\"", "first"));
  backend.script("v1/activity/review", tagged("\"b1\"", "other"));
  JSONValue first = read(c, "a");
  read(c, "b");
  const std::vector<std::string> before = c->readCache()->order();
  ASSERT_EQ(before.size(), 2u);

  backend.script("v1/activity/review", tagged("\"a1\"", "changed"));  // the fake answers 304 to the matching tag
  JSONValue again = read(c, "a");
  EXPECT_EQ(writeJSON(again), writeJSON(first));
  EXPECT_EQ(c->readCache()->order(), before);

  auto seen = backend.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].header("If-None-Match"));
  EXPECT_EQ(*seen[2].header("If-None-Match"), "\"a1\"");
  EXPECT_EQ(seen[2].status, 304);

  // A write never uses the cache.
  backend.script("v1/activity/review", FakeAnswer::domain(JSONValue::object({})));
  runToEnd(executor, c->application("v1/activity/review", {}, JSONValue::object({})));
  EXPECT_FALSE(backend.requests().back().header("If-None-Match"));
}

TEST_F(BackendReadCacheThroughTheBackend, AWeakTagEvictsTheEntry) {
  auto c = client();
  backend.script("v1/activity/review", tagged("\"a1\"", "first"));
  backend.script("v1/activity/review", tagged("W/\"a2\"", "weak"));
  backend.script("v1/activity/review", tagged("\"a3\"", "third"));
  read(c, "a");
  EXPECT_EQ(read(c, "a").text("marker", ""), "weak");
  EXPECT_TRUE(c->readCache()->order().empty());
  EXPECT_EQ(read(c, "a").text("marker", ""), "third");
  EXPECT_FALSE(backend.requests()[2].header("If-None-Match"));
}

TEST_F(BackendReadCacheThroughTheBackend, SeventeenURLsEvictTheFirst) {
  auto c = client();
  for (int i = 0; i < 17; ++i) backend.script("v1/activity/review", tagged("\"t" + std::to_string(i) + "\"", "m"));
  for (int i = 0; i < 17; ++i) read(c, "d" + std::to_string(i));
  std::vector<std::string> order = c->readCache()->order();
  ASSERT_EQ(order.size(), 16u);
  // Keys are the full URLs, generation included.
  EXPECT_EQ(order.front(),
            backend.endpoint() + "v1/activity/review?generation=" + backend.account().generation + "&day=d1");
  EXPECT_EQ(order.back(),
            backend.endpoint() + "v1/activity/review?generation=" + backend.account().generation + "&day=d16");
}

}  // namespace
}  // namespace kw
