#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/backend/failure/BackendFailureTesting.h"

#include "backend/failure/BackendFailure.h"
#include "backend/records/BackendDeviceReadTask.h"
#include "backend/records/NativeWebhookCredential.h"
#include "backend/records/PaidActivityRequest.h"
#include "backend/records/PendingActivityOperation.h"
#include "backend/records/PendingBackendCheck.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"

namespace kw {
namespace {

using testing::failureCodeOf;

const BackendBinding binding{"https://backend.example/base", "srv", "acct", "dev", "gen1"};

// A journaled job's day passes the domain routes' day rule, through fields().
TEST(PaidActivityRequestTest, LogicalDaysFollowTheDayRule) {
  const std::pair<std::string, bool> cases[] = {
      {"2024-02-29", true},    {"2023-02-29", false},     {"2024-2-29", false},  {"2024-02-29 ", false},
      {"2024-02-29\n", false}, {"２０２４-02-29", false}, {"2024-04-31", false}, {"2024-13-01", false},
      {"2024-00-10", false},   {"1999-12-31", true},      {"", false},
  };
  for (const auto& [day, valid] : cases) {
    const PaidActivityRequest recap{PaidActivityRequest::Recap{std::nullopt, day}};
    EXPECT_EQ(failureCodeOf([&] { recap.fields(); }), valid ? "ok" : "invalid_activity_query") << day;
  }
}

TEST(PaidActivityRequestTest, FieldsFollowTheRulesOfEachJob) {
  using Recap = PaidActivityRequest::Recap;
  using Retry = PaidActivityRequest::RetryBatch;
  using Reprocess = PaidActivityRequest::ReprocessDay;
  struct Case {
    const char* name;
    PaidActivityRequest request;
    std::string expected;  // the fields' JSON, or the failure code
  };
  const Case cases[] = {
      {"recap of today by default", {Recap{}}, R"({"range":"today"})"},
      {"recap of the previous week", {Recap{"previousWeek", std::nullopt}}, R"({"range":"previousWeek"})"},
      {"recap of a day", {Recap{std::nullopt, "2024-02-29"}}, R"({"logicalDay":"2024-02-29"})"},
      {"recap with range and day", {Recap{"today", "2024-02-29"}}, "invalid_activity_request"},
      {"recap of a day that does not exist", {Recap{std::nullopt, "2023-02-29"}}, "invalid_activity_query"},
      {"recap of a month", {Recap{"month", std::nullopt}}, "invalid_activity_request"},
      {"retry", {Retry{"batch_01"}}, R"({"action":"retry-batch","batchId":"batch_01"})"},
      {"retry without id", {Retry{""}}, "invalid_activity_request"},
      {"reprocess",
       {Reprocess{"yesterday", std::nullopt, true, 100, "phone-1"}},
       R"({"action":"reprocess-day","includeAnalyzed":true,"limit":100,"range":"yesterday","sourceDeviceId":"phone-1"})"},
      {"reprocess limit 1",
       {Reprocess{std::nullopt, std::nullopt, false, 1, std::nullopt}},
       R"({"action":"reprocess-day","includeAnalyzed":false,"limit":1,"range":"today"})"},
      {"reprocess limit 0",
       {Reprocess{std::nullopt, std::nullopt, false, 0, std::nullopt}},
       "invalid_activity_request"},
      {"reprocess limit 101",
       {Reprocess{std::nullopt, std::nullopt, false, 101, std::nullopt}},
       "invalid_activity_request"},
      {"reprocess of a week", {Reprocess{"week", std::nullopt, false, 5, std::nullopt}}, "invalid_activity_request"},
      {"reprocess with range and day",
       {Reprocess{"today", "2024-02-29", false, 5, std::nullopt}},
       "invalid_activity_request"},
      {"empty source device", {Reprocess{std::nullopt, std::nullopt, false, 5, ""}}, "invalid_activity_request"},
      {"source device of 128", {Reprocess{std::nullopt, std::nullopt, false, 5, std::string(128, 'd')}}, "ok"},
      {"source device of 129",
       {Reprocess{std::nullopt, std::nullopt, false, 5, std::string(129, 'd')}},
       "invalid_activity_request"},
      {"source device with a dot",
       {Reprocess{std::nullopt, std::nullopt, false, 5, "a.b"}},
       "invalid_activity_request"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = writeJSON(c.request.fields());
    } catch (const BackendFailure& e) {
      got = e.code();
    }
    if (c.expected == "ok") {
      EXPECT_EQ(got.front(), '{') << c.name;
    } else {
      EXPECT_EQ(got, c.expected) << c.name;
    }
  }
}

TEST(PaidActivityRequestTest, JournalFormNamesExactlyOneJob) {
  PaidActivityRequest reprocess{PaidActivityRequest::ReprocessDay{std::nullopt, "2024-01-02", true, 3, std::nullopt}};
  EXPECT_EQ(writeJSON(reprocess.json()),
            R"({"reprocessDay":{"includeAnalyzed":true,"limit":3,"logicalDay":"2024-01-02"}})");
  EXPECT_EQ(PaidActivityRequest::fromJSON(reprocess.json()), reprocess);
  EXPECT_EQ(PaidActivityRequest::fromJSON(parseJSON(R"({"recap":{},"note":1})")),
            (PaidActivityRequest{PaidActivityRequest::Recap{}}));
  EXPECT_THROW(PaidActivityRequest::fromJSON(parseJSON(R"({"recap":{},"retryBatch":{"id":"b"}})")), JSONRecordError);
  EXPECT_THROW(PaidActivityRequest::fromJSON(parseJSON(R"({})")), JSONRecordError);
  EXPECT_THROW(PaidActivityRequest::fromJSON(parseJSON(R"({"retryBatch":{}})")), JSONRecordError);
  // Reading applies no rule.
  EXPECT_EQ(PaidActivityRequest::fromJSON(parseJSON(R"({"retryBatch":{"id":""}})")),
            (PaidActivityRequest{PaidActivityRequest::RetryBatch{""}}));
}

TEST(PendingActivityOperationTest, IdThenRequest) {
  PaidActivityRequest ok{PaidActivityRequest::Recap{}};
  PaidActivityRequest bad{PaidActivityRequest::Recap{"month", std::nullopt}};
  EXPECT_EQ(failureCodeOf([&] { PendingActivityOperation::make(binding, "", ok); }), "invalid_activity_operation");
  EXPECT_EQ(failureCodeOf([&] { PendingActivityOperation::make(binding, std::string(129, 'o'), ok); }),
            "invalid_activity_operation");
  EXPECT_EQ(failureCodeOf([&] { PendingActivityOperation::make(binding, "a b", bad); }), "invalid_activity_operation");
  EXPECT_EQ(failureCodeOf([&] { PendingActivityOperation::make(binding, "op", bad); }), "invalid_activity_request");
  auto operation = PendingActivityOperation::make(binding, "op", ok);
  EXPECT_EQ(PendingActivityOperation::fromJSON(operation.json()), operation);
}

TEST(PendingBackendCheckTest, RevisionRangeAndJSON) {
  EXPECT_EQ(failureCodeOf([&] { PendingBackendCheck::make(binding, "c", 9007199254740991); }), "ok");
  EXPECT_EQ(failureCodeOf([&] { PendingBackendCheck::make(binding, "c", 9007199254740992); }),
            "invalid_onboarding_check");
  EXPECT_EQ(failureCodeOf([&] { PendingBackendCheck::make(binding, "c", -1); }), "invalid_onboarding_check");
  EXPECT_EQ(failureCodeOf([&] { PendingBackendCheck::make(binding, "", 1); }), "invalid_onboarding_check");
  auto check = PendingBackendCheck::make(binding, "c", 42);
  EXPECT_EQ(PendingBackendCheck::fromJSON(check.json()), check);
  EXPECT_THROW(PendingBackendCheck::fromJSON(parseJSON(
                   R"({"binding":{"endpoint":"e","serverID":"s","accountID":"a","deviceID":"d","generation":"g"},)"
                   R"("operationId":"c","expectedRevision":2.5})")),
               JSONRecordError);
}

TEST(WebAddressTest, ValidURL) {
  const std::pair<std::string, bool> cases[] = {
      {"HTTPS://Example.com/path?q=1#f", true},
      {"http://192.168.1.4:8080/", true},
      {"ftp://example.com/", false},
      {"https:///path", false},
      {"https://user@example.com/", false},
      {"https://user:pw@example.com/", false},
      {"not a url", false},
      {"https://example.com/" + std::string(4096 - 20, 'p'), true},
      {"https://example.com/" + std::string(4096 - 19, 'p'), false},
  };
  for (const auto& [url, valid] : cases) EXPECT_EQ(BackendDeviceReadTask::validURL(url), valid) << url.substr(0, 40);
}

TEST(NativeWebhookCredentialTest, Rules) {
  auto credential = [](std::string url, std::string preset, std::string target) {
    return NativeWebhookCredential{"conn-1", std::move(url), std::move(preset), std::move(target), "", ""};
  };
  struct Case {
    const char* name;
    NativeWebhookCredential credential;
    std::string expected;
  };
  auto withBearer = [&](std::string bearer) {
    auto c = credential("", "generic", "agent");
    c.bearerToken = std::move(bearer);
    return c;
  };
  auto withSecret = [&](std::string secret) {
    auto c = credential("", "generic", "agent");
    c.signingSecret = std::move(secret);
    return c;
  };
  auto withId = [&](std::string id) {
    auto c = credential("", "generic", "agent");
    c.connectionId = std::move(id);
    return c;
  };
  const Case cases[] = {
      {"no address yet, no secrets", credential("", "generic", "agent"), "ok"},
      {"bearer of 16384 bytes", withBearer(std::string(16384, 'b')), "ok"},
      {"bearer of 16385 bytes", withBearer(std::string(16385, 'b')), "invalid_webhook_connection"},
      {"secret with a line feed", withSecret("a\nb"), "invalid_webhook_connection"},
      {"openclaw wake at /wake", credential("https://h.example/hooks/wake", "openclaw", "wake"), "ok"},
      {"openclaw agent at /wake", credential("https://h.example/hooks/wake", "openclaw", "agent"),
       "invalid_webhook_connection"},
      {"generic at /wake", credential("https://h.example/hooks/wake", "generic", "agent"), "ok"},
      {"with a fragment", credential("https://h.example/in#x", "generic", "agent"), "invalid_webhook_connection"},
      {"ftp", credential("ftp://h.example/in", "generic", "agent"), "invalid_webhook_connection"},
      {"with a user name", credential("https://u@h.example/in", "generic", "agent"), "invalid_webhook_connection"},
      {"id of 129", withId(std::string(129, 'i')), "invalid_webhook_connection"},
      {"id with a space", withId("a b"), "invalid_webhook_connection"},
      {"unknown preset", credential("", "slack", "agent"), "invalid_webhook_connection"},
      // Plain http carries the secrets readable: only to this machine.
      {"http to a named host", credential("http://hooks.example/in", "generic", "agent"), "invalid_webhook_connection"},
      {"http to a private address", credential("http://10.0.0.5:8080/in", "generic", "agent"),
       "invalid_webhook_connection"},
      {"http to 128.0.0.1", credential("http://128.0.0.1/in", "generic", "agent"), "invalid_webhook_connection"},
      {"http to a name under 127", credential("http://127.0.0.1.example.com/in", "generic", "agent"),
       "invalid_webhook_connection"},
      {"http to a name under localhost", credential("http://localhost.example/in", "generic", "agent"),
       "invalid_webhook_connection"},
      {"http to an IPv6 address", credential("http://[2001:db8::1]/in", "generic", "agent"),
       "invalid_webhook_connection"},
      {"http to 127.0.0.1", credential("http://127.0.0.1:8080/in", "generic", "agent"), "ok"},
      {"http to 127.5.6.7", credential("http://127.5.6.7/hooks/wake", "openclaw", "wake"), "ok"},
      {"http to [::1]", credential("http://[::1]:9000/in", "generic", "agent"), "ok"},
      {"http to localhost", credential("http://localhost:9000/in", "hermes", "agent"), "ok"},
      {"http to LocalHost", credential("http://LocalHost/in", "generic", "agent"), "ok"},
      {"https to a named host", credential("https://hooks.example/in", "generic", "agent"), "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(failureCodeOf([&] { c.credential.validate(); }), c.expected) << c.name;

  auto stored = credential("https://h.example/in", "hermes", "wake");
  stored.bearerToken = "very-secret";
  EXPECT_EQ(NativeWebhookCredential::fromJSON(stored.json()), stored);
  std::ostringstream text;
  text << stored;
  EXPECT_EQ(text.str(), "NativeWebhookCredential(redacted)");
}

}  // namespace
}  // namespace kw
