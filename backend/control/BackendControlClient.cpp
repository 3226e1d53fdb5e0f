#include "backend/control/BackendControlClient.h"

#include <chrono>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendSessionIdentity.h"
#include "backend/transport/ClientLocale.h"
#include "support/async/Cancellation.h"
#include "support/async/Sleep.h"
#include "support/base/Digest.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"

namespace kw {

namespace {

using std::chrono::seconds;
using Self = std::shared_ptr<const BackendControlClient>;
using State = BackendProfileStatus::State;

BackendFailure invalidControlResponse(bool write) {
  return BackendFailure("invalid_control_response", std::nullopt, write);
}

BackendFailure contextMismatch() { return BackendFailure("profile_import_context_mismatch"); }

// An answer read as its record. Whatever the record's reader says (a
// missing member, a wrong kind, a broken rule) becomes the one failure of
// the control plane.
template <class Read>
auto decode(const JSONValue& answer, bool write, Read read) -> decltype(read(answer)) {
  try {
    return read(answer);
  } catch (const std::exception&) {
    throw invalidControlResponse(write);
  }
}

void requireProfileRequest(bool holds) {
  if (!holds) throw BackendFailure("invalid_profile_request");
}

void requirePairingInput(bool holds) {
  if (!holds) throw BackendFailure("invalid_pairing_input");
}

bool isIdentifier(std::string_view text) { return ChatWire::identity(text, 128); }

// A failure after which the backend may or may not have acted, and whose
// outcome a status read can settle.
bool isUnsettled(const BackendFailure& failure) {
  return failure.code() == "backend_unreachable" || failure.code() == "response_interrupted" ||
         (failure.status() && *failure.status() >= 500);
}

// Same migration, same source, same target generation (two absent values
// are equal; an absent one never equals a present one).
void verifyProfile(const BackendProfileStatus& status, const BackendProfileStatus& expected) {
  if (status.migrationId != expected.migrationId || status.sourceFingerprint != expected.sourceFingerprint ||
      status.targetGeneration != expected.targetGeneration) {
    throw contextMismatch();
  }
}

bool keepsWaiting(State terminal, State state) {
  if (terminal == State::ready)
    return state == State::preparing || state == State::importing || state == State::validating;
  if (terminal == State::activated) return state == State::ready;
  return false;
}

const char* pendingCode(State terminal) {
  return terminal == State::ready ? "profile_validation_pending" : "profile_activation_pending";
}

Task<JSONValue> callTask(Self self, std::string path, URLQueryItems query, std::optional<JSONValue> body) {
  const bool write = body.has_value();
  std::string url = appendingPathComponent(self->credential().endpoint, path);
  if (!query.empty()) {
    // Appended in two steps: GCC 12 at -O3 warns falsely about overlap on
    // `"?" + string`.
    url += '?';
    url += encodeQuery(query);
  }
  std::optional<std::string> encoded;
  if (write) encoded = writeJSON(*body);
  HttpRequest request = BackendClient::standardRequest(write ? "POST" : "GET", std::move(url), self->credential().token,
                                                       self->locale(), std::move(encoded));
  auto send =
      BackendClient::response(std::move(request), self->http(), write, BackendClient::defaultAnswerCap, nullptr);
  std::string bytes = co_await send;
  std::optional<JSONValue> answer = tryParseJSON(bytes);
  if (!answer) throw invalidControlResponse(write);
  co_return std::move(*answer);
}

Task<ConnectionSession> sessionTask(Self self) {
  auto read = callTask(self, "v1/session", {}, std::nullopt);
  JSONValue answer = co_await read;
  ConnectionSession session = decode(answer, false, ConnectionSession::read);
  if (!self->credential().matches(session)) throw BackendFailure("binding_mismatch");
  co_return session;
}

Task<PairingChallenge> createChallengeTask(Self self) {
  auto post = callTask(self, "v1/pairing/challenges", {}, JSONValue(JSONValue::Object{}));
  JSONValue answer = co_await post;
  co_return decode(answer, true, PairingChallenge::read);
}

Task<PairingChallengeStatus> challengeStatusTask(Self self, std::string challengeId) {
  requirePairingInput(isIdentifier(challengeId) && challengeId.size() == 22);
  auto read = callTask(self, "v1/pairing/challenges/" + challengeId, {}, std::nullopt);
  JSONValue answer = co_await read;
  PairingChallengeStatus status = decode(answer, false, PairingChallengeStatus::read);
  if (status.challengeId != challengeId) throw BackendFailure("invalid_pairing_response");
  co_return status;
}

Task<PairingReceipt> confirmTask(Self self, std::string requestId, bool approve) {
  requirePairingInput(isIdentifier(requestId));
  auto post =
      callTask(self, "v1/pairing/confirm", {}, JSONValue::object({{"requestId", requestId}, {"approve", approve}}));
  JSONValue answer = co_await post;
  PairingReceipt receipt = decode(answer, true, PairingReceipt::read);
  if (receipt.requestId != requestId) throw BackendFailure("invalid_pairing_response", std::nullopt, true);
  co_return receipt;
}

Task<PairedDevicePage> devicesTask(Self self, std::int64_t limit, std::optional<std::string> cursor) {
  if (limit < 1 || limit > 100 || (cursor && !ChatWire::identity(*cursor, 2048))) {
    throw BackendFailure("invalid_device_query");
  }
  URLQueryItems query{{"limit", std::to_string(limit)}};
  if (cursor) query.emplace_back("cursor", *cursor);
  auto read = callTask(self, "v1/devices", std::move(query), std::nullopt);
  JSONValue answer = co_await read;
  co_return decode(answer, false, PairedDevicePage::read);
}

Task<void> revokeTask(Self self, std::string deviceId) {
  requirePairingInput(isIdentifier(deviceId));
  auto post = callTask(self, "v1/devices/revoke", {}, JSONValue::object({{"deviceId", deviceId}}));
  JSONValue answer = co_await post;
  DeviceRevokeReceipt receipt = decode(answer, true, DeviceRevokeReceipt::read);
  if (receipt.deviceId != deviceId) throw BackendFailure("invalid_pairing_response", std::nullopt, true);
}

BackendProfileStatus readStatus(const JSONValue& answer) { return BackendProfileStatus::read(answer); }

Task<BackendProfileStatus> profileStatusTask(Self self, std::optional<std::string> migrationId) {
  requireProfileRequest(!migrationId || isIdentifier(*migrationId));
  URLQueryItems query;
  if (migrationId) query.emplace_back("migrationId", *migrationId);
  auto read = callTask(self, "v1/profile/status", std::move(query), std::nullopt);
  JSONValue answer = co_await read;
  co_return decode(answer, false, readStatus);
}

Task<BackendProfileStatus> postStatusTask(Self self, std::string path, JSONValue body) {
  auto post = callTask(self, std::move(path), {}, std::move(body));
  JSONValue answer = co_await post;
  co_return decode(answer, true, readStatus);
}

// Reads the migration's status at once and one second after each answer
// until the awaited state, for at most 900 s of the executor's clock.
Task<BackendProfileStatus> observeProfile(Self self, BackendProfileStatus expected, std::string migrationId,
                                          State terminal) {
  Executor& executor = co_await currentExecutor();
  const Clock::TimePoint deadline = executor.now() + BackendControlClient::profileWaitLimit;
  for (;;) {
    if (executor.now() >= deadline) throw BackendFailure(pendingCode(terminal));
    co_await checkCancellation();
    std::optional<BackendProfileStatus> status;
    try {
      auto read = profileStatusTask(self, migrationId);
      status = co_await read;
    } catch (const BackendFailure& failure) {
      if (!isUnsettled(failure)) throw;
    }
    if (status) {
      verifyProfile(*status, expected);
      if (status->state == terminal || status->state == State::activated) co_return *status;
      if (status->state == State::aborted || status->state == State::failed) {
        throw BackendFailure("profile_" + std::string(BackendProfileStatus::rawValue(status->state)));
      }
      if (!keepsWaiting(terminal, status->state)) throw contextMismatch();
    }
    co_await sleep(BackendControlClient::profilePollPause);
  }
}

Task<BackendProfileStatus> profileTransition(Self self, std::string path, std::string migrationId,
                                             std::string sourceFingerprint, JSONValue body, State terminal) {
  auto read = profileStatusTask(self, migrationId);
  const BackendProfileStatus current = co_await read;
  if (current.migrationId != migrationId || current.sourceFingerprint != sourceFingerprint ||
      !current.targetGeneration) {
    throw contextMismatch();
  }
  std::optional<BackendProfileStatus> answered;
  try {
    auto post = postStatusTask(self, std::move(path), std::move(body));
    BackendProfileStatus status = co_await post;
    verifyProfile(status, current);
    // An activation answered "ready" has not finished yet.
    if (!(terminal == State::activated && status.state == State::ready)) answered = std::move(status);
  } catch (const BackendFailure& failure) {
    // The post may have been applied: polling settles it, never a second post.
    if (!(failure.outcomeUnknown() && isUnsettled(failure))) throw;
  }
  if (answered) co_return std::move(*answered);
  auto wait = observeProfile(self, current, std::move(migrationId), terminal);
  co_return co_await wait;
}

// The calls below check their inputs inside their tasks, so that a bad
// input fails the awaited call and sends nothing.

Task<BackendProfileStatus> prepareTask(Self self, std::string migrationId, std::string timeZone) {
  requireProfileRequest(isIdentifier(migrationId) && !timeZone.empty() &&
                        BackendSessionIdentity::isKnownTimeZone(timeZone));
  JSONValue body = JSONValue::object({{"migrationId", migrationId},
                                      {"expectedGeneration", nullptr},
                                      {"source", JSONValue::object({{"kind", "empty"}, {"timeZone", timeZone}})}});
  auto post = postStatusTask(self, "v1/profile/prepare", std::move(body));
  co_return co_await post;
}

Task<BackendProfileStatus> validateTask(Self self, std::string migrationId, std::string sourceFingerprint) {
  BackendControlClient::validateProof(migrationId, sourceFingerprint);
  JSONValue body = JSONValue::object({{"migrationId", migrationId}, {"sourceFingerprint", sourceFingerprint}});
  auto transition = profileTransition(self, "v1/profile/validate", std::move(migrationId), std::move(sourceFingerprint),
                                      std::move(body), State::ready);
  co_return co_await transition;
}

Task<BackendProfileStatus> activateTask(Self self, std::string migrationId, std::string sourceFingerprint,
                                        std::optional<std::string> expectedGeneration) {
  BackendControlClient::validateProof(migrationId, sourceFingerprint);
  requireProfileRequest(!expectedGeneration || isIdentifier(*expectedGeneration));
  JSONValue body =
      JSONValue::object({{"migrationId", migrationId},
                         {"sourceFingerprint", sourceFingerprint},
                         {"expectedGeneration", expectedGeneration ? JSONValue(*expectedGeneration) : JSONValue()}});
  auto transition = profileTransition(self, "v1/profile/activate", std::move(migrationId), std::move(sourceFingerprint),
                                      std::move(body), State::activated);
  co_return co_await transition;
}

Task<BackendProfileStatus> waitTask(Self self, BackendProfileStatus status) {
  if (status.state != State::validating || !status.migrationId || !status.sourceFingerprint) {
    throw BackendFailure("invalid_profile_status");
  }
  std::string migrationId = *status.migrationId;
  auto wait = observeProfile(self, std::move(status), std::move(migrationId), State::ready);
  co_return co_await wait;
}

Task<BackendProfileStatus> abortTask(Self self, std::string migrationId) {
  requireProfileRequest(isIdentifier(migrationId));
  auto post = postStatusTask(self, "v1/profile/abort", JSONValue::object({{"migrationId", migrationId}}));
  co_return co_await post;
}

}  // namespace

BackendControlClient::BackendControlClient(BackendConnectionCredential credential, std::string locale,
                                           std::shared_ptr<HttpSession> http, std::shared_ptr<HttpSession> zipHTTP)
    : credential_(std::move(credential)),
      locale_(std::move(locale)),
      http_(std::move(http)),
      zipHTTP_(std::move(zipHTTP)) {}

BackendControlClient::~BackendControlClient() {
  http_->invalidateAndCancel();
  zipHTTP_->invalidateAndCancel();
}

std::shared_ptr<BackendControlClient> BackendControlClient::make(BackendConnectionCredential credential,
                                                                 const HttpConfiguration& configuration,
                                                                 const std::optional<std::string>& clientLocale,
                                                                 std::shared_ptr<NativeRuntimeLog> diagnostics) {
  credential.validate();
  std::string locale = ClientLocale::resolve(clientLocale);
  auto http = BackendClient::makeSession(configuration, seconds(15), diagnostics);
  auto zipHTTP = BackendClient::makeSession(configuration, seconds(120), std::move(diagnostics));
  return std::shared_ptr<BackendControlClient>(
      new BackendControlClient(std::move(credential), std::move(locale), std::move(http), std::move(zipHTTP)));
}

std::shared_ptr<BackendControlClient> BackendControlClient::control(const BackendClient& client) {
  // The generation is no part of a credential; make() checks the rest.
  const BackendBinding& binding = client.binding();
  BackendConnectionCredential credential{binding.endpoint, binding.serverID, binding.accountID, binding.deviceID,
                                         client.token()};
  std::shared_ptr<NativeRuntimeLog> diagnostics;
  if (auto delegate = std::dynamic_pointer_cast<const NoRedirect>(client.session()->delegate())) {
    diagnostics = delegate->diagnostics();
  }
  return make(std::move(credential), client.session()->configuration(), client.clientLocale(), std::move(diagnostics));
}

void BackendControlClient::validateProof(std::string_view identifier, std::string_view proof) {
  requireProfileRequest(isIdentifier(identifier) && isSHA256Hex(proof));
}

Task<JSONValue> BackendControlClient::call(std::string path, QueryItems query, std::optional<JSONValue> body) const {
  return callTask(shared_from_this(), std::move(path), std::move(query), std::move(body));
}

Task<ConnectionSession> BackendControlClient::session() const { return sessionTask(shared_from_this()); }

Task<PairingChallenge> BackendControlClient::createPairingChallenge() const {
  return createChallengeTask(shared_from_this());
}

Task<PairingChallengeStatus> BackendControlClient::pairingChallengeStatus(std::string challengeId) const {
  return challengeStatusTask(shared_from_this(), std::move(challengeId));
}

Task<PairingReceipt> BackendControlClient::confirmPairing(std::string requestId, bool approve) const {
  return confirmTask(shared_from_this(), std::move(requestId), approve);
}

Task<PairedDevicePage> BackendControlClient::devices(std::int64_t limit, std::optional<std::string> cursor) const {
  return devicesTask(shared_from_this(), limit, std::move(cursor));
}

Task<void> BackendControlClient::revokeDevice(std::string deviceId) const {
  return revokeTask(shared_from_this(), std::move(deviceId));
}

Task<BackendProfileStatus> BackendControlClient::profileStatus(std::optional<std::string> migrationId) const {
  return profileStatusTask(shared_from_this(), std::move(migrationId));
}

Task<BackendProfileStatus> BackendControlClient::prepareEmptyProfile(std::string migrationId,
                                                                     std::string timeZone) const {
  return prepareTask(shared_from_this(), std::move(migrationId), std::move(timeZone));
}

Task<BackendProfileStatus> BackendControlClient::validateProfile(std::string migrationId,
                                                                 std::string sourceFingerprint) const {
  return validateTask(shared_from_this(), std::move(migrationId), std::move(sourceFingerprint));
}

Task<BackendProfileStatus> BackendControlClient::activateProfile(std::string migrationId, std::string sourceFingerprint,
                                                                 std::optional<std::string> expectedGeneration) const {
  return activateTask(shared_from_this(), std::move(migrationId), std::move(sourceFingerprint),
                      std::move(expectedGeneration));
}

Task<BackendProfileStatus> BackendControlClient::waitForProfileValidation(BackendProfileStatus status) const {
  return waitTask(shared_from_this(), std::move(status));
}

Task<BackendProfileStatus> BackendControlClient::abortProfile(std::string migrationId) const {
  return abortTask(shared_from_this(), std::move(migrationId));
}

}  // namespace kw
