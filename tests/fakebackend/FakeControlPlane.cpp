#include "tests/fakebackend/FakeControlPlane.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

constexpr std::int64_t kPairedAt = 1767225600000;     // 2026-01-01
constexpr std::int64_t kPairingEnds = 4102444800000;  // 2100-01-01
// Every migration of the fake has this source: an empty profile's.
constexpr std::string_view kFingerprint = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string member(const JSONValue& object, std::string_view key) { return object.text(key, ""); }

FakeAnswer receipt(const FakeControlPlane::PairingRequest& request) {
  return FakeAnswer::withJSON(JSONValue::object({{"requestId", request.requestId}, {"state", request.state}}));
}

}  // namespace

void FakeControlPlane::load(const JSONValue& control) {
  if (!control.isObject()) return;
  for (const JSONValue& entry : control.list("challenges")) {
    Challenge challenge;
    challenge.challengeId = member(entry, "challengeId");
    challenge.code = member(entry, "code");
    if (const JSONValue* expires = entry.find("expiresAt"))
      challenge.expiresAt = readJSONInteger(*expires, "expiresAt");
    addChallenge(std::move(challenge));
  }
  std::vector<std::string> states;
  for (const JSONValue& state : control.list("walk")) states.push_back(state.text());
  setWalk(std::move(states));
  settles = control.flag("settles", true);
  for (const JSONValue& device : control.list("devices")) devices.push_back(device);
  if (const JSONValue* delay = control.find("autoApproveAfterSeconds")) {
    const double seconds = readJSONNumber(*delay, "control.autoApproveAfterSeconds");
    // A day is far beyond any demo's wait; the bound keeps the sum with
    // the request's time from overflowing.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 86400)
      throw std::invalid_argument("control.autoApproveAfterSeconds: not between 0 and 86400");
    autoApproveAfterMillis = static_cast<std::int64_t>(std::llround(seconds * 1000));
  }
}

void FakeControlPlane::addChallenge(Challenge challenge) {
  std::string id = challenge.challengeId;
  challenges[id] = std::move(challenge);
}

bool FakeControlPlane::approve(const std::string& requestId, bool approved) {
  auto found = requests.find(requestId);
  if (found == requests.end() || found->second.state != "pending") return false;
  found->second.state = approved ? "approved" : "denied";
  return true;
}

int FakeControlPlane::approvePending() {
  int count = 0;
  for (auto& [id, request] : requests) count += approve(id) ? 1 : 0;
  return count;
}

int FakeControlPlane::approveDue(std::int64_t now) {
  if (!autoApproveAfterMillis) return 0;
  int count = 0;
  for (auto& [id, request] : requests) {
    if (request.state == "pending" && now - request.requestedAt >= *autoApproveAfterMillis) count += approve(id) ? 1 : 0;
  }
  return count;
}

std::optional<std::string> FakeControlPlane::invitation(const std::string& endpoint) const {
  for (const auto& [id, challenge] : challenges) {
    if (challenge.requestId) continue;
    return writeJSON(
        JSONValue::object({{"endpoint", endpoint}, {"challengeId", challenge.challengeId}, {"code", challenge.code}}));
  }
  return std::nullopt;
}

void FakeControlPlane::setWalk(std::vector<std::string> states) { walk.assign(states.begin(), states.end()); }

JSONValue FakeControlPlane::sessionAnswer(const std::string* authorization, const FakeAccount& account) const {
  for (const auto& [id, request] : requests) {
    if (authorization && !request.sessionToken.empty() && *authorization == "Bearer " + request.sessionToken) {
      FakeAccount paired = account;
      paired.deviceId = request.deviceId;
      return paired.sessionAnswer();
    }
  }
  return account.sessionAnswer();
}

void FakeControlPlane::setState(FakeAccount& account, const std::string& state) {
  JSONValue::Object status = account.profile.isObject() ? account.profile.dictionary() : JSONValue::Object{};
  status["state"] = JSONValue(state);
  if (state == "activated") {
    const JSONValue target = status.count("targetGeneration") ? status["targetGeneration"] : JSONValue();
    status["activeGeneration"] = target;
    if (target.isString()) account.generation = target.text();
    account.active = true;
  }
  account.profile = JSONValue(std::move(status));
}

