#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/session/DeliveryTesting.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;

// The virtual wall clock's start, in milliseconds since 1970.
constexpr std::int64_t kNow = 1700000000000;

JSONValue delivery(const std::string& id, const std::string& candidate = "cand",
                   const std::string& generation = "gen_1") {
  return JSONValue::object({{"candidateId", candidate},
                            {"deliveryId", id},
                            {"generation", generation},
                            {"kind", "proactive"},
                            {"mode", "check_in"},
                            {"stage", "attention"}});
}

JSONValue::Array deliveriesCounting(std::size_t count) {
  JSONValue::Array items;
  for (std::size_t i = 0; i < count; ++i) items.push_back(delivery("del-" + std::to_string(i)));
  return items;
}

FakeAnswer page(JSONValue::Array items) {
  return FakeAnswer::domain(JSONValue::object({{"items", JSONValue(std::move(items))}}));
}

TEST_F(DeliverySessionTest, AQueuedDeliveryIsClaimedAcknowledgedAndItsCandidateCancelled) {
  auto s = session();
  std::vector<std::string> reasons;
  std::vector<BackendDelivery> queue = run(s->deliveries([&](std::string reason) { reasons.push_back(reason); }));
  EXPECT_TRUE(reasons.empty());
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(sent().back().method, "GET");
  EXPECT_EQ(sent().back().path, "/v1/deliveries");
  EXPECT_EQ(lastQuery(), "generation=gen_1");
  const BackendDelivery& offer = queue[1];
  EXPECT_TRUE(offer.claimRequired);

  const BackendDeliveryClaim claim = run(s->claimDelivery(offer.deliveryId, "op-claim", std::nullopt));
  EXPECT_EQ(claim.leaseUntil, kNow + 30000);
  EXPECT_EQ(lastBody(),
            JSONValue::object({{"generation", "gen_1"}, {"operationId", "op-claim"}, {"deliveryId", "del-2"}}));
  // The same operation again is answered with the same receipt.
  EXPECT_EQ(run(s->claimDelivery(offer.deliveryId, "op-claim", std::nullopt)), claim);

  const BackendDeliveryClaim released = run(s->claimDelivery(offer.deliveryId, "op-release", claim.claimId));
  EXPECT_EQ(released.claimId, claim.claimId);
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", "gen_1"},
                                           {"operationId", "op-release"},
                                           {"deliveryId", "del-2"},
                                           {"action", "release"},
                                           {"claimId", claim.claimId}}));

  const BackendDeliveryClaim again = run(s->claimDelivery(offer.deliveryId, "op-claim-2", std::nullopt));
  EXPECT_EQ(run(s->acknowledgeDelivery("del-2", "playback", "played", "op-ack", again.claimId)), "delivered");
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", "gen_1"},
                                           {"operationId", "op-ack"},
                                           {"deliveryId", "del-2"},
                                           {"stage", "playback"},
                                           {"outcome", "played"},
                                           {"claimId", again.claimId}}));
  EXPECT_EQ(run(s->acknowledgeDelivery("del-1", "attention", "displayed", "op-seen", std::nullopt)),
            "awaiting_attention");
  EXPECT_FALSE(lastBody().find("claimId"));
  EXPECT_EQ(run(s->acknowledgeDelivery("del-3", "suggestions", "dismissed", "op-dismiss", std::nullopt)), "delivered");

  EXPECT_EQ(outcome(s->cancelDelivery("cand-1", "op-cancel")), "");
  EXPECT_EQ(lastBody(),
            JSONValue::object({{"generation", "gen_1"}, {"operationId", "op-cancel"}, {"candidateId", "cand-1"}}));
  EXPECT_TRUE(run(s->deliveries(nullptr)).empty());
  expectNoViolations();
}

struct PageCase {
  std::string name;
  FakeAnswer answer;
  std::string expected;
  std::vector<std::string> ids;      // of the deliveries returned
  std::vector<std::string> reasons;  // handed to the closure, in order
};

