#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    if (startTakes) co_await sleep(*startTakes);
    if (startFailure) std::rethrow_exception(startFailure);
  }
  void stop() override { log_->push_back("hooks.stop"); }
  JSONValue publicSettings() const override {
    JSONValue shown = JSONValue::object({{"enabled", enabled}, {"notifyWaits", notifyWaits}});
    if (!workspaces.isNull()) shown.mutableObject()->insert_or_assign("workspaces", workspaces);
    return shown;
  }
  JSONValue status() const override { return publicSettings(); }
  void repairHooks() override { log_->push_back("hooks.repair"); }
  void rotateToken(const std::string& value) override {
    log_->push_back("hooks.rotateToken");
    token = value;
  }
  Task<JSONValue> setWorkspace(std::string root, std::string status) override {
    log_->push_back("hooks.setWorkspace " + root + " " + status);
    co_return JSONValue();
  }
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
  JSONValue workspaces;  // null: none in the settings
  bool failSetEnabled = false;
  std::string token;
  std::exception_ptr startFailure;
  std::optional<Clock::Duration> startTakes;
  std::exception_ptr flushFailure;
  // What the store made it with (the token above too).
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
  JSONValue publicSettings() const override {
    return JSONValue::object({{"policy", policy}, {"configurationPending", pending}});
  }
  Task<NativeWebhookCredential> credential(BackendWebhookTask task) override {
    log_->push_back("webhook.credential " + task.taskId());
    co_return NativeWebhookCredential::make("c1", "https://hooks.example.com/in", "generic", "", "", "");
  }

  JSONValue policy;
  bool pending = false;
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
  Task<void> sample(std::int64_t now, double minimumDelta, ProbeCapture probe) override {
    log_->push_back("sampler.sample " + std::to_string(now) + " " + std::to_string(minimumDelta) +
                    (probe ? " probe" : ""));
    sampled = Sample{now, minimumDelta, static_cast<bool>(probe)};
    if (whenSampled) whenSampled();
    if (sampleTakes) co_await sleep(*sampleTakes);
    if (probeResult) probed = *probeResult;
  }
  void pauseForSuspension(std::int64_t) override {
    log_->push_back("sampler.pause");
    if (pauseFailure) std::rethrow_exception(pauseFailure);
  }
  Task<void> prepareForTransfer(std::int64_t) override {
    log_->push_back("sampler.settle");
    if (settleFailure) std::rethrow_exception(settleFailure);
    co_return;
  }
  Task<void> prepareForShutdown(std::int64_t) override {
    log_->push_back("sampler.prepareForShutdown");
    if (shutdownTakes) co_await sleep(*shutdownTakes);
    if (shutdownFailure) std::rethrow_exception(shutdownFailure);
  }
  void finishShutdownAttempt(std::int64_t) override { log_->push_back("sampler.finish"); }
  bool captureInFlight() const override { return inFlight; }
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
  bool probeSucceeded() const override { return probed; }
  std::optional<std::string> lastOCRProvider() const override { return ocrProvider; }
  std::optional<std::int64_t> lastSuccessAt() const override { return successAt; }
  bool running() const override { return isRunning; }
  std::vector<std::string> pendingOperationIDs() const override { return pending; }
  std::int64_t captureCount() const override { return count; }
  bool hasUnsubmittedFacts() const override { return unsubmitted; }

  std::exception_ptr pauseFailure;
  std::exception_ptr settleFailure;
  std::exception_ptr shutdownFailure;
  std::optional<Clock::Duration> shutdownTakes;
  bool unsubmitted = false;
  bool isRunning = true;
  bool probed = false;
  struct Sample {
    std::int64_t now = 0;
    double minimumDelta = 0;
    bool withProbe = false;
  };
  std::optional<Sample> sampled;
  std::function<void()> whenSampled;
  std::int64_t count = 0;
  bool inFlight = false;
  // What the next sample finds the probe to be; none leaves it.
  std::optional<bool> probeResult;
  std::optional<Clock::Duration> sampleTakes;
  std::optional<std::string> ocrProvider;
  std::optional<std::int64_t> successAt;
  std::vector<std::string> pending;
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
  Task<JSONValue> requestComment(std::string id) override {
    log_->push_back("ambient.comment " + id);
    co_return JSONValue::object({{"batch", JSONValue(id)}});
  }
  void interruptForUserChat() override {}
  void quietBegan() override {
    log_->push_back("ambient.quietBegan");
    if (quietFails) throw NativeError("ambient_quiet_failed");
  }
  void stop() override { log_->push_back("ambient.stop"); }
  bool playing() const override { return isPlaying; }
  void cancelPlayback() override {
    log_->push_back("ambient.cancelPlayback");
    isPlaying = false;
  }
  bool pollHadWork() const override { return hadWork; }
  std::optional<std::string> attention() const override { return waiting; }

  Operations operations;
  bool isPlaying = false;
  bool quietFails = false;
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

