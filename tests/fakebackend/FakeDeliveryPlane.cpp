#include "tests/fakebackend/FakeDeliveryPlane.h"

#include <algorithm>

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

// An object holding every required member and nothing outside the two lists.
bool hasMembers(const JSONValue& value, std::initializer_list<std::string_view> required,
                std::initializer_list<std::string_view> optional = {}) {
  const JSONValue::Object* members = value.object();
  if (!members) return false;
  for (std::string_view name : required) {
    if (!value.find(name)) return false;
  }
  for (const auto& [name, member] : *members) {
    const bool listed = std::find(required.begin(), required.end(), name) != required.end() ||
                        std::find(optional.begin(), optional.end(), name) != optional.end();
    if (!listed) return false;
  }
  return true;
}

bool hasText(const JSONValue& value, std::string_view name) {
  const JSONValue* member = value.find(name);
  return member && member->string() && !member->string()->empty();
}

FakeAnswer invalidRequest() { return FakeAnswer::error(400, "invalid_request"); }

// The status an acknowledgement leaves a delivery in; none for a pair the
// backend does not take.
std::optional<std::string> ackStatus(const std::string& stage, const std::string& outcome) {
  if (outcome == "rejected") return "rejected";
  if (outcome == "cancelled") return "cancelled";
  if (stage == "attention" && outcome == "displayed") return "awaiting_attention";
  if (stage == "attention" && outcome == "approved") return "queued";
  if (stage == "playback" && outcome == "played") return "delivered";
  if (stage == "suggestions" && outcome == "dismissed") return "delivered";
  return std::nullopt;
}

}  // namespace

FakeDeliveryPlane::FakeDeliveryPlane() : deliveries(sampleDeliveries()), posts(samplePosts()), unreadCount(1) {}

std::vector<JSONValue> FakeDeliveryPlane::sampleDeliveries() {
  JSONValue suggestions =
      JSONValue::array({JSONValue::object({{"text", "Go on then."}, {"move", "answer"}}),
                        JSONValue::object({{"text", "Not now."}, {"move", "tease"}, {"reaction", "look_away"}})});
  return {
      JSONValue::object({{"candidateId", "cand-1"},
                         {"deliveryId", "del-1"},
                         {"kind", "proactive"},
                         {"mode", "check_in"},
                         {"stage", "attention"}}),
      JSONValue::object(
          {{"candidateId", "cand-2"},
           {"deliveryId", "del-2"},
           {"kind", "character"},
           {"mode", "capability_offer"},
           {"stage", "playback"},
           {"text", "Shall I keep an eye on your calendar?"},
           {"presenceIntent", "curious"},
           {"mood", nullptr},
           {"asideIntent", "playful"},
           {"claimRequired", true},
           {"capabilityOffer",
            JSONValue::object({{"capabilityId", "calendar"}, {"offerId", "capability_offer:calendar:2"}})},
           {"bondStage", JSONValue::object({{"previousBond", 41.5}, {"nextBond", 42}, {"enteredStage", "familiar"}})},
           {"replySuggestions", suggestions}}),
      JSONValue::object({{"candidateId", "cand-3"},
                         {"deliveryId", "del-3"},
                         {"kind", "proactive"},
                         {"mode", "agent_waiting"},
                         {"stage", "playback"},
                         {"text", "Your agent is waiting for you."},
                         {"presenceIntent", nullptr},
                         {"mood", "restless"},
                         {"agentWait", JSONValue::object({{"waitIds", JSONValue::array({"wait-1", "wait-2"})},
                                                          {"expiresAt", JSONValue(std::int64_t{1700000600000})}})}}),
  };
}