std::optional<FakeAnswer> FakeControlPlane::answer(const FakeRequest& request, FakeAccount& account,
                                                   std::int64_t now) {
  const std::string& route = request.route;
  // Every read of a request's state sees the approvals that fell due.
  approveDue(now);
  const bool post = request.method == "POST";
  JSONValue body = post ? tryParseJSON(request.body).value_or(JSONValue()) : JSONValue();
  if (route == "v1/pairing/challenges" && post) {
    ++challengeCounter_;
    const std::string counter = std::to_string(challengeCounter_);
    const std::string id = "chal" + std::string(18 - counter.size(), '0') + counter;
    const std::string code = std::to_string(40000000 + challengeCounter_ % 10000000);
    addChallenge(Challenge{id, code, kPairingEnds, std::nullopt});
    return FakeAnswer::withJSON(JSONValue::object({{"challengeId", id}, {"code", code}, {"expiresAt", kPairingEnds}}));
  }
  if (route.rfind("v1/pairing/challenges/", 0) == 0 && request.method == "GET") {
    auto found = challenges.find(route.substr(std::string_view("v1/pairing/challenges/").size()));
    if (found == challenges.end()) return FakeAnswer::error(404, "pairing_challenge_not_found");
    const Challenge& challenge = found->second;
    JSONValue asked;
    if (challenge.requestId) {
      const PairingRequest& made = requests.at(*challenge.requestId);
      asked = JSONValue::object({{"deviceId", made.deviceId},
                                 {"platform", made.platform},
                                 {"label", made.label},
                                 {"requestId", made.requestId},
                                 {"state", made.state}});
    }
    return FakeAnswer::withJSON(JSONValue::object(
        {{"challengeId", challenge.challengeId}, {"expiresAt", challenge.expiresAt}, {"request", asked}}));
  }
  if (route == "v1/pairing/requests" && post) return pairingRequest(body, now);
  if (route == "v1/pairing/confirm" && post) {
    auto found = requests.find(member(body, "requestId"));
    if (found == requests.end()) return FakeAnswer::error(404, "pairing_request_not_found");
    approve(found->first, body.flag("approve", false));
    return receipt(found->second);
  }
  if (route == "v1/pairing/complete" && post) return pairingComplete(body, account);
  if (route == "v1/devices" && request.method == "GET") {
    auto items = request.queryMap();
    std::size_t limit = items.count("limit") ? std::stoul(items["limit"]) : 100;
    std::size_t offset = items.count("cursor") ? std::stoul(items["cursor"].substr(1)) : 0;
    JSONValue::Array page;
    for (std::size_t i = offset; i < devices.size() && i < offset + limit; ++i) page.push_back(devices[i]);
    JSONValue next = offset + limit < devices.size() ? JSONValue("c" + std::to_string(offset + limit)) : JSONValue();
    return FakeAnswer::withJSON(JSONValue::object({{"items", JSONValue(std::move(page))}, {"nextCursor", next}}));
  }
  if (route == "v1/devices/revoke" && post) {
    const std::string deviceId = member(body, "deviceId");
    for (JSONValue& device : devices) {
      if (member(device, "deviceId") != deviceId) continue;
      (*device.mutableObject())["revoked"] = JSONValue(true);
      for (const auto& [id, made] : requests) {
        if (made.deviceId == deviceId) std::erase(account.tokens, made.sessionToken);
      }
      return FakeAnswer::withJSON(JSONValue::object({{"deviceId", deviceId}, {"revoked", true}}));
    }
    return FakeAnswer::error(404, "device_not_found");
  }
  if (route == "v1/profile/status" || route == "v1/profile/prepare" || route == "v1/profile/validate" ||
      route == "v1/profile/activate" || route == "v1/profile/abort") {
    return profile(request, body, account);
  }
  return std::nullopt;
}

FakeAnswer FakeControlPlane::pairingRequest(const JSONValue& body, std::int64_t now) {
  auto found = challenges.find(member(body, "challengeId"));
  if (found == challenges.end()) return FakeAnswer::error(404, "pairing_challenge_not_found");
  Challenge& challenge = found->second;
  if (member(body, "code") != challenge.code) return FakeAnswer::error(403, "pairing_code_invalid");
  const std::string requestId = member(body, "requestId");
  if (challenge.requestId) {
    if (*challenge.requestId != requestId) return FakeAnswer::error(409, "pairing_challenge_used");
    const PairingRequest& made = requests.at(requestId);
    // A repeat must be the same request, byte for byte in its values.
    if (tryParseJSON(made.body).value_or(JSONValue()) != body) return FakeAnswer::error(409, "pairing_request_changed");
    return receipt(made);
  }
  PairingRequest made;
  made.challengeId = challenge.challengeId;
  made.requestId = requestId;
  made.deviceId = member(body, "deviceId");
  made.platform = member(body, "platform");
  made.label = member(body, "label");
  made.claimSecret = member(body, "claimSecret");
  made.body = writeJSON(body);
  made.requestedAt = now;
  challenge.requestId = requestId;
  requests[requestId] = made;
  return receipt(made);
}

