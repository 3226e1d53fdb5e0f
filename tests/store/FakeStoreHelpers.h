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
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"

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
  Task<void> flush() override {
    log_->push_back("hooks.flush");
    if (flushFailure) std::rethrow_exception(flushFailure);
    co_return;
  }
  void clearWaits() override { log_->push_back("hooks.clearWaits"); }
  JSONValue settingsObject() const override { return JSONValue::object({{"enabled", enabled}, {"port", 4318}}); }
  void saveSettings(JSONValue saved) override {
    log_->push_back("hooks.save " + writeJSON(saved));
    enabled = saved.find("enabled") && *saved.find("enabled") == JSONValue(true);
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
  // Shows every wait, naming the application in front.
  WaitPresentation waitPresentation(const std::vector<std::string>& waitIDs,
                                    const std::optional<std::string>& frontmost) const override {
    std::string ids;
    for (const std::string& id : waitIDs) ids += " " + id;
    log_->push_back("hooks.waitPresentation" + ids);
    return Present{frontmost};
  }

  bool enabled = false;
  bool notifyWaits = true;
  bool failSetEnabled = false;
  std::exception_ptr startFailure;
  std::exception_ptr flushFailure;
  // What the store made it with.
  std::string token;
  Operations operations;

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
  Task<void> readCurrent() override {
    log_->push_back("webhook.readCurrent");
    if (readTakes) co_await sleep(*readTakes);
    if (readFailure) std::rethrow_exception(readFailure);
  }
  JSONValue publicSettings() const override { return JSONValue::object({{"policy", policy}}); }
  Task<NativeWebhookCredential> credential(BackendWebhookTask task) override {
    log_->push_back("webhook.credential " + task.taskId());
    co_return NativeWebhookCredential::make("c1", "https://hooks.example.com/in", "generic", "", "", "");
  }

  JSONValue policy;
  std::exception_ptr updateFailure;
  std::exception_ptr readFailure;
  std::optional<Clock::Duration> readTakes;
  Operations operations;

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
  void start(double interval, double delta, std::int64_t rotation, std::string mode, std::int64_t days) override {
    // The sampler's own bounds.
    if (interval < 30 || interval > 1800 || delta < 0 || delta > 1) throw NativeError("invalid_capture_policy");
    log_->push_back("sampler.start " + writeJSON(JSONValue::array({interval, delta, rotation, mode, days})));
    isRunning = true;
  }
  void handleFailure(std::exception_ptr error) override {
    log_->push_back("sampler.handleFailure");
    NativeCaptureSampler::handleFailure(std::move(error));
  }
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
  // What the store made it with.
  Settings settings;
  Operations operations;

 private:
  CallLog log_;
};

// An ambient-delivery player that logs its polls; a poll can be made to
// fail, or to take a while of virtual time.
class FakeAmbientDelivery final : public NativeAmbientDelivery {
 public:
  explicit FakeAmbientDelivery(CallLog log) : log_(std::move(log)) {}
  Task<void> approve(std::string id) override {
    log_->push_back("ambient.approve " + id);
    co_return;
  }
  void cancelCandidate(const std::string& id) override { log_->push_back("ambient.cancel " + id); }
  Task<void> poll(bool canPlay) override {
    log_->push_back(canPlay ? "ambient.poll canPlay" : "ambient.poll hold");
    if (pollTakes) co_await sleep(*pollTakes);
    if (pollFails) throw NativeError("delivery_poll_failed");
  }
  Task<JSONValue> requestComment(std::string) override { co_return JSONValue(); }
  void interruptForUserChat() override {}
  void quietBegan() override {}
  void stop() override {}
  bool playing() const override { return isPlaying; }
  void cancelPlayback() override {
    log_->push_back("ambient.cancelPlayback");
    isPlaying = false;
  }
  bool pollHadWork() const override { return hadWork; }
  std::optional<std::string> attention() const override { return waiting; }

  Operations operations;
  bool isPlaying = false;
  bool pollFails = false;
  bool hadWork = false;
  std::optional<std::string> waiting;
  std::optional<Clock::Duration> pollTakes;

 private:
  CallLog log_;
};