TEST_F(DeliverySessionTest, APageKeepsItsGoodItemsReportsTheOthersAndFailsWhole) {
  JSONValue::Array withNull = deliveriesCounting(3);
  withNull[1] = JSONValue();
  JSONValue::Array repeated = {delivery("a"), JSONValue(), delivery("a")};
  JSONValue::Array sameCandidate = {delivery("a", "c"), delivery("b", "c")};
  JSONValue::Array otherGeneration = {delivery("a"), delivery("b", "cand", "gen_0")};
  JSONValue::Array allRefused = {JSONValue(), JSONValue("x"), withMember(delivery("a"), "text", "Hi")};
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("del-" + std::to_string(i));
  JSONValue stray = JSONValue::object({{"items", JSONValue(deliveriesCounting(1))}, {"cursor", nullptr}});

  const std::vector<PageCase> cases = {
      {"20 deliveries", page(deliveriesCounting(20)), "", twenty, {}},
      {"21 elements, none looked at", page(JSONValue::Array(21, JSONValue())), "invalid_delivery_page", {}, {}},
      {"items not an array",
       FakeAnswer::domain(JSONValue::object({{"items", JSONValue::object({})}})),
       "invalid_delivery_page",
       {},
       {}},
      {"a null second element", page(withNull), "", {"del-0", "del-2"}, {"null_item"}},
      {"a delivery id twice", page(repeated), "binding_mismatch", {}, {"null_item"}},
      {"a candidate id twice", page(sameCandidate), "", {"a", "b"}, {}},
      {"another generation", page(otherGeneration), "binding_mismatch", {}, {}},
      {"every element refused", page(allRefused), "", {}, {"null_item", "not_object", "unknown_field:text"}},
      // A read: a stray member of the page is a malformed answer of known outcome.
      {"a stray page member", FakeAnswer::domain(stray), "invalid_domain_response", {}, {}},
  };
  auto s = session();
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script("v1/deliveries", c.answer);
    std::vector<std::string> reasons;
    std::vector<std::string> ids;
    auto collect = [](const NativeBackendSession& on, std::vector<std::string>& seen,
                      std::vector<std::string>& returned) -> Task<void> {
      auto fetch = on.deliveries([&seen](std::string reason) { seen.push_back(std::move(reason)); });
      for (const BackendDelivery& d : co_await fetch) returned.push_back(d.deliveryId);
    };
    EXPECT_EQ(outcome(collect(*s, reasons, ids)), c.expected);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(reasons, c.reasons);
  }
}

JSONValue claimReceipt(std::int64_t leaseUntil, const char* status = "claimed", const char* claimId = "claim-1") {
  return JSONValue::object({{"operationId", "op-1"},
                            {"deliveryId", "del-1"},
                            {"status", status},
                            {"claimId", claimId},
                            {"leaseUntil", leaseUntil}});
}

FakeAnswer withGeneration(JSONValue json, FakeAnswer::Generation generation) {
  FakeAnswer answer = FakeAnswer::domain(std::move(json));
  answer.generation = generation;
  return answer;
}

