#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/account/NativeSteamProviding.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The hosted account's runtime: it signs in, keeps the account's token and
// reports the account's state. The facade hands it every account message
// and reads its token for the requests it makes as the account; the token
// goes nowhere else.
class OfficialAccountRuntime {
 public:
  // The messages the facade sends.
  static constexpr std::string_view startSignIn = "start-sign-in";        // {email, locale}
  static constexpr std::string_view confirmSignIn = "confirm-sign-in";    // {email, otp}
  static constexpr std::string_view refresh = "refresh";                  // {}
  static constexpr std::string_view activateActivity = "activate-activity";
  static constexpr std::string_view requestAccountDeletion = "request-account-deletion";
  static constexpr std::string_view signOut = "sign-out";

  virtual ~OfficialAccountRuntime() = default;

  // Runs one message; throws the runtime's failure.
  virtual Task<void> send(std::string message, JSONValue::Object body) = 0;
  // The sign-in of the Steam edition, with the Steam identity of `steam`
  // (none: the edition has no Steam client).
  virtual Task<void> signInWithSteam(std::shared_ptr<NativeSteamProviding> steam) = 0;
  // Ends the runtime's background work.
  virtual void stop() = 0;

  // The signed-in account's bearer token; none while no account is signed in.
  virtual std::optional<std::string> accessToken() const = 0;
  // The account state: {"session": "signedIn" | "signedOut", "stale", and
  // while signed in "backendAccountId"}; never the token.
  virtual JSONValue snapshot() const = 0;
  // Called on the runtime's executor with each new state.
  virtual void setStateObserver(std::function<void(const JSONValue&)> observer) = 0;
};

// The runtime of a build that cannot sign in to the hosted account: no
// account messages reach a service. Sign-in, refresh (the Steam sign-in
// too), activation and deletion fail with "official_account_unavailable";
// sign-out and stop succeed and report the signed-out state.
class UnavailableOfficialAccountRuntime final : public OfficialAccountRuntime {
 public:
  static constexpr std::string_view unavailableCode = "official_account_unavailable";
  static constexpr std::string_view unavailableText = "此版本暂不支持官方账号登录。";

  Task<void> send(std::string message, JSONValue::Object body) override;
  Task<void> signInWithSteam(std::shared_ptr<NativeSteamProviding> steam) override;
  void stop() override;

  std::optional<std::string> accessToken() const override { return std::nullopt; }
  JSONValue snapshot() const override { return signedOut(); }
  void setStateObserver(std::function<void(const JSONValue&)> observer) override { observer_ = std::move(observer); }

  // {"session": "signedOut", "stale": false}
  static JSONValue signedOut();

 private:
  void publishSignedOut() const;

  std::function<void(const JSONValue&)> observer_;
};

}  // namespace kw
