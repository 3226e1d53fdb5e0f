#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/NativeStoreInputs.h"
#include "store/NativeStoreSeams.h"

namespace kw::testing {

// What the fake helpers were asked to do, in order, across all of them.
using CallLog = std::shared_ptr<std::vector<std::string>>;

class FakeAgentHooks final : public NativeAgentHooks {
 public:
  explicit FakeAgentHooks(CallLog log) : log_(std::move(log)) {}

  void setEnabled(bool value) override {
    log_->push_back(std::string("hooks.setEnabled ") + (value ? "true" : "false"));
    if (failSetEnabled) throw std::runtime_error("set enabled failed");
    enabled = value;
  }
  Task<void> setWaitNotificationsEnabled(bool value) override {
    log_->push_back(std::string("hooks.notifyWaits ") + (value ? "true" : "false"));
    notifyWaits = value;
    co_return;
  }
  Task<void> flushWaits() override {
    log_->push_back("hooks.flushWaits");
    co_return;
  }
  Task<void> start() override {
    log_->push_back("hooks.start");
    if (startFailure) std::rethrow_exception(startFailure);
    co_return;
  }
  void stop() override { log_->push_back("hooks.stop"); }
  JSONValue publicSettings() const override {
    return JSONValue::object({{"enabled", enabled}, {"notifyWaits", notifyWaits}});
  }
  JSONValue status() const override { return publicSettings(); }
  void repairHooks() override {}
  void rotateToken(const std::string&) override {}
  Task<JSONValue> setWorkspace(std::string, std::string) override { co_return JSONValue(); }
  WaitPresentation waitPresentation(const std::vector<std::string>&, const std::optional<std::string>&) const override {
    return StaleWait{};
  }

  bool enabled = false;
  bool notifyWaits = true;
  bool failSetEnabled = false;
  std::exception_ptr startFailure;

 private:
  CallLog log_;
};

class FakeWebhookConfiguration final : public NativeWebhookConfiguration {
 public:
  explicit FakeWebhookConfiguration(CallLog log) : log_(std::move(log)) {}

  Task<void> update(JSONValue patch) override {
    log_->push_back("webhook.update");
    if (updateFailure) std::rethrow_exception(updateFailure);
    policy = std::move(patch);
    co_return;
  }
  Task<void> resume() override {
    log_->push_back("webhook.resume");
    co_return;
  }
  Task<void> refresh() override {
    log_->push_back("webhook.refresh");
    co_return;
  }
  Task<void> readCurrent() override { co_return; }
  JSONValue publicSettings() const override { return JSONValue::object({{"policy", policy}}); }

  JSONValue policy;
  std::exception_ptr updateFailure;

 private:
  CallLog log_;
};

class FakeCaptureSampler final : public NativeCaptureSampler {
 public:
  explicit FakeCaptureSampler(CallLog log) : log_(std::move(log)) {}

  void stop() override {
    log_->push_back("sampler.stop");
    isRunning = false;
  }
  Task<void> sample(std::int64_t, double, ProbeCapture) override { co_return; }
  void pauseForSuspension(std::int64_t) override {}
  Task<void> prepareForTransfer(std::int64_t) override { co_return; }
  Task<void> prepareForShutdown(std::int64_t) override { co_return; }
  void finishShutdownAttempt(std::int64_t) override {}
  bool captureInFlight() const override { return false; }
  bool probeSucceeded() const override { return probed; }
  std::optional<std::string> lastOCRProvider() const override { return std::nullopt; }
  std::optional<std::int64_t> lastSuccessAt() const override { return std::nullopt; }
  bool running() const override { return isRunning; }
  std::vector<std::string> pendingOperationIDs() const override { return {}; }
  std::int64_t captureCount() const override { return count; }
  bool hasUnsubmittedFacts() const override { return false; }

  bool isRunning = true;
  bool probed = false;
  std::int64_t count = 0;

 private:
  CallLog log_;
};

// Answers the host and device methods it is given, and none other.
class FakeDeviceDispatcher final : public NativeLocalDeviceDispatcher {
 public:
  FakeDeviceDispatcher(Call call, std::map<std::string, JSONValue> answers)
      : call_(std::move(call)), answers_(std::move(answers)) {}

  Task<std::optional<JSONValue>> invokeIfLocal(std::string name, JSONValue::Object params) override {
    if (name == "host.call") co_return co_await call_(std::move(name), std::move(params));
    auto found = answers_.find(name);
    if (found == answers_.end()) co_return std::nullopt;
    co_return found->second;
  }

 private:
  Call call_;
  std::map<std::string, JSONValue> answers_;
};

// A hosted-account integration whose snapshot the test sets.
class FakeOfficial final : public OfficialIntegration {
 public:
  Task<void> startSignIn(std::string, std::string) override { co_return; }
  Task<void> confirmSignIn(std::string, std::string) override { co_return; }
  Task<void> refreshAccount() override { co_return; }
  Task<void> signOut() override { co_return; }
  Task<void> requestAccountDeletion() override { co_return; }
  Task<void> checkForUpdates() override { co_return; }
  Task<void> installUpdate() override { co_return; }
  void stop() override {}
  JSONValue accountSnapshot() const override { return account; }
  JSONValue updateSnapshot() const override { return JSONValue(); }
  ObserverSubscription onAccountWillChange(std::function<void()> observer) override {
    return willChange.add(std::move(observer));
  }
  ObserverSubscription onAccountSnapshot(std::function<void(const JSONValue&)> observer) override {
    observer(account);
    return snapshots.add(std::move(observer));
  }
  ObserverSubscription onUpdateWillChange(std::function<void()> observer) override {
    return willChange.add(std::move(observer));
  }
  void publish(JSONValue next) {
    willChange.forEach([](const auto& observer) { observer(); });
    account = std::move(next);
    snapshots.forEach([&](const auto& observer) { observer(account); });
  }

  JSONValue account = JSONValue::object({{"session", "signedOut"}});
  ObserverList<std::function<void()>> willChange;
  ObserverList<std::function<void(const JSONValue&)>> snapshots;
};

// The helpers the store makes, as fakes the test reaches after the store
// made them.
struct FakeStoreHelpers {
  CallLog log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<FakeAgentHooks> hooks = std::make_shared<FakeAgentHooks>(log);
  std::shared_ptr<FakeWebhookConfiguration> webhook = std::make_shared<FakeWebhookConfiguration>(log);
  std::shared_ptr<FakeCaptureSampler> sampler = std::make_shared<FakeCaptureSampler>(log);
  std::map<std::string, JSONValue> deviceAnswers;

  NativeStoreHelperFactories factories() {
    NativeStoreHelperFactories made;
    made.agentHooks = [this](auto, auto) { return hooks; };
    made.webhookConfiguration = [this](auto, auto) { return webhook; };
    made.captureSampler = [this](auto, auto) { return sampler; };
    made.localDeviceDispatcher = [this](NativeLocalDeviceDispatcher::Call call) {
      return std::make_shared<FakeDeviceDispatcher>(std::move(call), deviceAnswers);
    };
    return made;
  }
};

}  // namespace kw::testing