JSONValue::Array FakeDeliveryPlane::samplePosts() {
  auto post = [](const char* id, std::int64_t createdAt, const char* kind, const char* text, JSONValue replies) {
    return JSONValue::object(
        {{"id", id}, {"createdAt", createdAt}, {"kind", kind}, {"text", text}, {"replies", std::move(replies)}});
  };
  JSONValue replies = JSONValue::array(
      {JSONValue::object({{"id", "reply-1"}, {"author", "user"}, {"text", "Nice."}, {"createdAt", 1699990000000}}),
       JSONValue::object(
           {{"id", "reply-2"}, {"author", "brannock"}, {"text", "I know."}, {"createdAt", 1699990060000}})});
  return {post("post-2", 1699995000000, "secret", "Do not tell anyone.", JSONValue::array({})),
          post("post-1", 1699980000000, "daily", "Rain again.", replies)};
}

std::optional<FakeAnswer> FakeDeliveryPlane::answer(const FakeRequest& request, const FakeAccount& account) {
  const std::string& route = request.route;
  const bool deliveryRoute = route == "v1/deliveries" || route.rfind("v1/deliveries/", 0) == 0;
  const bool commentRoute = route == "v1/activity/comments" || route == "v1/activity/comments/receipt";
  const bool feedRoute = route == "v1/character/feed" || route.rfind("v1/character/feed/", 0) == 0;
  const bool offerRoute = route == "v1/capability-offers/answer";
  if (!deliveryRoute && !commentRoute && !feedRoute && !offerRoute) return std::nullopt;
  JSONValue body;
  if (request.method == "POST") {
    std::optional<JSONValue> parsed = tryParseJSON(request.body);
    if (!parsed) return invalidRequest();
    body = std::move(*parsed);
  }
  if (deliveryRoute) return delivery(request, body, account);
  if (commentRoute) return comment(request, body, account);
  if (feedRoute) return feed(request, body, account);
  if (request.method != "POST") return std::nullopt;
  if (!hasMembers(body, {"offerId", "answer"}) || !hasText(body, "offerId") ||
      !(body.text("answer", "") == "accepted" || body.text("answer", "") == "declined")) {
    return invalidRequest();
  }
  offerAnswers.emplace_back(body.text("offerId", ""), body.text("answer", ""));
  return FakeAnswer::withJSON(JSONValue::object({{"ok", true}}));
}

JSONValue* FakeDeliveryPlane::findDelivery(const std::string& deliveryId) {
  for (JSONValue& item : deliveries) {
    if (item.text("deliveryId", "") == deliveryId) return &item;
  }
  return nullptr;
}

std::optional<FakeAnswer> FakeDeliveryPlane::delivery(const FakeRequest& request, const JSONValue& body,
                                                      const FakeAccount& account) {
  if (request.route == "v1/deliveries") {
    if (request.method != "GET") return std::nullopt;
    JSONValue::Array items;
    for (std::size_t i = 0; i < deliveries.size() && i < 20; ++i) {
      JSONValue item = deliveries[i];
      if (item.isObject() && !item.find("generation")) (*item.mutableObject())["generation"] = account.generation;
      items.push_back(std::move(item));
    }
    return FakeAnswer::domain(JSONValue::object({{"items", JSONValue(std::move(items))}}));
  }
  if (request.method != "POST") return std::nullopt;
  if (body.text("generation", "") != account.generation || !hasText(body, "operationId")) return invalidRequest();
  // The same operation again gets the receipt it had.
  const std::string key = request.route + " " + body.text("operationId", "");
  if (auto found = receipts_.find(key); found != receipts_.end()) return FakeAnswer::domain(found->second);
  FakeAnswer answer = request.route == "v1/deliveries/claim"    ? claim(body)
                      : request.route == "v1/deliveries/ack"    ? acknowledge(body)
                      : request.route == "v1/deliveries/cancel" ? cancel(body)
                                                                : FakeAnswer::error(404, "not_found");
  if (answer.status == 200) receipts_[key] = answer.json;
  return answer;
}