// A hosted-account integration whose snapshot the test sets. Its
// operations are logged (with what they were given) and fail when the test
// names them in `failing`; `afterRefresh` becomes the account on a refresh.
class FakeOfficial final : public OfficialIntegration {
 public:
  Task<void> startSignIn(std::string email, std::string locale) override {
    return step("startSignIn " + email + " " + locale);
  }
  Task<void> confirmSignIn(std::string email, std::string code) override {
    return step("confirmSignIn " + email + " " + code);
  }
  Task<void> refreshAccount() override {
    if (afterRefresh) account = *afterRefresh;
    return step("refreshAccount");
  }
  Task<void> signOut() override { return step("signOut"); }
  Task<void> requestAccountDeletion() override { return step("requestAccountDeletion"); }
  Task<void> checkForUpdates() override { return step("checkForUpdates"); }
  Task<void> installUpdate() override { return step("installUpdate"); }
  void stop() override { stops += 1; }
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
  JSONValue updateSnapshot() const override { return JSONValue::object({{"update", "idle"}}); }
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
  std::optional<JSONValue> afterRefresh;
  std::vector<std::string> calls;
  std::set<std::string> failing;
  int stops = 0;
  // What the account offers and does: the invitation it creates, and the
  // approval it gives (none: the backend never sees one).
  std::optional<PairingInvitation> invitation;
  std::exception_ptr challengeFailure;
  std::function<void(const std::string&)> approve;
  ObserverList<std::function<void()>> willChange;
  ObserverList<std::function<void(const JSONValue&)>> snapshots;

 private:
  Task<void> step(std::string call) {
    calls.push_back(call);
    const std::string name = call.substr(0, call.find(' '));
    if (failing.contains(name)) throw NativeError(name + "_failed");
    co_return;
  }
};

// A download cache that answers the file the test names.
class FakeRemoteArtifact final : public NativeRemoteArtifact {
 public:
  explicit FakeRemoteArtifact(CallLog log) : log_(std::move(log)) {}
  Task<std::filesystem::path> download(std::string id) override {
    log_->push_back("remote.download " + id);
    if (downloadTakes) co_await sleep(*downloadTakes);
    co_return file;
  }
  void clear() override { log_->push_back("remote.clear"); }

  std::filesystem::path file;
  std::optional<Clock::Duration> downloadTakes;

 private:
  CallLog log_;
};

class FakeCaptureArtifacts final : public NativeCaptureArtifacts {
 public:
  explicit FakeCaptureArtifacts(CallLog log = nullptr) : log_(std::move(log)) {}
  std::filesystem::path file(const std::string& id) const override {
    if (!files.contains(id)) throw NativeError("local_artifact_unavailable");
    return files.at(id);
  }
  JSONValue items(const std::string&) const override { return JSONValue(JSONValue::Array{}); }
  void prune(std::int64_t) override {
    if (log_) log_->push_back("artifacts.prune");
  }
  std::map<std::string, std::filesystem::path> files;

