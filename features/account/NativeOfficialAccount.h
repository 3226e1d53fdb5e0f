#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/account/NativeOfficialClientIdentity.h"
#include "features/account/NativeSteamProviding.h"
#include "features/account/NativeUpdater.h"
#include "features/account/OfficialAccountRuntime.h"
#include "platform/ItemStore.h"
#include "store/NativeStoreSeams.h"
#include "support/http/HttpConfiguration.h"

namespace kw {

// The hosted account's facade: the account and update presentations the
// store shows, the account operations (handed to the account runtime), the
// two pairing requests made as the signed-in account, and the updater.
// Lives on the executor of its caller (the main executor); made with
// std::make_shared, as integration() hands out a reference to itself.
class NativeOfficialAccount final : public OfficialIntegration,
                                    public std::enable_shared_from_this<NativeOfficialAccount> {
 public:
  // Makes no request. No secret store: the profile's default one; no
  // transport: the default secure settings; no runtime: the runtime of a
  // build that cannot sign in. The update snapshot starts as the updater's
  // state, the account snapshot as the runtime's.
  NativeOfficialAccount(std::string gatewayEndpoint, std::string backendEndpoint, NativeOfficialClientIdentity client,
                        std::filesystem::path profile, std::shared_ptr<NativeSteamProviding> steam,
                        std::shared_ptr<platform::ItemStore> secrets = nullptr,
                        std::optional<HttpConfiguration> transport = std::nullopt,
                        std::shared_ptr<OfficialAccountRuntime> runtime = nullptr);
  ~NativeOfficialAccount() override;
  NativeOfficialAccount(const NativeOfficialAccount&) = delete;
  NativeOfficialAccount& operator=(const NativeOfficialAccount&) = delete;

  // The record of operations the store is given: this facade.
  std::shared_ptr<OfficialIntegration> integration() { return shared_from_this(); }

  Task<void> startSignIn(std::string email, std::string locale) override;
  Task<void> confirmSignIn(std::string email, std::string code) override;
  // "refresh", or the Steam sign-in in the edition that signs in with Steam.
  Task<void> refreshAccount() override;
  Task<void> signOut() override;
  Task<void> activateActivity();
  Task<void> requestAccountDeletion() override;
  // Run the updater's check or install and keep its answer as the update
  // snapshot; the updater's refusal passes unchanged.
  Task<void> checkForUpdates() override;
  Task<void> installUpdate() override;
  void stop() override;

  // POST "v1/pairing/challenges" as the signed-in account: the invitation
  // to the hosted backend endpoint with the backend's challenge id and code.
  // Without a signed-in account nothing is sent and NativeError
  // "commercial_sign_in_required" is thrown; an endpoint that is neither
  // https nor loopback http sends nothing either ("invalid_binding").
  Task<PairingInvitation> createOfficialPairingChallenge() override;
  // POST "v1/pairing/confirm" {"requestId", "approve": true} as the account.
  Task<void> approveOfficialPairingRequest(std::string requestId) override;

  JSONValue accountSnapshot() const override { return account_; }
  JSONValue updateSnapshot() const override { return update_; }
  [[nodiscard]] ObserverSubscription onAccountWillChange(std::function<void()> observer) override;
  [[nodiscard]] ObserverSubscription onAccountSnapshot(std::function<void(const JSONValue&)> observer) override;
  [[nodiscard]] ObserverSubscription onUpdateWillChange(std::function<void()> observer) override;

  const std::string& gatewayEndpoint() const noexcept { return gatewayEndpoint_; }
  const std::string& backendEndpoint() const noexcept { return backendEndpoint_; }
  const NativeOfficialClientIdentity& client() const noexcept { return client_; }
  const std::shared_ptr<NativeSteamProviding>& steam() const noexcept { return steam_; }

  static constexpr std::string_view signInRequiredCode = "commercial_sign_in_required";

 private:
  Task<JSONValue> postAsAccount(std::string route, JSONValue body);
  void setAccount(JSONValue snapshot);
  void setUpdate(JSONValue snapshot);

  const std::string gatewayEndpoint_;
  const std::string backendEndpoint_;
  const NativeOfficialClientIdentity client_;
  const std::filesystem::path profile_;
  const std::shared_ptr<NativeSteamProviding> steam_;
  const std::shared_ptr<platform::ItemStore> secrets_;
  const HttpConfiguration transport_;
  const std::shared_ptr<OfficialAccountRuntime> runtime_;
  const NativeUpdater updater_;
  const bool steamSignIn_;

  JSONValue account_;
  JSONValue update_;
  ObserverList<std::function<void()>> accountWillChange_;
  ObserverList<std::function<void(const JSONValue&)>> accountSnapshots_;
  ObserverList<std::function<void()>> updateWillChange_;
};

}  // namespace kw
