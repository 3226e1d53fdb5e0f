#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/records/OnboardingReceiptJournal.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {

// The vault's onboarding journal, with failures a test can put in its way.
class ScriptedOnboardingJournal final : public OnboardingReceiptJournal {
 public:
  explicit ScriptedOnboardingJournal(std::shared_ptr<OnboardingReceiptJournal> inner) : inner_(std::move(inner)) {}

  Task<void> saveBackendCheck(PendingBackendCheck check) override {
    auto save = inner_->saveBackendCheck(std::move(check));
    co_await save;
  }
  Task<std::optional<PendingBackendCheck>> pendingBackendCheck(BackendBinding binding) override {
    if (pendingFailure) std::rethrow_exception(pendingFailure);
    auto lookup = inner_->pendingBackendCheck(std::move(binding));
    co_return co_await lookup;
  }
  Task<void> finishBackendCheck(PendingBackendCheck check) override {
    auto finish = inner_->finishBackendCheck(std::move(check));
    co_await finish;
  }
  Task<bool> welcomeWasDisplayed(BackendBinding binding, std::string welcomeId) override {
    auto ask = inner_->welcomeWasDisplayed(std::move(binding), std::move(welcomeId));
    co_return co_await ask;
  }
  Task<void> recordWelcomeDisplayed(BackendBinding binding, std::string welcomeId) override {
    if (recordFailure) std::rethrow_exception(recordFailure);
    auto record = inner_->recordWelcomeDisplayed(std::move(binding), std::move(welcomeId));
    co_await record;
  }

  std::exception_ptr pendingFailure;
  std::exception_ptr recordFailure;

 private:
  std::shared_ptr<OnboardingReceiptJournal> inner_;
};

// A connected store whose session keeps its onboarding journal in a vault
// over an in-memory keychain, and the fake's onboarding conversation.
class OnboardingTest : public StoreTest {
 protected:
  OnboardingTest()
      : vault(KeychainBackendStore::make("Kelwick", "profile01", std::make_shared<platform::FakeItemStore>(),
                                         [](std::function<void()> job) { job(); })),
        journal(std::make_shared<ScriptedOnboardingJournal>(vault)) {
    NativeLanguage::shared().apply("zh-CN");
  }
  ~OnboardingTest() override { NativeLanguage::shared().apply("zh-CN"); }

  std::unique_ptr<NativeStore> connectedStore(std::vector<std::string> capabilities = {}) {
    auto store = makeStore();
    bound = connect(*store, std::move(capabilities), journal);
    return store;
  }

  void onFake(const std::function<void(fake::FakeOnboarding&)>& change) { backend.withOnboarding(change); }

  // The bodies of the onboarding commands the fake received, in order.
  std::vector<JSONValue> commands() const {
    std::vector<JSONValue> bodies;
    for (const auto& request : backend.requests()) {
      if (request.route == "v1/onboarding" && request.method == "POST") bodies.push_back(parseJSON(request.body));
    }
    return bodies;
  }
  // "action" and its word ("chapter settling", "prepare paused", ...) of each
  // command, in order.
  std::vector<std::string> actions() const {
    std::vector<std::string> seen;
    for (const JSONValue& body : commands()) {
      std::string line = body.text("action", "?");
      for (const char* member : {"chapter", "recordingChoice", "welcomeId"}) {
        if (const JSONValue* value = body.find(member)) line += " " + value->text();
      }
      seen.push_back(line);
    }
    return seen;
  }
  std::int64_t expectedRevision(const JSONValue& command) const {
    return static_cast<std::int64_t>(command.number("expectedRevision", -1));
  }

  void markDisplayed(const std::string& welcomeId) { run(vault->recordWelcomeDisplayed(bound->binding(), welcomeId)); }

  std::shared_ptr<KeychainBackendStore> vault;
  std::shared_ptr<ScriptedOnboardingJournal> journal;
  std::shared_ptr<NativeBackendSession> bound;
};

}  // namespace kw::testing