 private:
  CallLog log_;
};

// An export step that takes `takes` of virtual time and then answers or fails.
class FakeProfileExporter final : public NativeProfileExporter {
 public:
  explicit FakeProfileExporter(CallLog log) : log_(std::move(log)) {}
  Task<JSONValue> exportTo(std::filesystem::path destination) override {
    log_->push_back("export.to " + destination.filename().string());
    if (takes) co_await sleep(*takes);
    if (failure) std::rethrow_exception(failure);
    co_return JSONValue::object({{"status", "exported"}});
  }
  void stop() override {}

  std::optional<Clock::Duration> takes;
  std::exception_ptr failure;

 private:
  CallLog log_;
};

// Runs nothing; logs each poll, which can be made to take a while.
class FakeWebhookRunner final : public NativeWebhookRunner {
 public:
  explicit FakeWebhookRunner(CallLog log) : log_(std::move(log)) {}
  Task<JSONValue> perform(BackendWebhookTask) override {
    log_->push_back("runner.perform");
    co_return JSONValue::object({{"delivered", true}});
  }
  Task<void> poll() override {
    log_->push_back("webhook.poll");
    if (pollTakes) co_await sleep(*pollTakes);
    if (pollFailure) std::rethrow_exception(pollFailure);
  }
  // What the store made it with.
  Operations operations;
  std::optional<Clock::Duration> pollTakes;
  std::exception_ptr pollFailure;

 private:
  CallLog log_;
};

// Calendar import that logs its switch and remembers the upload it was given.
class FakeCalendarImport final : public NativeCalendarImport {
 public:
  explicit FakeCalendarImport(CallLog log, NativeStoreHelperFactories::CalendarUpload send = {})
      : upload(std::move(send)), log_(std::move(log)) {}
  bool enabled() const override { return on; }
  Task<void> setEnabled(bool value) override {
    log_->push_back(std::string("calendar.setEnabled ") + (value ? "true" : "false"));
    on = value;
    co_return;
  }
  Task<void> start() override {
    log_->push_back("calendar.start");
    if (startTakes) co_await sleep(*startTakes);
  }
  void stop() override { log_->push_back("calendar.stop"); }

  bool on = false;
  std::optional<Clock::Duration> startTakes;
  NativeStoreHelperFactories::CalendarUpload upload;

 private:
  CallLog log_;
};

// A legacy profile importer whose steps answer what the test set: a
// session, or a failure that may leave a journal record behind.
class FakeProfileImporter final : public NativeProfileImporter {
 public:
  explicit FakeProfileImporter(CallLog log) : log_(std::move(log)) {}
  Task<std::shared_ptr<NativeBackendSession>> begin(std::filesystem::path source, bool replace) override {
    log_->push_back("importer.begin " + source.filename().string() + (replace ? " replace" : ""));
    return finish();
  }
  Task<std::shared_ptr<NativeBackendSession>> resume() override {
    log_->push_back("importer.resume");
    return finish();
  }
  Task<void> abort() override {
    log_->push_back("importer.abort");
    if (abortFailure) std::rethrow_exception(abortFailure);
    record.reset();
    co_return;
  }
  void stop() override { log_->push_back("importer.stop"); }
  std::optional<JSONValue> pending() const override { return record; }
  std::int64_t skippedCount() const override { return skipped; }

  std::vector<NativeProfileSourceProgress> progress;
  std::shared_ptr<NativeBackendSession> session;
  std::exception_ptr failure;
  std::exception_ptr abortFailure;
  std::optional<JSONValue> record;
  std::optional<JSONValue> recordOnFailure;
  std::int64_t skipped = 0;

