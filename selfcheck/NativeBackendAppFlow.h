#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/session/BackendDelivery.h"
#include "backend/session/OnboardingConsentRecords.h"
#include "backend/session/OnboardingView.h"
#include "store/NativeStore.h"
#include "support/async/Task.h"
#include "support/async/Watchdog.h"
#include "support/json/JSONValue.h"
#include "support/json/Published.h"

namespace kw {
class NativePetRendering;
}
namespace kw::platform {
class ItemStore;
}

namespace kw::selfcheck {

// What the command line asked of one backend-flow run, already checked by
// the launch: the report folder (made, empty), the private input file and
// the switches.
struct NativeBackendFlowSetup {
  std::filesystem::path directory;
  std::optional<std::filesystem::path> input;
  bool pairingInput = false;
  std::filesystem::path profile;
  std::string keychainService;
  bool cleanupRequested = false;
  bool pairingOnly = false;
  bool chatRequested = false;
  bool domainsRequested = false;
  bool reviewRequested = false;
};

// The store as the connection step drives it. The program implements it
// over its central store; tests over a fake. Called on the main executor.
class NativeBackendFlowStore {
 public:
  virtual ~NativeBackendFlowStore() = default;

  virtual const Published<JSONValue>& snapshot() const = 0;
  virtual const Published<std::optional<std::string>>& error() const = 0;

  virtual Task<void> connectSavedBackend() = 0;
  virtual Task<void> connectBackend(std::string endpoint, std::string token) = 0;
  virtual Task<void> requestBackendPairing(std::string endpoint, std::string challengeId, std::string code,
                                           std::string label) = 0;
  virtual Task<void> completeBackendPairing() = 0;
  virtual Task<void> initializeEmptyBackendProfile() = 0;

  virtual bool isConnected() const = 0;
  virtual bool hasPendingPairing() const = 0;
  // An inactive profile is shown at all, and whether its state is
  // uninitialized.
  virtual bool hasInactiveProfile() const = 0;
  virtual bool inactiveProfileUninitialized() const = 0;
  virtual std::optional<NativeConnectionFailure> connectionFailure() const = 0;
  // A helper process that would still run the old business engine; ended
  // ones are reaped by the look.
  virtual bool legacyEngineRunning() = 0;
};

// The running program as the run drives it once the store is bound: the
// store, the speech output, the workbench window and the character
// renderer. The program implements it over its own; tests over fakes.
// Called on the main executor.
class NativeBackendFlowProgram {
 public:
  virtual ~NativeBackendFlowProgram() = default;

  // --- The window and the renderer ---

  virtual bool windowVisible() const = 0;
  // The window's content as PNG; none when nothing could be drawn.
  virtual std::optional<std::string> windowPicture() = 0;
  virtual NativePetRendering& renderer() = 0;
  // A helper process that would still run the old business engine.
  virtual bool legacyEngineRunning() = 0;

  // --- The store ---

  virtual std::string presentationId() const = 0;
  virtual std::string presentationVersion() const = 0;
  // The store's helpers bring a speech synthesizer of their own.
  virtual bool injectedSynthesizer() const = 0;
  virtual std::optional<OnboardingView> onboarding() const = 0;
  virtual bool hasOnboardingWelcome() const = 0;
  virtual std::optional<ModelSharingConsent> modelSharingConsent() const = 0;
  virtual Task<void> setModelSharingConsent(bool enabled) = 0;
  virtual Task<void> setOnboardingChapter(std::string chapter) = 0;
  virtual Task<void> checkOnboardingBackend() = 0;
  virtual Task<void> refreshOnboarding() = 0;
  virtual Task<void> prepareOnboarding(bool recording) = 0;
  virtual Task<void> completeOnboarding() = 0;
  // By the tab's raw value ("todo", "brannock", "review").
  virtual void setWorkbenchTab(const std::string& tab) = 0;
  virtual std::int64_t workspacePlaybackRevision() const = 0;
  // Sends a chat message from the workbench without voice.
  virtual Task<bool> sendChat(std::string text) = 0;
  virtual bool isBusy() const = 0;
  virtual std::string lastReply() const = 0;
  virtual std::optional<std::string> lastChatTerminalStatus() const = 0;
  virtual std::optional<std::string> lastChatErrorCode() const = 0;
  virtual Task<JSONValue> chatRequest(std::string name, JSONValue::Object params, std::string role) = 0;
  using ChatEventHandler = std::function<void(const JSONValue& event)>;
  virtual ChatEventHandler onChatEvent() const = 0;
  virtual void setOnChatEvent(ChatEventHandler handler) = 0;
  using AmbientPlayback = std::function<Task<std::string>(BackendDelivery delivery, std::function<bool()> started)>;
  virtual AmbientPlayback onAmbientPlayback() const = 0;
  virtual void setOnAmbientPlayback(AmbientPlayback playback) = 0;