FakeAnswer FakeControlPlane::pairingComplete(const JSONValue& body, FakeAccount& account) {
  auto found = requests.find(member(body, "requestId"));
  if (found == requests.end()) return FakeAnswer::error(404, "pairing_request_not_found");
  PairingRequest& made = found->second;
  if (member(body, "claimSecret") != made.claimSecret) return FakeAnswer::error(403, "pairing_claim_invalid");
  if (made.state == "denied") return FakeAnswer::error(403, "pairing_denied");
  if (made.state == "pending") {
    return FakeAnswer::withJSON(JSONValue::object({{"requestId", made.requestId}, {"state", "pending"}}));
  }
  const std::string token = member(body, "sessionToken");
  if (made.state == "completed" && token != made.sessionToken) return FakeAnswer::error(409, "pairing_completed");
  if (made.state == "approved") {
    made.state = "completed";
    made.sessionToken = token;
    account.tokens.push_back(token);
    devices.push_back(JSONValue::object({{"deviceId", made.deviceId},
                                         {"platform", made.platform},
                                         {"label", made.label},
                                         {"createdAt", kPairedAt},
                                         {"expiresAt", kPairingEnds},
                                         {"revoked", false}}));
  }
  return FakeAnswer::withJSON(JSONValue::object({{"requestId", made.requestId},
                                                 {"state", "completed"},
                                                 {"deviceId", made.deviceId},
                                                 {"expiresAt", kPairingEnds}}));
}

FakeAnswer FakeControlPlane::profile(const FakeRequest& request, const JSONValue& body, FakeAccount& account) {
  const std::string& route = request.route;
  auto status = [&] { return FakeAnswer::withJSON(account.profile); };
  auto state = [&] { return account.profile.text("state", ""); };
  const bool ours = member(body, "migrationId") == account.profile.text("migrationId", "");
  if (route == "v1/profile/status" && request.method == "GET") {
    if (!walk.empty()) {
      std::string next = walk.front();
      walk.pop_front();
      setState(account, next);
    } else if (settles && state() == "validating") {
      setState(account, "ready");
    }
    return status();
  }
  if (request.method != "POST") return FakeAnswer::error(404, "not_found");
  if (route == "v1/profile/prepare") {
    if (state() != "uninitialized") return ours ? status() : FakeAnswer::error(409, "profile_migration_in_progress");
    ++prepares;
    account.profile = JSONValue::object({{"state", "preparing"},
                                         {"migrationId", member(body, "migrationId")},
                                         {"activeGeneration", nullptr},
                                         {"targetGeneration", account.generation + "_next"},
                                         {"sourceFingerprint", std::string(kFingerprint)},
                                         {"nextIndex", 0}});
    return status();
  }
  if (!ours || member(body, "sourceFingerprint") != account.profile.text("sourceFingerprint", "")) {
    if (route != "v1/profile/abort") return FakeAnswer::error(409, "profile_context_mismatch");
  }
  if (route == "v1/profile/validate") {
    const std::string now = state();
    if (now == "preparing" || now == "importing")
      setState(account, "validating");
    else if (now != "validating" && now != "ready" && now != "activated")
      return FakeAnswer::error(409, "profile_not_validatable");
    return status();
  }
  if (route == "v1/profile/activate") {
    if (state() == "ready")
      setState(account, "activated");
    else if (state() != "activated")
      return FakeAnswer::error(409, "profile_not_ready");
    return status();
  }
  if (route == "v1/profile/abort") {
    if (!ours) return FakeAnswer::error(409, "profile_context_mismatch");
    setState(account, "aborted");
    return status();
  }
  return FakeAnswer::error(404, "not_found");
}

JSONValue FakeControlPlane::json() const {
  JSONValue::Array made;
  for (const auto& [id, request] : requests) {
    made.push_back(JSONValue::object({{"requestId", id},
                                      {"challengeId", request.challengeId},
                                      {"deviceId", request.deviceId},
                                      {"state", request.state}}));
  }
  JSONValue::Array listed(devices.begin(), devices.end());
  return JSONValue::object(
      {{"requests", JSONValue(std::move(made))}, {"devices", JSONValue(std::move(listed))}, {"prepares", prepares}});
}

}  // namespace kw::fake
