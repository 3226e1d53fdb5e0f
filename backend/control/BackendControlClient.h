#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/control/BackendZipImportReceipt.h"
#include "backend/pairing/PairedDevice.h"
#include "backend/pairing/PairingRecords.h"
#include "backend/transport/BackendClient.h"
#include "backend/transport/ConnectionSession.h"
#include "backend/vault/BackendConnectionCredential.h"
#include "support/async/Task.h"
#include "support/http/HttpConfiguration.h"
#include "support/http/HttpSession.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeRuntimeLog;

// The control plane of the account a stored credential names: the session
// check, pairing approval, the paired devices and the profile migration
// calls. It builds every request itself with the credential's bearer and
// checks every answer as its record; an answer that does not read as the
// record is "invalid_control_response" (outcome unknown after a write).
// Its fields never change. Like the backend client it lives in a
// std::shared_ptr that each call holds while it runs; the last reference
// invalidates both sessions, ending their transfers.
class BackendControlClient : public std::enable_shared_from_this<BackendControlClient> {
 public:
  using QueryItems = URLQueryItems;

  // The whole wait for a migration state, on the executor's clock.
  static constexpr std::chrono::seconds profileWaitLimit{900};
  static constexpr std::chrono::seconds profilePollPause{1};

  // Validates the credential (its failures pass), resolves the locale
  // ("invalid_client_locale") and makes the ordinary session (15 s in all)
  // and the archive upload session (120 s).
  static std::shared_ptr<BackendControlClient> make(BackendConnectionCredential credential,
                                                    const HttpConfiguration& configuration,
                                                    const std::optional<std::string>& clientLocale,
                                                    std::shared_ptr<NativeRuntimeLog> diagnostics);
  // The control client of a backend client's own binding and token, with
  // its session's configuration and runtime log: "invalid_binding" and
  // "invalid_session" for its endpoint and token, then
  // "invalid_connection_credential" for its three ids.
  static std::shared_ptr<BackendControlClient> control(const BackendClient& client);

  ~BackendControlClient();
  BackendControlClient(const BackendControlClient&) = delete;
  BackendControlClient& operator=(const BackendControlClient&) = delete;

  const BackendConnectionCredential& credential() const noexcept { return credential_; }
  const std::string& locale() const noexcept { return locale_; }
  const std::shared_ptr<HttpSession>& http() const noexcept { return http_; }
  const std::shared_ptr<HttpSession>& zipHTTP() const noexcept { return zipHTTP_; }

  // GET "v1/session"; the answer must name the credential's server, account
  // and device ("binding_mismatch"). Active or not, it is returned.
  Task<ConnectionSession> session() const;

  Task<PairingChallenge> createPairingChallenge() const;
  Task<PairingChallengeStatus> pairingChallengeStatus(std::string challengeId) const;
  Task<PairingReceipt> confirmPairing(std::string requestId, bool approve) const;
  Task<PairedDevicePage> devices(std::int64_t limit, std::optional<std::string> cursor) const;
  Task<void> revokeDevice(std::string deviceId) const;

  Task<BackendProfileStatus> profileStatus(std::optional<std::string> migrationId) const;
  Task<BackendProfileStatus> prepareEmptyProfile(std::string migrationId, std::string timeZone) const;
  // The guarded transitions: the status read first must name this
  // migration and source and a target generation; an unsettled post
  // (unreachable, interrupted, 5xx) turns into a wait for the state.
  Task<BackendProfileStatus> validateProfile(std::string migrationId, std::string sourceFingerprint) const;
  Task<BackendProfileStatus> activateProfile(std::string migrationId, std::string sourceFingerprint,
                                             std::optional<std::string> expectedGeneration) const;
  Task<BackendProfileStatus> waitForProfileValidation(BackendProfileStatus status) const;
  Task<BackendProfileStatus> abortProfile(std::string migrationId) const;

  // An identifier of at most 128 and a proof of 64 lower-case hexadecimal
  // digits; "invalid_profile_request" otherwise.
  static void validateProof(std::string_view identifier, std::string_view proof);

  // The request routine of every call: GET without a body, POST with the
  // JSON body (outcome unknown on failure), the credential's bearer, a
  // 1 MiB cap; the answer as JSON, or "invalid_control_response" when it is
  // not JSON.
  Task<JSONValue> call(std::string path, QueryItems query, std::optional<JSONValue> body) const;

  // Profile ZIP import. The import id is the ZIP's SHA-256 in lower-case
  // hexadecimal ("invalid_profile_request" otherwise, nothing sent). The
  // upload streams the file on the archive session without holding it; the
  // writes are sent with their outcome unknown until a receipt answers. A
  // receipt for another import is "profile_import_context_mismatch".
  Task<BackendZipImportReceipt> importProfileZip(std::string file, std::string importId, bool replaceProfile) const;
  // A receipt that does not read is "invalid_control_response" here.
  Task<BackendZipImportReceipt> importReceipt(std::string importId) const;
  Task<BackendZipImportReceipt> retryZipImport(std::string importId) const;
  // Succeeds only when the receipt says "cancelled"; any other state is
  // "profile_abort_unknown".
  Task<void> cancelZipImport(std::string importId) const;

 private:
  BackendControlClient(BackendConnectionCredential credential, std::string locale, std::shared_ptr<HttpSession> http,
                       std::shared_ptr<HttpSession> zipHTTP);

  const BackendConnectionCredential credential_;
  const std::string locale_;
  const std::shared_ptr<HttpSession> http_;
  const std::shared_ptr<HttpSession> zipHTTP_;
};

}  // namespace kw
