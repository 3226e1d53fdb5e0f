#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/session/DeliveryTesting.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;

const BackendCapabilityOffer musicOffer{"music", "capability_offer:music:2"};

std::vector<std::pair<std::string, std::string>> offerAnswers(fake::FakeBackend& backend) {
  std::vector<std::pair<std::string, std::string>> answers;
  backend.withDeliveries([&](fake::FakeDeliveryPlane& plane) { answers = plane.offerAnswers; });
  return answers;
}

TEST_F(DeliverySessionTest, AnOfferIsAnsweredOnlyWhereTheBackendTakesOffers) {
  const BackendCapabilityOffer unknown{"music", "capability_offer:music:3"};
  // Without the capability nothing is sent, whatever the offer.
  auto quiet = session({});
  EXPECT_EQ(outcome(quiet->answerCapabilityOffer(musicOffer, true)), "");
  EXPECT_EQ(outcome(quiet->answerCapabilityOffer(unknown, true)), "");
  EXPECT_TRUE(sent().empty());

  auto s = session({"capability-offers"});
  EXPECT_EQ(outcome(s->answerCapabilityOffer(unknown, true)), "invalid_capability_offer");
  EXPECT_TRUE(sent().empty());

  EXPECT_EQ(outcome(s->answerCapabilityOffer(musicOffer, true)), "");
  EXPECT_EQ(sent().back().path, "/v1/capability-offers/answer");
  // No generation goes out, and none is expected back.
  EXPECT_EQ(lastBody(), JSONValue::object({{"offerId", "capability_offer:music:2"}, {"answer", "accepted"}}));
  EXPECT_EQ(outcome(s->answerCapabilityOffer({"recording", "capability_offer:recording:1"}, false)), "");
  EXPECT_EQ(offerAnswers(backend),
            (std::vector<std::pair<std::string, std::string>>{{"capability_offer:music:2", "accepted"},
                                                              {"capability_offer:recording:1", "declined"}}));

  auto answer = calling([](const NativeBackendSession& on) { return on.answerCapabilityOffer(musicOffer, false); });
  expectOutcomes(
      *s, "v1/capability-offers/answer",
      {
          {FakeAnswer::withJSON(JSONValue::object({{"ok", false}})),
           {"ok false", answer, "invalid_capability_offer_receipt unknown"}},
          {FakeAnswer::withJSON(JSONValue::object({{"ok", "true"}})),
           {"ok as text", answer, "invalid_capability_offer_receipt unknown"}},
          {FakeAnswer::withJSON(JSONValue::object({{"ok", true}, {"offerId", "x"}})),
           {"a second member", answer, "invalid_domain_response unknown"}},
          {FakeAnswer::withJSON(JSONValue::object({})), {"no ok", answer, "invalid_domain_response unknown"}},
      });
  expectNoViolations();
}

JSONValue receipt(const char* status) { return JSONValue::object({{"operationId", "op-1"}, {"status", status}}); }

JSONValue completed(JSONValue result) {
  JSONValue value = receipt("completed");
  (*value.mutableObject())["result"] = std::move(result);
  return value;
}

JSONValue failed(JSONValue code, const char* status = "failed") {
  JSONValue value = receipt(status);
  (*value.mutableObject())["error"] = JSONValue::object({{"code", std::move(code)}});
  return value;
}

struct ReceiptCase {
  std::string name;
  JSONValue receipt;
  // How the receipt read (GET) and the request (POST) end.
  std::string read;
  std::string request;
};