  // The store's dotted command bus.
  virtual Task<JSONValue> invoke(std::string name, JSONValue::Object params) = 0;
  virtual Task<void> patchSettings(JSONValue::Object patch) = 0;
  virtual std::optional<std::string> storeError() const = 0;
  virtual Task<void> refreshActivityOperations() = 0;
  // The store's receipt of an activity operation; none while it has none.
  virtual std::optional<JSONValue> activityReceipt(const std::string& operationId) const = 0;
  // Both the store's host-call hook and a bound session are there.
  virtual bool commentDeviceAvailable() const = 0;
  // A host call through the store's hook.
  virtual Task<JSONValue> deviceCall(std::string name, JSONValue::Object params) = 0;
  // The generation of the bound session's binding; none without a session.
  virtual std::optional<std::string> bindingGeneration() const = 0;
  // The candidate ids of the deliveries the backend still queues for this
  // device.
  virtual Task<std::vector<std::string>> pendingCandidateIds() = 0;

  // --- The speech output ---

  virtual bool speaking() const = 0;
  // "synthesized" or "system" once a speech played to its end, else "none".
  virtual std::string lastPlaybackSource() const = 0;
  virtual bool lastSynthesisFailed() const = 0;
  virtual std::optional<std::string> lastSynthesisFailureCode() const = 0;
};

// One backend-flow acceptance run: it clears a throw-away profile's
// backend records, or binds the profile to a backend and then drives the
// running program, and records everything it sees in "backend-flow.json".
// Lives on the main executor; every wait is a sleep on its clock.
class NativeBackendAppFlow {
 public:
  // `terminate` queues the program's ordinary quit; `uptime` is the clock
  // the sleeps run on, in seconds.
  NativeBackendAppFlow(NativeBackendFlowSetup setup, std::function<void()> terminate,
                       std::function<double()> uptime);
  ~NativeBackendAppFlow();
  NativeBackendAppFlow(const NativeBackendAppFlow&) = delete;
  NativeBackendAppFlow& operator=(const NativeBackendAppFlow&) = delete;

  const NativeBackendFlowSetup& setup() const noexcept { return setup_; }
  const std::map<std::string, JSONValue>& facts() const noexcept { return facts_; }
  const std::set<std::string>& observedUIDomains() const noexcept { return observedUIDomains_; }
  const std::set<std::string>& observedUIErrors() const noexcept { return observedUIErrors_; }

  // Rewrites the report whole, with what the observers have seen; a
  // failed write keeps the previous report.
  void writeReport();

  // The code of one part of a store error as the report may show it: a
  // known code as it is, cancellation as "cancelled", anything else as
  // "ui_error", so that no free text reaches the report.
  static std::string safeUIErrorCode(std::string_view text);
  // The data domains the store's snapshot marks stale, sorted.
  static std::vector<std::string> staleUIDomains(const JSONValue& snapshot);

  // Starts recording the stale domains and error codes the store
  // publishes, current values first; kept until the flow ends.
  void observe(const NativeBackendFlowStore& store);

  // --backend-flow-cleanup: removes the saved binding and every vault
  // record of the profile from `keychain`, reports and quits. Never
  // throws. `launch` is for tests that decide where keychain work runs.
  Task<void> cleanup(std::shared_ptr<platform::ItemStore> keychain, WorkLauncher launch = {});
  // Binds the store as the command line asks; throws on every failure
  // without writing the report.
  Task<void> connect(NativeBackendFlowStore& store);
  // Reports a failed connection step and quits.
  void connectionFailed(const std::exception_ptr& error);
  // The checks over the bound program, in their fixed order; reports and
  // quits. Never throws.
  Task<void> run(NativeBackendFlowProgram& program);

  // A finished playback of an ambient delivery; counts while a comment is
  // awaited.
  void recordCommentPlayback(const BackendDelivery& delivery, const std::string& outcome);

 private:
  void set(std::string key, JSONValue value) { facts_[std::move(key)] = std::move(value); }
  void finish();
  Task<void> runChecks(NativeBackendFlowProgram& program);
  Task<void> runDomains(NativeBackendFlowProgram& program);
  Task<void> captureLoop(NativeBackendFlowProgram& program, const std::set<std::string>& earlier);
  Task<void> runReview(NativeBackendFlowProgram& program, JSONValue item, bool generateRecap);
  Task<void> awaitComment(NativeBackendFlowProgram& program, const std::string& batchId);
  // Writes the window's content as PNG into the report folder.
  void captureWindow(NativeBackendFlowProgram& program, const std::string& name);
  void armCommentPlayback(std::string generation);

  std::set<std::string> presenceIntents_;
  int doneCount_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  NativeBackendFlowSetup setup_;
  std::function<void()> terminate_;
  std::function<double()> uptime_;
  std::map<std::string, JSONValue> facts_;
  std::set<std::string> observedUIDomains_;
  std::set<std::string> observedUIErrors_;
  std::optional<std::string> commentObservationGeneration_;
  ObserverSubscription snapshotObservation_;
  ObserverSubscription errorObservation_;
};

}  // namespace kw::selfcheck
