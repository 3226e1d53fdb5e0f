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
    if (startTakes) co_await sleep(*startTakes);
    if (startFailure) std::rethrow_exception(startFailure);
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
  std::optional<Clock::Duration> startTakes;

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

  bool isPlaying = false;
  bool pollFails = false;
  std::optional<Clock::Duration> pollTakes;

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
  Task<PairingInvitation> createOfficialPairingChallenge() override {
    calls.push_back("challenge");
    if (challengeFailure) std::rethrow_exception(challengeFailure);
    if (!invitation) throw NativeError("official_sign_in_required");
    co_return *invitation;
  }
  Task<void> approveOfficialPairingRequest(std::string requestId) override {
    calls.push_back("approve " + requestId);
    if (approve) approve(requestId);
    co_return;
  }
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
  // What the account offers and does: the invitation it creates, and the
  // approval it gives (none: the backend never sees one).
  std::optional<PairingInvitation> invitation;
  std::exception_ptr challengeFailure;
  std::function<void(const std::string&)> approve;
  std::vector<std::string> calls;
  ObserverList<std::function<void()>> willChange;
  ObserverList<std::function<void(const JSONValue&)>> snapshots;
};

class FakeCaptureArtifacts final : public NativeCaptureArtifacts {
 public:
  std::filesystem::path file(const std::string&) const override { throw NativeError("local_artifact_unavailable"); }
  JSONValue items(const std::string&) const override { return JSONValue(JSONValue::Array{}); }
};

// A calendar import whose start can be held until the test lets it go.
class FakeCalendarImport final : public NativeCalendarImport {
 public:
  explicit FakeCalendarImport(CallLog log) : log_(std::move(log)) {}
  bool enabled() const override { return true; }
  Task<void> setEnabled(bool) override { co_return; }
  Task<void> start() override {
    log_->push_back("calendar.start");
    if (startTakes) co_await sleep(*startTakes);
  }
  void stop() override { log_->push_back("calendar.stop"); }

  std::optional<Clock::Duration> startTakes;

 private:
  CallLog log_;
};

// A legacy importer that only holds its journal record.
class FakeProfileImporter final : public NativeProfileImporter {
 public:
  explicit FakeProfileImporter(CallLog log) : log_(std::move(log)) {}
  Task<std::shared_ptr<NativeBackendSession>> begin(std::filesystem::path, bool) override { co_return nullptr; }
  Task<std::shared_ptr<NativeBackendSession>> resume() override { co_return nullptr; }
  Task<void> abort() override { co_return; }
  void stop() override { log_->push_back("importer.stop"); }
  std::optional<PendingProfileImport> pending() const override { return record; }

  std::optional<PendingProfileImport> record;

 private:
  CallLog log_;
};

// The helpers the store makes, as fakes the test reaches after the store
// made them.
struct FakeStoreHelpers {
  CallLog log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<FakeAgentHooks> hooks = std::make_shared<FakeAgentHooks>(log);
  std::shared_ptr<FakeWebhookConfiguration> webhook = std::make_shared<FakeWebhookConfiguration>(log);
  std::shared_ptr<FakeCaptureSampler> sampler = std::make_shared<FakeCaptureSampler>(log);
  std::shared_ptr<FakeAmbientDelivery> ambient = std::make_shared<FakeAmbientDelivery>(log);
  std::shared_ptr<FakeCalendarImport> calendar = std::make_shared<FakeCalendarImport>(log);
  std::shared_ptr<FakeProfileImporter> importer = std::make_shared<FakeProfileImporter>(log);
  // The uploads calendar import was handed, one per start.
  std::vector<NativeStoreHelperFactories::CalendarUpload> calendarUploads;
  bool importerAvailable = true;

  NativeStoreHelperFactories factories() {
    NativeStoreHelperFactories made;
    made.agentHooks = [this](auto, auto) { return hooks; };
    made.webhookConfiguration = [this](auto, auto) { return webhook; };
    made.captureSampler = [this](auto, auto) { return sampler; };
    made.ambientDelivery = [this](auto, auto) { return ambient; };
    made.captureArtifacts = [](auto, auto) { return std::make_shared<FakeCaptureArtifacts>(); };
    made.calendarImport = [this](auto, NativeStoreHelperFactories::CalendarUpload upload) {
      calendarUploads.push_back(std::move(upload));
      return calendar;
    };
    made.profileImporter = [this](auto) { return importerAvailable ? importer : nullptr; };
    return made;
  }
};

}  // namespace kw::testing