TEST_F(DeliverySessionTest, CommentReceiptsAreCheckedByTheirStatus) {
  const std::string longest = "a" + std::string(127, 'b');
  const std::vector<ReceiptCase> cases = {
      {"queued", receipt("queued"), "", ""},
      {"running", receipt("running"), "", ""},
      {"queued with a result", withMember(receipt("queued"), "result", JSONValue::object({{"text", "Hi"}})),
       "invalid_domain_response", "invalid_domain_response unknown"},
      {"cancelled", receipt("cancelled"), "invalid_comment_receipt unknown", "invalid_comment_receipt unknown"},
      {"status a number", withMember(receipt("queued"), "status", 1), "invalid_comment_receipt unknown",
       "invalid_comment_receipt unknown"},
      {"another operation", withMember(receipt("queued"), "operationId", "op-2"), "invalid_comment_receipt unknown",
       "invalid_comment_receipt unknown"},
      {"completed", completed(JSONValue::object({{"text", "Busy day."}, {"presenceIntent", "warm"}})), "", ""},
      {"completed, mood playful", completed(JSONValue::object({{"text", "Hi"}, {"mood", "playful"}})), "", ""},
      {"completed, mood happy", completed(JSONValue::object({{"text", "Hi"}, {"mood", "happy"}})),
       "invalid_comment_receipt unknown", "invalid_comment_receipt unknown"},
      {"completed, intent null", completed(JSONValue::object({{"text", "Hi"}, {"presenceIntent", nullptr}})),
       "invalid_comment_receipt unknown", "invalid_comment_receipt unknown"},
      {"completed, empty text", completed(JSONValue::object({{"text", ""}})), "invalid_comment_receipt unknown",
       "invalid_comment_receipt unknown"},
      {"completed, text of 131073", completed(JSONValue::object({{"text", std::string(131073, 't')}})),
       "invalid_comment_receipt unknown", "invalid_comment_receipt unknown"},
      {"completed, result with a stray member", completed(JSONValue::object({{"text", "Hi"}, {"tone", "dry"}})),
       "invalid_domain_response", "invalid_domain_response unknown"},
      {"completed without a result", receipt("completed"), "invalid_domain_response",
       "invalid_domain_response unknown"},
      {"failed", failed("model_busy"), "", ""},
      {"unknown", failed("not_found", "unknown"), "", ""},
      {"failed, code of 128", failed(longest), "", ""},
      {"failed, code of 129", failed(longest + "c"), "invalid_comment_receipt unknown",
       "invalid_comment_receipt unknown"},
      {"failed, upper-case code", failed("Model_busy"), "invalid_comment_receipt unknown",
       "invalid_comment_receipt unknown"},
      {"failed, code starting with a digit", failed("1busy"), "invalid_comment_receipt unknown",
       "invalid_comment_receipt unknown"},
      {"failed, code ending in a line feed", failed("busy\n"), "invalid_comment_receipt unknown",
       "invalid_comment_receipt unknown"},
      {"failed, error with a message",
       withMember(failed("busy"), "error", JSONValue::object({{"code", "busy"}, {"m", "x"}})),
       "invalid_domain_response", "invalid_domain_response unknown"},
  };
  auto s = session();
  for (const ReceiptCase& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script("v1/activity/comments/receipt", FakeAnswer::domain(c.receipt));
    EXPECT_EQ(outcome(s->activityComment("op-1", std::nullopt)), c.read);
    backend.script("v1/activity/comments", FakeAnswer::domain(c.receipt));
    EXPECT_EQ(outcome(s->activityComment("op-1", "batch-1")), c.request);
  }
}

TEST_F(DeliverySessionTest, ACommentIsRequestedAndFollowedToItsText) {
  auto s = session();
  JSONValue first = run(s->activityComment("op-7", "Batch 7 \u00e9."));
  EXPECT_EQ(first.text("status", ""), "queued");
  EXPECT_EQ(sent().back().path, "/v1/activity/comments");
  EXPECT_EQ(lastBody(),
            JSONValue::object({{"generation", "gen_1"}, {"operationId", "op-7"}, {"batchId", "Batch 7 \u00e9."}}));
  EXPECT_EQ(run(s->activityComment("op-7", std::nullopt)).text("status", ""), "running");
  EXPECT_EQ(sent().back().method, "GET");
  EXPECT_EQ(lastQuery(), "generation=gen_1&operationId=op-7");
  JSONValue done = run(s->activityComment("op-7", std::nullopt));
  EXPECT_EQ(done.text("status", ""), "completed");
  EXPECT_EQ(done.find("result")->text("text", ""), "You have been at that diff for an hour.");
  EXPECT_EQ(run(s->activityComment("op-8", std::nullopt)).text("status", ""), "unknown");
  expectNoViolations();
}

TEST_F(DeliverySessionTest, BadCommentArgumentsAreRefusedBeforeAnythingIsSent) {
  auto comment = [](std::string operationId, std::optional<std::string> batchId) {
    return calling([=](const NativeBackendSession& s) { return s.activityComment(operationId, batchId); });
  };
  expectRefusedWithoutSending(
      *session(), {
                      {"operation id of 129", comment(std::string(129, 'o'), std::nullopt), "invalid_comment"},
                      {"operation id with a dot", comment("op.1", "b"), "invalid_comment"},
                      {"empty batch id", comment("op-1", ""), "invalid_comment"},
                      {"batch id of 161", comment("op-1", std::string(161, 'b')), "invalid_comment"},
                      {"batch id with a tab", comment("op-1", "a\tb"), "invalid_comment"},
                      {"batch id with U+0085", comment("op-1", "a\u0085b"), "invalid_comment"},
                      {"batch id with DEL", comment("op-1", "a\x7f"), "invalid_comment"},
                  });
  backend.script("v1/activity/comments", FakeAnswer::domain(receipt("queued")));
  EXPECT_EQ(outcome(session()->activityComment("op-1", std::string(160, 'b'))), "");
}

}  // namespace
}  // namespace kw::testing