TEST_F(DeliverySessionTest, ClaimReceiptsAreCheckedAndAnsweredWritesKeepTheirOutcomeOpen) {
  auto take = calling([](const NativeBackendSession& s) { return s.claimDelivery("del-1", "op-1", std::nullopt); });
  auto release = calling([](const NativeBackendSession& s) { return s.claimDelivery("del-1", "op-1", "claim-1"); });
  const std::vector<std::pair<FakeAnswer, CallCase>> cases = {
      {FakeAnswer::domain(claimReceipt(kNow + 1)), {"lease a millisecond ahead", take, ""}},
      {FakeAnswer::domain(claimReceipt(kNow)), {"lease ending now", take, "claim_lost"}},
      {FakeAnswer::domain(claimReceipt(kNow - 1)), {"lease over", take, "claim_lost"}},
      {FakeAnswer::domain(claimReceipt(kNow - 1, "released")), {"released lease in the past", release, ""}},
      // Every failed check of an answered write leaves its outcome open.
      {FakeAnswer::domain(withoutMember(claimReceipt(kNow + 1), "leaseUntil")),
       {"no leaseUntil", take, "invalid_domain_response unknown"}},
      {FakeAnswer::domain(withMember(claimReceipt(kNow + 1), "note", "x")),
       {"a stray member", take, "invalid_domain_response unknown"}},
      {withGeneration(claimReceipt(kNow + 1), FakeAnswer::Generation::wrong),
       {"another generation", take, "invalid_domain_response unknown"}},
      {FakeAnswer::domain(claimReceipt(kNow + 1, "released")),
       {"released for a claim", take, "invalid_delivery_claim unknown"}},
      {FakeAnswer::domain(claimReceipt(kNow + 1, "claimed")),
       {"claimed for a release", release, "invalid_delivery_claim unknown"}},
      {FakeAnswer::domain(claimReceipt(kNow + 1, "released", "claim-2")),
       {"another claim released", release, "invalid_delivery_claim unknown"}},
      {FakeAnswer::domain(withMember(claimReceipt(kNow + 1), "operationId", "op-2")),
       {"another operation", take, "invalid_delivery_claim unknown"}},
      {FakeAnswer::domain(withMember(claimReceipt(kNow + 1), "deliveryId", "del-2")),
       {"another delivery", take, "invalid_delivery_claim unknown"}},
      {FakeAnswer::domain(withMember(claimReceipt(kNow + 1), "claimId", "claim 1")),
       {"claim id with a space", take, "invalid_delivery_claim unknown"}},
      {FakeAnswer::domain(withMember(claimReceipt(kNow + 1), "leaseUntil", 1.5)),
       {"fractional lease", take, "invalid_delivery_claim unknown"}},
      {FakeAnswer::domain(withMember(claimReceipt(kNow + 1), "leaseUntil", 9007199254740992.0)),
       {"lease past 2^53 - 1", take, "invalid_delivery_claim unknown"}},
      {FakeAnswer::error(409, "claim_conflict"), {"the backend refuses", take, "claim_conflict 409"}},
  };
  expectOutcomes(*session(), "v1/deliveries/claim", cases);
}

TEST_F(DeliverySessionTest, TheLeaseIsJudgedByTheVirtualWallClock) {
  auto s = session();
  backend.script("v1/deliveries/claim", FakeAnswer::domain(claimReceipt(kNow + 5000)));
  EXPECT_EQ(outcome(s->claimDelivery("del-1", "op-1", std::nullopt)), "");
  executor.advance(std::chrono::seconds(5));
  backend.script("v1/deliveries/claim", FakeAnswer::domain(claimReceipt(kNow + 5000)));
  EXPECT_EQ(outcome(s->claimDelivery("del-1", "op-1", std::nullopt)), "claim_lost");
}

JSONValue ackReceipt(const char* status) {
  return JSONValue::object({{"operationId", "op-1"}, {"deliveryId", "del-1"}, {"status", status}});
}

JSONValue cancelReceipt(const char* status) {
  return JSONValue::object({{"operationId", "op-1"}, {"candidateId", "cand-1"}, {"status", status}});
}