 private:
  Task<std::shared_ptr<NativeBackendSession>> finish() {
    for (const NativeProfileSourceProgress& step : progress) {
      if (onProgress) onProgress(step);
    }
    if (failure) {
      if (recordOnFailure) record = recordOnFailure;
      std::rethrow_exception(failure);
    }
    co_return session;
  }
  CallLog log_;
};

// A correction undo that runs the script a test gives it over the calls
// the store wired; without one it reads the revision and submits once.
class FakeCorrectionUndo final : public NativeActivityCorrectionUndo {
 public:
  using Script = std::function<Task<std::optional<JSONValue>>(NativeCorrectionUndoCalls& calls, std::string token,
                                                              bool recovering)>;
  FakeCorrectionUndo(CallLog log, NativeCorrectionUndoCalls calls, Script script)
      : calls_(std::move(calls)), script_(std::move(script)), log_(std::move(log)) {}

  Task<std::optional<JSONValue>> undo(std::string token, bool recovering) override {
    log_->push_back("undo " + token + (recovering ? " recovering" : ""));
    if (script_) {
      auto scripted = script_(calls_, std::move(token), recovering);
      co_return co_await scripted;
    }
    auto read = calls_.revision();
    const std::int64_t revision = co_await read;
    auto submit = calls_.submit(std::move(token), revision, "0C1E5B3A-6F2D-4B8E-9A7C-1D2E3F405162");
    co_return co_await submit;
  }

 private:
  NativeCorrectionUndoCalls calls_;
  Script script_;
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
  std::shared_ptr<FakeRemoteArtifact> remote = std::make_shared<FakeRemoteArtifact>(log);
  std::shared_ptr<FakeProfileExporter> exporter = std::make_shared<FakeProfileExporter>(log);
  // Where the store asked its remote artifacts and exporter to live.
  std::vector<std::filesystem::path> folders;
  std::shared_ptr<FakeWebhookRunner> webhookRunner = std::make_shared<FakeWebhookRunner>(log);
  std::shared_ptr<FakeProfileImporter> importer = std::make_shared<FakeProfileImporter>(log);
  std::shared_ptr<FakeCalendarImport> calendar = std::make_shared<FakeCalendarImport>(log);
  // The uploads calendar import was handed, one per start.
  std::vector<NativeStoreHelperFactories::CalendarUpload> calendarUploads;
  bool importerAvailable = true;
  std::shared_ptr<FakeCaptureArtifacts> artifacts = std::make_shared<FakeCaptureArtifacts>(log);
  // The webhook deliveries sent, by task id.
  std::vector<std::string> sent;
  // The device-read runner the store made last, and where.
  std::shared_ptr<FakeDeviceReadRunner> reads;
  std::filesystem::path readsDirectory;
  bool readsFail = false;

  // What each correction undo runs, and where the store put its journal.
  FakeCorrectionUndo::Script undoScript;
  std::vector<std::filesystem::path> undoDirectories;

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
      if (webhookRunner) webhookRunner->operations = std::move(operations);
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
    made.remoteArtifact = [this](std::filesystem::path folder, auto) {
      folders.push_back(folder);
      return remote;
    };
    made.profileExporter = [this](std::filesystem::path folder, auto) {
      folders.push_back(folder);
      return exporter;
    };
    made.calendarImport = [this](std::filesystem::path, NativeStoreHelperFactories::CalendarUpload upload) {
      calendarUploads.push_back(upload);
      calendar->upload = std::move(upload);
      return calendar;
    };
    made.profileImporter = [this](auto, auto, auto, auto) { return importerAvailable ? importer : nullptr; };
    made.captureArtifacts = [this](auto, auto) { return artifacts; };
    made.correctionUndo = [this](BackendBinding, std::filesystem::path directory, NativeCorrectionUndoCalls calls) {
      undoDirectories.push_back(std::move(directory));
      return std::make_shared<FakeCorrectionUndo>(log, std::move(calls), undoScript);
    };
    return made;
  }
};

}  // namespace kw::testing
