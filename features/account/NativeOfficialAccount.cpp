#include "features/account/NativeOfficialAccount.h"

#include <chrono>
#include <exception>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/pairing/PairingInvitation.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendClient.h"
#include "backend/transport/ClientLocale.h"
#include "support/base/NativeError.h"
#include "support/documents/ClientData.h"
#include "support/documents/DistributionRegistry.h"
#include "support/http/HttpSession.h"
#include "support/http/HttpURL.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

bool signsInWithSteam(std::string_view distribution) {
  try {
    return ClientData::distribution().resolve(ClientPlatform::macos, distribution).officialSignIn ==
           DistributionOfficialSignIn::steam;
  } catch (const DistributionError&) {
    return false;
  }
}

BackendFailure invalidPairingResponse() { return BackendFailure("invalid_pairing_response", std::nullopt, true); }

}  // namespace

NativeOfficialAccount::NativeOfficialAccount(std::string gatewayEndpoint, std::string backendEndpoint,
                                             NativeOfficialClientIdentity client, std::filesystem::path profile,
                                             std::shared_ptr<NativeSteamProviding> steam,
                                             std::shared_ptr<platform::ItemStore> secrets,
                                             std::optional<HttpConfiguration> transport,
                                             std::shared_ptr<OfficialAccountRuntime> runtime)
    : gatewayEndpoint_(std::move(gatewayEndpoint)),
      backendEndpoint_(std::move(backendEndpoint)),
      client_(std::move(client)),
      profile_(std::move(profile)),
      steam_(std::move(steam)),
      secrets_(std::move(secrets)),
      transport_(transport.value_or(HttpConfiguration{})),
      runtime_(runtime ? std::move(runtime) : std::make_shared<UnavailableOfficialAccountRuntime>()),
      updater_(client_.distribution),
      steamSignIn_(signsInWithSteam(client_.distribution)),
      account_(runtime_->snapshot()),
      update_(updater_.state()) {
  // The runtime lives as long as the facade that owns it, unless a caller
  // holds it too: the destructor takes the observer back.
  runtime_->setStateObserver([this](const JSONValue& snapshot) { setAccount(snapshot); });
}

NativeOfficialAccount::~NativeOfficialAccount() { runtime_->setStateObserver({}); }

void NativeOfficialAccount::setAccount(JSONValue snapshot) {
  accountWillChange_.forEach([](const auto& observer) { observer(); });
  account_ = std::move(snapshot);
  const JSONValue current = account_;
  accountSnapshots_.forEach([&](const auto& observer) { observer(current); });
}

void NativeOfficialAccount::setUpdate(JSONValue snapshot) {
  updateWillChange_.forEach([](const auto& observer) { observer(); });
  update_ = std::move(snapshot);
}

ObserverSubscription NativeOfficialAccount::onAccountWillChange(std::function<void()> observer) {
  return accountWillChange_.add(std::move(observer));
}

ObserverSubscription NativeOfficialAccount::onAccountSnapshot(std::function<void(const JSONValue&)> observer) {
  observer(account_);
  return accountSnapshots_.add(std::move(observer));
}

ObserverSubscription NativeOfficialAccount::onUpdateWillChange(std::function<void()> observer) {
  return updateWillChange_.add(std::move(observer));
}

Task<void> NativeOfficialAccount::startSignIn(std::string email, std::string locale) {
  auto sending = runtime_->send(std::string(OfficialAccountRuntime::startSignIn),
                                {{"email", JSONValue(std::move(email))}, {"locale", JSONValue(std::move(locale))}});
  co_await sending;
}

Task<void> NativeOfficialAccount::confirmSignIn(std::string email, std::string code) {
  auto sending = runtime_->send(std::string(OfficialAccountRuntime::confirmSignIn),
                                {{"email", JSONValue(std::move(email))}, {"otp", JSONValue(std::move(code))}});
  co_await sending;
}

Task<void> NativeOfficialAccount::refreshAccount() {
  if (steamSignIn_) {
    auto signingIn = runtime_->signInWithSteam(steam_);
    co_await signingIn;
    co_return;
  }
  auto sending = runtime_->send(std::string(OfficialAccountRuntime::refresh), {});
  co_await sending;
}

Task<void> NativeOfficialAccount::signOut() {
  auto sending = runtime_->send(std::string(OfficialAccountRuntime::signOut), {});
  co_await sending;
}

Task<void> NativeOfficialAccount::activateActivity() {
  auto sending = runtime_->send(std::string(OfficialAccountRuntime::activateActivity), {});
  co_await sending;
}

Task<void> NativeOfficialAccount::requestAccountDeletion() {
  auto sending = runtime_->send(std::string(OfficialAccountRuntime::requestAccountDeletion), {});
  co_await sending;
}

Task<void> NativeOfficialAccount::checkForUpdates() {
  setUpdate(updater_.invoke("app.update.check"));
  co_return;
}

Task<void> NativeOfficialAccount::installUpdate() {
  setUpdate(updater_.invoke("app.update.install"));
  co_return;
}

void NativeOfficialAccount::stop() { runtime_->stop(); }

Task<JSONValue> NativeOfficialAccount::postAsAccount(std::string route, JSONValue body) {
  std::optional<std::string> token;
  if (runtime_->snapshot().text("session", "") == "signedIn") token = runtime_->accessToken();
  if (!token) throw NativeError(L("没登上呢。再试一次吧。"), std::string(signInRequiredCode));
  // The token goes only to the configured hosted backend, and only over
  // https (http to this machine for tests); a token that could break the
  // header it is put in is never sent.
  BackendBinding::validateEndpoint(backendEndpoint_);
  BackendClient::validateToken(*token);
  HttpSessionScope scope{BackendClient::makeSession(transport_, std::chrono::seconds(15), nullptr)};
  HttpRequest request = BackendClient::standardRequest("POST", appendingPathComponent(backendEndpoint_, route), token,
                                                       ClientLocale::resolve(std::nullopt), writeJSON(body));
  token.reset();
  auto response =
      BackendClient::response(std::move(request), scope.session, true, BackendClient::defaultAnswerCap, nullptr);
  const std::string bytes = co_await response;
  std::optional<JSONValue> answer = tryParseJSON(bytes);
  if (!answer) throw invalidPairingResponse();
  co_return std::move(*answer);
}

Task<PairingInvitation> NativeOfficialAccount::createOfficialPairingChallenge() {
  auto posting = postAsAccount("v1/pairing/challenges", JSONValue(JSONValue::Object{}));
  const JSONValue answer = co_await posting;
  const JSONValue* challengeId = answer.isObject() ? answer.find("challengeId") : nullptr;
  const JSONValue* code = answer.isObject() ? answer.find("code") : nullptr;
  if (challengeId == nullptr || challengeId->string() == nullptr || code == nullptr || code->string() == nullptr) {
    throw invalidPairingResponse();
  }
  try {
    co_return PairingInvitation::make(backendEndpoint_, *challengeId->string(), *code->string());
  } catch (const std::exception&) {
    throw invalidPairingResponse();
  }
}

Task<void> NativeOfficialAccount::approveOfficialPairingRequest(std::string requestId) {
  auto posting =
      postAsAccount("v1/pairing/confirm", JSONValue::object({{"requestId", std::move(requestId)}, {"approve", true}}));
  (void)co_await posting;
}

}  // namespace kw
