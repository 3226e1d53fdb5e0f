// The sender against a receiver on loopback: what goes out, what never goes
// out, and what each answer becomes.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/session/BackendWebhookTask.h"
#include "features/webhooks/NativeWebhookSender.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/features/webhooks/WebhookTestReceiver.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using testing::WebhookTestReceiver;
using Answer = WebhookTestReceiver::Answer;

constexpr const char* kBody = "{\"event\":\"activity_card\",\"text\":\"caf\xC3\xA9 \\n\",  \"n\":1}\n";

JSONValue failed(const char* code, std::optional<int> status = std::nullopt) {
  return NativeWebhookSender::failure(code, status);
}
JSONValue sent(const char* outcome, JSONValue runId = JSONValue(), int status = 200) {
  return JSONValue::object({{"status", "sent"}, {"statusCode", status}, {"outcome", outcome}, {"runId", runId}});
}
const JSONValue unknown = JSONValue::object({{"status", "unknown"}});

// The independent check of a signature: OpenSSL's one-shot HMAC.
std::string hmacHex(const std::string& key, const std::string& message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac.data(), &length);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", mac[i]);
    hex += pair;
  }
  return hex;
}

class NativeWebhookSenderTest : public ::testing::Test {
 protected:
  std::int64_t nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch()).count();
  }
  // A started task of connection "conn-1" whose deadline is `deadlineIn`
  // away (none: null).
  BackendWebhookTask task(std::optional<std::chrono::milliseconds> deadlineIn = std::chrono::seconds(200),
                          std::string eventId = "evt-1", std::string body = kBody) const {
    return BackendWebhookTask(JSONValue::object(
        {{"generation", "gen_1"},
         {"taskId", "task-1"},
         {"connectionId", "conn-1"},
         {"eventId", eventId},
         {"kind", "activity_card"},
         {"body", body},
         {"timeoutMs", 25000},
         {"status", "running"},
         {"revision", 1},
         {"attempts", 1},
         {"createdAt", 1000},
         {"nextAt", 1000},
         {"attemptId", "A1"},
         {"deadline", deadlineIn ? JSONValue(nowMs() + deadlineIn->count()) : JSONValue()},
         {"result", nullptr}}));
  }
  NativeWebhookCredential credential(std::string preset = "generic", std::string token = "tok-123",
                                     std::string secret = "", std::string path = "/hook") const {
    return NativeWebhookCredential{"conn-1", receiver.url(path), preset, "agent", token, secret};
  }
  JSONValue send(BackendWebhookTask sending, NativeWebhookCredential with) {
    auto handle = spawn(executor, NativeWebhookSender::send(std::move(sending), std::move(with), HttpConfiguration{}));
    EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    return handle.get();
  }

  ManualExecutor executor;
  WebhookTestReceiver receiver;
};

