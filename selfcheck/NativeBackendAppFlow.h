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

#include "store/NativeStore.h"
#include "support/async/Task.h"
#include "support/async/Watchdog.h"
#include "support/json/JSONValue.h"
#include "support/json/Published.h"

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

 private:
  void set(std::string key, JSONValue value) { facts_[std::move(key)] = std::move(value); }
  void finish();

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
