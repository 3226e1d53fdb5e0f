#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The ambient deliveries of the account with their claims, acknowledgements
// and cancels; the answers to capability offers; the character's comments
// on activity batches; and the character feed with its replies and read
// mark. Writes repeat the receipt of an operation id already seen. Bodies
// of another shape or generation are refused with 400 "invalid_request".
// The feed and the offer answer carry no generation back; the feed routes
// answer 404 unless the account announces "character.feed". Scripted
// answers of a route still come first. Not thread-safe: the fake backend
// calls it under its own lock.
class FakeDeliveryPlane {
 public:
  FakeDeliveryPlane();

  // The answer of a route this plane serves, having applied its effect.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const FakeAccount& account);

  // The queue in page order (the page shows the first 20). A delivery
  // without "generation" is given the account's on the way out. An
  // acknowledgement that settles a delivery, or a cancel of its candidate,
  // takes it off the queue.
  std::vector<JSONValue> deliveries;
  // The fake's wall clock in milliseconds (by default the start of the
  // tests' virtual clock) and the length of a claim's lease.
  std::int64_t now = 1700000000000;
  std::int64_t leaseMillis = 30000;
  struct Claim {
    std::string claimId;
    std::int64_t leaseUntil = 0;
  };
  std::map<std::string, Claim> claims;  // by delivery id

  // Offer ids and "accepted" or "declined", in the order answered.
  std::vector<std::pair<std::string, std::string>> offerAnswers;

  // Comment receipts by operation id (without "generation"). Each receipt
  // read moves a comment on one step: queued, running, completed.
  std::map<std::string, JSONValue> comments;
  std::string commentText = "You have been at that diff for an hour.";
  // Queues each new comment at once as a "comment_activity_card" playback
  // delivery of its text, as the backend does once the comment is written.
  bool deliverComments = false;

  // The feed: posts newest first, the unread counter and the read mark.
  JSONValue::Array posts;
  std::int64_t unreadCount = 0;
  JSONValue lastSeenAt;

  // The starting queue and feed, as a backend would send them.
  static std::vector<JSONValue> sampleDeliveries();
  static JSONValue::Array samplePosts();

 private:
  std::optional<FakeAnswer> delivery(const FakeRequest& request, const JSONValue& body, const FakeAccount& account);
  FakeAnswer claim(const JSONValue& body);
  FakeAnswer acknowledge(const JSONValue& body);
  FakeAnswer cancel(const JSONValue& body);
  std::optional<FakeAnswer> comment(const FakeRequest& request, const JSONValue& body, const FakeAccount& account);
  std::optional<FakeAnswer> feed(const FakeRequest& request, const JSONValue& body, const FakeAccount& account);
  JSONValue feedView() const;
  JSONValue* findDelivery(const std::string& deliveryId);

  std::map<std::string, JSONValue> receipts_;  // by route and operation id
  int nextId_ = 1;
};

}  // namespace kw::fake