// Every answer of the receiver, and the result it becomes; each request is
// made exactly once, and a redirect is not followed.
TEST_F(NativeWebhookSenderTest, MapsTheReceiversAnswer) {
  const std::string padding(65'536 - std::string("{\"status\":\"delivered\"}").size(), ' ');
  const std::string largest = "{\"status\":\"delivered\"}" + padding;
  const std::string runId200(200, 'r');
  const std::string runId201(201, 'r');
  auto json = [](std::string body, int status = 200) {
    return Answer{status, {}, std::move(body), "application/json"};
  };
  auto retryAfter = [](std::string value) { return Answer{429, {{"Retry-After", std::move(value)}}, "", ""}; };
  struct Case {
    const char* name;
    Answer answer;
    JSONValue result;
  } cases[] = {
      {"empty body", Answer{}, sent("accepted")},
      {"blank body", Answer{200, {}, " \r\n\t ", "text/plain"}, sent("accepted")},
      {"OK as text", Answer{200, {}, "OK", "text/plain"}, sent("accepted")},
      {"OK claiming JSON", json("OK"), failed("invalid_response", 200)},
      {"broken object as text", Answer{200, {}, "{\"ok\":", "text/plain"}, failed("invalid_response", 200)},
      {"an array", json("[1,2]"), failed("invalid_response", 200)},
      {"a string", json("\"fine\""), failed("invalid_response", 200)},
      {"not UTF-8", Answer{200, {}, "\xFF\xFE", "text/plain"}, failed("invalid_response", 200)},
      {"65,536 bytes", json(largest), sent("delivered")},
      {"65,537 bytes", json(largest + " "), failed("invalid_response", 200)},
      {"eventId echoed", json("{\"eventId\":\"evt-1\"}", 202), sent("accepted", JSONValue(), 202)},
      {"eventId of another event", json("{\"eventId\":\"evt-2\"}"), failed("invalid_response", 200)},
      {"eventId not a string", json("{\"eventId\":7}"), failed("invalid_response", 200)},
      {"eventId empty", json("{\"eventId\":\"\"}"), sent("accepted")},
      {"ok false", json("{\"ok\":false}"), failed("receiver_error", 200)},
      {"ok 0 is not false", json("{\"ok\":0}"), sent("accepted")},
      {"error text", json("{\"error\":\"quota\"}"), failed("receiver_error", 200)},
      {"error empty", json("{\"error\":\"\"}"), sent("accepted")},
      {"error null", json("{\"error\":null}"), sent("accepted")},
      {"error object", json("{\"error\":{}}"), failed("receiver_error", 200)},
      {"status rejected", json("{\"status\":\"rejected\"}"), failed("receiver_error", 200)},
      {"status ignored", json("{\"status\":\"ignored\"}"), failed("receiver_error", 200)},
      {"status delivered", json("{\"status\":\"delivered\"}"), sent("delivered")},
      {"status processed", json("{\"status\":\"processed\"}"), sent("processed")},
      {"status queued", json("{\"status\":\"queued\"}"), sent("accepted")},
      {"completion delivered", json("{\"status\":\"accepted\",\"completion\":{\"status\":\"ok\",\"delivered\":true}}"),
       sent("delivered")},
      {"completion ok alone", json("{\"status\":\"delivered\",\"completion\":{\"status\":\"ok\"}}"),
       sent("processed")},
      {"completion attempted, not delivered",
       json("{\"completion\":{\"status\":\"ok\",\"deliveryAttempted\":true}}"), failed("delivery_error", 200)},
      {"completion delivered as 1", json("{\"completion\":{\"status\":\"ok\",\"deliveryAttempted\":true,"
                                         "\"delivered\":1}}"),
       failed("delivery_error", 200)},
      {"completion delivery error", json("{\"completion\":{\"status\":\"ok\",\"deliveryError\":\"offline\"}}"),
       failed("delivery_error", 200)},
      {"completion not ok", json("{\"completion\":{\"status\":\"failed\"}}"), failed("receiver_error", 200)},
      {"completion an array", json("{\"completion\":[]}"), failed("receiver_error", 200)},
      {"completion a string", json("{\"completion\":\"done\"}"), sent("accepted")},
      {"runId of 200", json("{\"runId\":\"" + runId200 + "\"}"), sent("accepted", JSONValue(runId200))},
      {"runId of 201", json("{\"runId\":\"" + runId201 + "\"}"), sent("accepted")},
      {"runId with a space", json("{\"runId\":\"run 1\"}"), sent("accepted")},
      {"runId with a line end", json("{\"runId\":\"run-1\\n\"}"), sent("accepted")},
      {"runId kept", json("{\"runId\":\"run:1.a_b-c\"}"), sent("accepted", JSONValue("run:1.a_b-c"))},
      {"moved permanently", Answer{301, {{"Location", "/elsewhere"}}, "moved", "text/plain"},
       failed("http_error", 301)},
      {"found", Answer{302, {{"Location", "/elsewhere"}}, "", ""}, failed("http_error", 302)},
      {"server error, body unread", json("{\"status\":\"delivered\"}", 500), failed("http_error", 500)},
      {"retry after 120", retryAfter("120"),
       JSONValue::object({{"status", "failed"}, {"code", "http_error"}, {"statusCode", 429}, {"retryAfterMs", 120000}})},
      {"retry after 0.2", retryAfter("0.2"),
       JSONValue::object({{"status", "failed"}, {"code", "http_error"}, {"statusCode", 429}, {"retryAfterMs", 1000}})},
      {"retry after 999999", retryAfter("999999"),
       JSONValue::object(
           {{"status", "failed"}, {"code", "http_error"}, {"statusCode", 429}, {"retryAfterMs", 86400000}})},
      {"retry after a past date", retryAfter("Wed, 21 Oct 2015 07:28:00 GMT"),
       JSONValue::object({{"status", "failed"}, {"code", "http_error"}, {"statusCode", 429}, {"retryAfterMs", 1000}})},
      {"retry after a word", retryAfter("later"), failed("http_error", 429)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.clear();
    receiver.answer("/hook", c.answer);
    EXPECT_EQ(writeJSON(send(task(), credential())), writeJSON(c.result));
    EXPECT_EQ(receiver.received().size(), 1u);
  }
}

// An HTTP date in the future is the time until it; the clock is the
// executor's, so the date is read against virtual time.
TEST_F(NativeWebhookSenderTest, ReadsARetryAfterDateAgainstTheClock) {
  // The virtual clock starts at 2023-11-14T22:13:20Z.
  const Clock::WallTime now = executor.clock().wallNow();
  EXPECT_EQ(NativeWebhookSender::retryAfterMilliseconds("Tue, 14 Nov 2023 22:15:20 GMT", now), 120000);
  EXPECT_EQ(NativeWebhookSender::retryAfterMilliseconds("Tue, 14 Nov 2023 22:15:20 GMT trailing", now), std::nullopt);
  EXPECT_EQ(NativeWebhookSender::retryAfterMilliseconds("Tue, 14 Nov 2023 22:13:22 GMT", now), 2000);
  EXPECT_EQ(NativeWebhookSender::retryAfterMilliseconds("1.0005", now), 1001);
  EXPECT_EQ(NativeWebhookSender::retryAfterMilliseconds("inf", now), std::nullopt);
  EXPECT_EQ(NativeWebhookSender::retryAfterMilliseconds("1e300", now), 86400000);
}

// What goes out for each preset: the body byte for byte, the fixed headers,
// and either the bearer token or the signature, never both.
TEST_F(NativeWebhookSenderTest, SendsTheBodyWithThePresetsHeaders) {
  struct Case {
    const char* name;
    NativeWebhookCredential credential;
    std::optional<std::string> authorization;
    bool signature;
  } cases[] = {
      {"generic with a token", credential("generic", "tok-123"), "Bearer tok-123", false},
      {"generic without a token", credential("generic", ""), std::nullopt, false},
      {"openclaw", credential("openclaw", "tok-456", "", "/hooks/agent"), "Bearer tok-456", false},
      {"hermes", credential("hermes", "tok-ignored", "shh-secret"), std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.clear();
    EXPECT_EQ(send(task(), c.credential), sent("accepted"));
    const auto seen = receiver.received();
    ASSERT_EQ(seen.size(), 1u);
    const WebhookTestReceiver::Received& request = seen[0];
    EXPECT_EQ(request.body, kBody);
    ASSERT_TRUE(request.header("Content-Type"));
    EXPECT_EQ(*request.header("Content-Type"), "application/json");
    ASSERT_TRUE(request.header("User-Agent"));
    EXPECT_EQ(*request.header("User-Agent"), "pet-brannock-agent-observation-webhook");
    ASSERT_TRUE(request.header("Idempotency-Key") && request.header("X-Request-Id"));
    EXPECT_EQ(*request.header("Idempotency-Key"), "evt-1");
    EXPECT_EQ(*request.header("X-Request-Id"), "evt-1");
    EXPECT_FALSE(request.header("Cookie"));
    if (c.authorization) {
      ASSERT_TRUE(request.header("Authorization"));
      EXPECT_EQ(*request.header("Authorization"), *c.authorization);
    } else {
      EXPECT_FALSE(request.header("Authorization"));
    }
    if (c.signature) {
      const std::string* timestamp = request.header("X-Webhook-Timestamp");
      const std::string* signature = request.header("X-Webhook-Signature-V2");
      ASSERT_TRUE(timestamp && signature);
      // Whole seconds of the executor's clock.
      EXPECT_EQ(*timestamp, std::to_string(nowMs() / 1000));
      EXPECT_EQ(*signature, hmacHex("shh-secret", *timestamp + "." + kBody));
    } else {
      EXPECT_FALSE(request.header("X-Webhook-Timestamp"));
      EXPECT_FALSE(request.header("X-Webhook-Signature-V2"));
    }
  }
}

// A task the credential does not cover is refused before anything goes out.
TEST_F(NativeWebhookSenderTest, RefusesWithoutSending) {
  NativeWebhookCredential foreign = credential();
  foreign.connectionId = "conn-2";
  NativeWebhookCredential invalid = credential();
  invalid.connectionId = "conn 1";
  NativeWebhookCredential noAddress = credential();
  noAddress.url = "";
  struct Case {
    const char* name;
    BackendWebhookTask task;
    NativeWebhookCredential credential;
  } cases[] = {
      {"credential fails its check", task(), invalid},
      {"task of another connection", task(), foreign},
      {"no address", task(), noAddress},
      {"openclaw without a token", task(), credential("openclaw", "", "", "/hooks/agent")},
      {"hermes without a secret", task(), credential("hermes", "tok", "")},
      {"line feed in the event id", task(std::chrono::seconds(200), "evt\nX-Injected: 1"), credential()},
      {"carriage return in the event id", task(std::chrono::seconds(200), "evt\r1"), credential()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.task, c.credential), failed("permission_denied"));
  }
  EXPECT_TRUE(receiver.received().empty());
}

// Without time left, or cancelled before the request, nothing goes out and
// the outcome is unknown; a refused connection and a receiver that stays
// silent past the budget are unknown too.
TEST_F(NativeWebhookSenderTest, EndsUnknownWithinItsBudget) {
  EXPECT_EQ(send(task(std::nullopt), credential()), unknown);
  EXPECT_EQ(send(task(std::chrono::milliseconds(0)), credential()), unknown);
  EXPECT_EQ(send(task(std::chrono::seconds(-5)), credential()), unknown);
  {
    auto handle = spawn(executor, NativeWebhookSender::send(task(), credential(), HttpConfiguration{}));
    handle.cancel();
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.get(), unknown);
  }
  EXPECT_TRUE(receiver.received().empty());

  NativeWebhookCredential refused = credential();
  {
    WebhookTestReceiver gone;
    refused.url = gone.url("/hook");
  }
  EXPECT_EQ(send(task(std::chrono::seconds(1)), refused), unknown);

  // The receiver holds its answer far longer than the one second left: the
  // call comes back unknown while the answer is still held.
  receiver.answer("/silent", Answer{200, {}, "", "", std::chrono::seconds(60)});
  EXPECT_EQ(send(task(std::chrono::seconds(1)), credential("generic", "tok", "", "/silent")), unknown);
  EXPECT_EQ(receiver.received().size(), 1u);
  EXPECT_TRUE(receiver.holding());
}

// The receiver's log for a signed and a bearer delivery; the signature is
// the one the openssl program computes over the timestamp, "." and the body.
TEST_F(NativeWebhookSenderTest, OpensslReproducesTheSignature) {
  EXPECT_EQ(send(task(), credential("hermes", "", "receiver-shared-secret")), sent("accepted"));
  EXPECT_EQ(send(task(), credential("generic", "tok-generic", "")), sent("accepted"));
  const auto seen = receiver.received();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    std::printf("receiver got POST %s\n", request.path.c_str());
    for (const auto& [field, value] : request.headers) std::printf("  %s: %s\n", field.c_str(), value.c_str());
  }

  const WebhookTestReceiver::Received& hermes = seen[0];
  ASSERT_TRUE(hermes.header("X-Webhook-Timestamp") && hermes.header("X-Webhook-Signature-V2"));
  EXPECT_FALSE(hermes.header("Authorization"));
  testing::TemporaryFolder folder;
  const auto message = folder / "message";
  testing::writeFile(message, *hermes.header("X-Webhook-Timestamp") + "." + hermes.body);
  const std::string command = "openssl dgst -sha256 -hmac receiver-shared-secret '" + message.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe)) output += chunk.data();
  ASSERT_EQ(::pclose(pipe), 0);
  // "HMAC-SHA2-256(file)= <hex>"
  const std::string digest = output.substr(output.rfind(' ') + 1, 64);
  std::printf("openssl: %s", output.c_str());
  EXPECT_EQ(*hermes.header("X-Webhook-Signature-V2"), digest);

  const WebhookTestReceiver::Received& generic = seen[1];
  ASSERT_TRUE(generic.header("Authorization"));
  EXPECT_EQ(*generic.header("Authorization"), "Bearer tok-generic");
  EXPECT_FALSE(generic.header("X-Webhook-Signature-V2"));
}

}  // namespace
}  // namespace kw