// A device-read runner that fetches the queued reads through its
// operations, reads each and submits the outcome, as the real one does
// without its journal. A poll can be made to take a while of virtual time.
class FakeDeviceReadRunner final : public NativeDeviceReadRunner {
 public:
  FakeDeviceReadRunner(CallLog log, Operations made) : operations(std::move(made)), log_(std::move(log)) {}
  Task<void> poll() override {
    log_->push_back("reads.poll");
    if (pollTakes) co_await sleep(*pollTakes);
    std::vector<BackendDeviceReadTask> tasks = co_await operations.fetch();
    hadWork = !tasks.empty();
    for (BackendDeviceReadTask& task : tasks) {
      JSONValue outcome;
      try {
        outcome = co_await operations.read(task);
      } catch (const std::exception& error) {
        outcome = JSONValue::object({{"status", "failed"}, {"code", JSONValue(std::string(error.what()))}});
      }
      co_await operations.submit(std::move(task), std::move(outcome));
    }
  }
  bool pollHadWork() const override { return hadWork; }

  Operations operations;
  bool hadWork = false;
  std::optional<Clock::Duration> pollTakes;

 private:
  CallLog log_;
};

// A webhook runner that logs its polls; a poll can take a while.
class FakeWebhookRunner final : public NativeWebhookRunner {
 public:
  FakeWebhookRunner(CallLog log, Operations made) : operations(std::move(made)), log_(std::move(log)) {}
  Task<JSONValue> perform(BackendWebhookTask) override { co_return JSONValue(); }
  Task<void> poll() override {
    log_->push_back("webhookRunner.poll");
    if (pollTakes) co_await sleep(*pollTakes);
  }
  Operations operations;
  std::optional<Clock::Duration> pollTakes;

 private:
  CallLog log_;
};

class FakeCaptureArtifacts final : public NativeCaptureArtifacts {
 public:
  explicit FakeCaptureArtifacts(CallLog log) : log_(std::move(log)) {}
  std::filesystem::path file(const std::string&) const override { return {}; }
  JSONValue items(const std::string&) const override { return JSONValue::array({}); }
  void prune(std::int64_t) override { log_->push_back("artifacts.prune"); }

 private:
  CallLog log_;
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
  std::shared_ptr<FakeAmbientDelivery> ambient = std::make_shared<FakeAmbientDelivery>(log);
  std::shared_ptr<FakeCaptureArtifacts> artifacts = std::make_shared<FakeCaptureArtifacts>(log);
  std::shared_ptr<FakeWebhookRunner> webhookRunner;
  // The deliveries sent, by task id.
  std::vector<std::string> sent;
  // The runner the store made last, and where.
  std::shared_ptr<FakeDeviceReadRunner> reads;
  std::filesystem::path readsDirectory;
  bool readsFail = false;

  NativeStoreHelperFactories factories() {
    NativeStoreHelperFactories made;
    made.agentHooks = [this](auto, auto, std::string token, NativeAgentHooks::Operations operations) {
      if (hooks) {
        hooks->token = std::move(token);
        hooks->operations = std::move(operations);
      }
      return hooks;
    };
    made.webhookConfiguration = [this](auto, auto, NativeWebhookConfiguration::Operations operations) {
      if (webhook) webhook->operations = std::move(operations);
      return webhook;
    };
    made.webhookRunner = [this](auto, auto, NativeWebhookRunner::Operations operations) {
      webhookRunner = std::make_shared<FakeWebhookRunner>(log, std::move(operations));
      return webhookRunner;
    };
    made.webhookSend = [this](BackendWebhookTask task, NativeWebhookCredential) -> Task<JSONValue> {
      sent.push_back(task.taskId());
      JSONValue result(JSONValue::Object{{"status", JSONValue("sent")}});
      co_return result;
    };
    made.captureSampler = [this](auto, auto, NativeCaptureSampler::Settings settings, auto,
                                 NativeCaptureSampler::Operations operations) {
      if (sampler) {
        sampler->settings = std::move(settings);
        sampler->operations = std::move(operations);
      }
      return sampler;
    };
    made.captureArtifacts = [this](auto, auto) { return artifacts; };
    made.ambientDelivery = [this](auto, auto, NativeAmbientDelivery::Operations operations) {
      if (ambient) ambient->operations = std::move(operations);
      return ambient;
    };
    made.deviceReadRunner = [this](auto, std::filesystem::path directory,
                                   NativeDeviceReadRunner::Operations operations) {
      if (readsFail) throw NativeError("invalid_device_read_journal");
      readsDirectory = std::move(directory);
      reads = std::make_shared<FakeDeviceReadRunner>(log, std::move(operations));
      return reads;
    };
    return made;
  }
};

}  // namespace kw::testing
