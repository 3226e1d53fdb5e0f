#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The account's control plane, with state: pairing challenges and the
// requests made against them, the paired devices, and the profile migration
// walking from "uninitialized" to a new active generation. Scripted answers
// of a route still come first; this answers when none is queued. Not
// thread-safe: the fake backend calls it under its own lock.
//
// In a scenario file, "control": {"challenges": [{"challengeId", "code",
// "expiresAt"}], "walk": [state, ...], "settles": bool, "devices": [PairedDevice JSON],
// "autoApproveAfterSeconds": number}. With "autoApproveAfterSeconds" the fake
// approves each request by itself once that much time has passed on its
// clock since the request was made, as a watching operator would, so a demo
// run pairs without a second device.
class FakeControlPlane {
 public:
  struct PairingRequest {
    std::string challengeId;
    std::string requestId;
    std::string deviceId;
    std::string platform;
    std::string label;
    std::string claimSecret;
    std::string state = "pending";  // pending, approved, denied, completed
    std::string sessionToken;       // once completed
    std::string body;               // the request as first sent, to refuse a changed repeat
    std::int64_t requestedAt = 0;   // on the fake's clock, milliseconds since 1970
  };
  struct Challenge {
    std::string challengeId;
    std::string code;
    std::int64_t expiresAt = 4102444800000;  // 2100-01-01
    std::optional<std::string> requestId;
  };

  // Throws JSONRecordError or std::invalid_argument for a malformed section.
  void load(const JSONValue& control);

  // The answer of a control-plane route, having applied its effect; none
  // for any other route. `account` is the scenario's, changed in place
  // (tokens of paired devices, the profile status, the generation). `now`
  // is the fake's clock (milliseconds since 1970): requests made and the
  // approvals due are timed by it.
  std::optional<FakeAnswer> answer(const FakeRequest& request, FakeAccount& account, std::int64_t now);
  // GET "v1/session" for the device a bearer token belongs to.
  JSONValue sessionAnswer(const std::string* authorization, const FakeAccount& account) const;

  // What a test or "/_fake/" scripts: a new challenge, an approval as an
  // authorised device would give it, the states the next status reads walk
  // through (one per read; "activated" makes the target generation active).
  void addChallenge(Challenge challenge);
  bool approve(const std::string& requestId, bool approve = true);
  // Approves every pending request; returns how many.
  int approvePending();
  // With automatic approval on, approves the pending requests whose delay
  // has passed at `now`; returns how many.
  int approveDue(std::int64_t now);
  // The text that invites a device to the first open challenge (one no
  // request has used yet): the JSON object of "endpoint" (`endpoint`),
  // "challengeId" and "code", as a pairing form takes it. None when every
  // challenge is used.
  std::optional<std::string> invitation(const std::string& endpoint) const;
  void setWalk(std::vector<std::string> states);

  std::map<std::string, Challenge> challenges;
  std::map<std::string, PairingRequest> requests;  // by request id
  std::vector<JSONValue> devices;                  // PairedDevice JSON, in list order
  std::deque<std::string> walk;
  // With no walk scripted, a validation in progress is "ready" at the next
  // status read; off, it stays "validating".
  bool settles = true;
  int prepares = 0;  // POSTs of "v1/profile/prepare" that were applied
  // The delay of the automatic approval; none: only a test or
  // "/_fake/pairing/approve" approves.
  std::optional<std::int64_t> autoApproveAfterMillis;

  JSONValue json() const;

 private:
  FakeAnswer pairingRequest(const JSONValue& body, std::int64_t now);
  FakeAnswer pairingComplete(const JSONValue& body, FakeAccount& account);
  FakeAnswer profile(const FakeRequest& request, const JSONValue& body, FakeAccount& account);
  void setState(FakeAccount& account, const std::string& state);
  std::int64_t challengeCounter_ = 0;
};

}  // namespace kw::fake