FakeAnswer FakeDeliveryPlane::claim(const JSONValue& body) {
  const bool releasing = body.find("action") != nullptr;
  if (!hasMembers(body, releasing
                            ? std::initializer_list<std::string_view>{"generation", "operationId", "deliveryId",
                                                                      "action", "claimId"}
                            : std::initializer_list<std::string_view>{"generation", "operationId", "deliveryId"}) ||
      (releasing && body.text("action", "") != "release")) {
    return invalidRequest();
  }
  const std::string deliveryId = body.text("deliveryId", "");
  const JSONValue* item = findDelivery(deliveryId);
  if (!item) return FakeAnswer::error(404, "not_found");
  if (item->text("stage", "") != "playback") return invalidRequest();
  auto held = claims.find(deliveryId);
  Claim granted;
  if (releasing) {
    if (held == claims.end() || held->second.claimId != body.text("claimId", "")) {
      return FakeAnswer::error(409, "claim_mismatch");
    }
    granted = held->second;
    claims.erase(held);
  } else {
    if (held != claims.end() && held->second.leaseUntil > now) return FakeAnswer::error(409, "claim_conflict");
    granted = Claim{"claim-" + std::to_string(nextId_++), now + leaseMillis};
    claims[deliveryId] = granted;
  }
  return FakeAnswer::domain(JSONValue::object({{"operationId", body.text("operationId", "")},
                                               {"deliveryId", deliveryId},
                                               {"status", releasing ? "released" : "claimed"},
                                               {"claimId", granted.claimId},
                                               {"leaseUntil", granted.leaseUntil}}));
}

FakeAnswer FakeDeliveryPlane::acknowledge(const JSONValue& body) {
  if (!hasMembers(body, {"generation", "operationId", "deliveryId", "stage", "outcome"}, {"claimId"})) {
    return invalidRequest();
  }
  const std::string deliveryId = body.text("deliveryId", "");
  const std::string stage = body.text("stage", "");
  std::optional<std::string> status = ackStatus(stage, body.text("outcome", ""));
  if (!status || (body.find("claimId") && stage != "playback")) return invalidRequest();
  // Reply suggestions are settled after their playback's acknowledgement,
  // which took the delivery off the queue.
  const bool played = stage == "suggestions" && std::any_of(receipts_.begin(), receipts_.end(), [&](const auto& entry) {
    return entry.second.text("deliveryId", "") == deliveryId && entry.second.text("status", "") == "delivered";
  });
  if (!findDelivery(deliveryId) && !played) return FakeAnswer::error(404, "not_found");
  if (const JSONValue* claimId = body.find("claimId")) {
    auto held = claims.find(deliveryId);
    if (held == claims.end() || held->second.claimId != claimId->text()) return FakeAnswer::error(409, "claim_lost");
  }
  if (*status != "awaiting_attention" && *status != "queued") {
    std::erase_if(deliveries, [&](const JSONValue& item) { return item.text("deliveryId", "") == deliveryId; });
    claims.erase(deliveryId);
  }
  return FakeAnswer::domain(JSONValue::object(
      {{"operationId", body.text("operationId", "")}, {"deliveryId", deliveryId}, {"status", *status}}));
}

FakeAnswer FakeDeliveryPlane::cancel(const JSONValue& body) {
  if (!hasMembers(body, {"generation", "operationId", "candidateId"})) return invalidRequest();
  const std::string candidateId = body.text("candidateId", "");
  const std::size_t removed =
      std::erase_if(deliveries, [&](const JSONValue& item) { return item.text("candidateId", "") == candidateId; });
  if (removed == 0) return FakeAnswer::error(404, "not_found");
  return FakeAnswer::domain(JSONValue::object(
      {{"operationId", body.text("operationId", "")}, {"candidateId", candidateId}, {"status", "cancelled"}}));
}