TEST_F(DeliverySessionTest, AcknowledgementAndCancelReceiptsAreChecked) {
  auto ack = calling([](const NativeBackendSession& s) {
    return s.acknowledgeDelivery("del-1", "attention", "displayed", "op-1", std::nullopt);
  });
  auto cancel = calling([](const NativeBackendSession& s) { return s.cancelDelivery("cand-1", "op-1"); });
  auto s = session();
  backend.script("v1/deliveries/ack", FakeAnswer::domain(ackReceipt("delivered")));
  EXPECT_EQ(run(s->acknowledgeDelivery("del-1", "attention", "displayed", "op-1", std::nullopt)), "delivered");
  expectOutcomes(
      *s, "v1/deliveries/ack",
      {
          {FakeAnswer::domain(ackReceipt("played")), {"status played", ack, "invalid_delivery_receipt unknown"}},
          {FakeAnswer::domain(withMember(ackReceipt("queued"), "deliveryId", "del-2")),
           {"another delivery", ack, "invalid_delivery_receipt unknown"}},
          {FakeAnswer::domain(withMember(ackReceipt("queued"), "operationId", "op-2")),
           {"another operation", ack, "invalid_delivery_receipt unknown"}},
          {FakeAnswer::domain(withoutMember(ackReceipt("queued"), "status")),
           {"no status", ack, "invalid_domain_response unknown"}},
      });
  expectOutcomes(
      *s, "v1/deliveries/cancel",
      {
          {FakeAnswer::domain(cancelReceipt("cancelled")), {"cancelled", cancel, ""}},
          {FakeAnswer::domain(cancelReceipt("queued")), {"status queued", cancel, "invalid_delivery_receipt unknown"}},
          {FakeAnswer::domain(withMember(cancelReceipt("cancelled"), "candidateId", "cand-2")),
           {"another candidate", cancel, "invalid_delivery_receipt unknown"}},
          {FakeAnswer::domain(withMember(cancelReceipt("cancelled"), "deliveryId", "del-1")),
           {"a stray member", cancel, "invalid_domain_response unknown"}},
      });
}

TEST_F(DeliverySessionTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  const std::string longId(129, 'o');
  const std::string longestId(128, 'o');
  auto claim = [](std::string id, std::string operationId, std::optional<std::string> releasing) {
    return calling([=](const NativeBackendSession& s) { return s.claimDelivery(id, operationId, releasing); });
  };
  auto ack = [](std::string stage, std::string outcome, std::optional<std::string> claimId,
                std::string operationId = "op-1") {
    return calling([=](const NativeBackendSession& s) {
      return s.acknowledgeDelivery("del-1", stage, outcome, operationId, claimId);
    });
  };
  auto cancel = [](std::string candidate, std::string operationId) {
    return calling([=](const NativeBackendSession& s) { return s.cancelDelivery(candidate, operationId); });
  };
  expectRefusedWithoutSending(
      *session(),
      {
          {"claim, operation id of 129", claim("del-1", longId, std::nullopt), "invalid_delivery_claim"},
          {"claim, empty delivery id", claim("", "op-1", std::nullopt), "invalid_delivery_claim"},
          {"claim, delivery id with a slash", claim("del/1", "op-1", std::nullopt), "invalid_delivery_claim"},
          {"release of a bad claim id", claim("del-1", "op-1", "claim 1"), "invalid_delivery_claim"},
          {"release of an empty claim id", claim("del-1", "op-1", ""), "invalid_delivery_claim"},
          {"ack, attention played", ack("attention", "played", std::nullopt), "invalid_delivery_ack"},
          {"ack, playback displayed", ack("playback", "displayed", std::nullopt), "invalid_delivery_ack"},
          {"ack, suggestions rejected", ack("suggestions", "rejected", std::nullopt), "invalid_delivery_ack"},
          {"ack, unknown stage", ack("speech", "played", std::nullopt), "invalid_delivery_ack"},
          {"ack, attention with a claim", ack("attention", "approved", "claim-1"), "invalid_delivery_ack"},
          {"ack, suggestions with a claim", ack("suggestions", "dismissed", "claim-1"), "invalid_delivery_ack"},
          {"ack, playback with a bad claim", ack("playback", "played", "claim/1"), "invalid_delivery_ack"},
          {"ack, operation id of 129", ack("playback", "played", std::nullopt, longId), "invalid_delivery_ack"},
          {"cancel, bad candidate", cancel("cand 1", "op-1"), "invalid_delivery_cancel"},
          {"cancel, operation id of 129", cancel("cand-1", longId), "invalid_delivery_cancel"},
      });
  // The longest ids pass.
  backend.script("v1/deliveries/cancel",
                 FakeAnswer::domain(JSONValue::object(
                     {{"operationId", longestId}, {"candidateId", longestId}, {"status", "cancelled"}})));
  EXPECT_EQ(outcome(session()->cancelDelivery(longestId, longestId)), "");
}

}  // namespace
}  // namespace kw::testing