std::optional<FakeAnswer> FakeDeliveryPlane::comment(const FakeRequest& request, const JSONValue& body,
                                                     const FakeAccount& account) {
  if (request.route == "v1/activity/comments") {
    if (request.method != "POST") return std::nullopt;
    if (!hasMembers(body, {"generation", "operationId", "batchId"}) ||
        body.text("generation", "") != account.generation || !hasText(body, "operationId") ||
        !hasText(body, "batchId")) {
      return invalidRequest();
    }
    const std::string operationId = body.text("operationId", "");
    auto [found, added] =
        comments.try_emplace(operationId, JSONValue::object({{"operationId", operationId}, {"status", "queued"}}));
    if (added && deliverComments) {
      deliveries.push_back(JSONValue::object({{"candidateId", "cand-comment-" + operationId},
                                              {"deliveryId", "del-comment-" + operationId},
                                              {"kind", "proactive"},
                                              {"mode", "comment_activity_card"},
                                              {"stage", "playback"},
                                              {"text", commentText},
                                              {"presenceIntent", "warm"},
                                              {"mood", nullptr}}));
    }
    return FakeAnswer::domain(found->second);
  }
  if (request.method != "GET") return std::nullopt;
  const std::string operationId = request.queryItem("operationId").value_or("");
  auto found = comments.find(operationId);
  if (found == comments.end()) {
    return FakeAnswer::domain(JSONValue::object(
        {{"operationId", operationId}, {"status", "unknown"}, {"error", JSONValue::object({{"code", "not_found"}})}}));
  }
  JSONValue& receipt = found->second;
  const std::string status = receipt.text("status", "");
  if (status == "queued") {
    (*receipt.mutableObject())["status"] = "running";
  } else if (status == "running") {
    (*receipt.mutableObject())["status"] = "completed";
    (*receipt.mutableObject())["result"] = JSONValue::object({{"text", commentText}, {"presenceIntent", "warm"}});
  }
  return FakeAnswer::domain(receipt);
}

JSONValue FakeDeliveryPlane::feedView() const {
  return JSONValue::object({{"posts", JSONValue(posts)}, {"unreadCount", unreadCount}, {"lastSeenAt", lastSeenAt}});
}

std::optional<FakeAnswer> FakeDeliveryPlane::feed(const FakeRequest& request, const JSONValue& body,
                                                  const FakeAccount& account) {
  if (std::find(account.capabilities.begin(), account.capabilities.end(), "character.feed") ==
      account.capabilities.end()) {
    return FakeAnswer::error(404, "not_found");
  }
  if (request.route == "v1/character/feed") {
    return request.method == "GET" ? std::optional(FakeAnswer::withJSON(feedView())) : std::nullopt;
  }
  if (request.method != "POST" || body.text("generation", "") != account.generation) return invalidRequest();
  if (request.route == "v1/character/feed/reply") {
    if (!hasMembers(body, {"generation", "postId", "text"}) || !hasText(body, "postId") || !hasText(body, "text")) {
      return invalidRequest();
    }
    for (JSONValue& post : posts) {
      if (post.text("id", "") != body.text("postId", "")) continue;
      JSONValue::Array* replies = (*post.mutableObject())["replies"].mutableArray();
      replies->push_back(JSONValue::object({{"id", "reply-" + std::to_string(100 + nextId_++)},
                                            {"author", "user"},
                                            {"text", body.text("text", "")},
                                            {"createdAt", now}}));
      return FakeAnswer::withJSON(post);
    }
    return FakeAnswer::error(404, "not_found");
  }
  if (request.route == "v1/character/feed/seen") {
    const JSONValue* seenAt = body.find("seenAt");
    if (!hasMembers(body, {"generation", "seenAt"}) || !seenAt->isNumber()) return invalidRequest();
    lastSeenAt = *seenAt;
    unreadCount = 0;
    for (const JSONValue& post : posts) {
      if (post.number("createdAt", 0) > *seenAt->number()) ++unreadCount;
    }
    return FakeAnswer::withJSON(feedView());
  }
  return FakeAnswer::error(404, "not_found");
}

}  // namespace kw::fake
