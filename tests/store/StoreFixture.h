#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/connection/NativeBackendConnection.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "services/NativeObservability.h"
#include "platform/fake/FakeItemStore.h"
#include "services/NativeUserDefaults.h"
#include "store/NativeStore.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/log/NativeRuntimeLog.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/store/FakeStoreHelpers.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {

// A reporter that counts what the observability service sends.
class CountingReporter final : public CrashReporter {
 public:
  void start(CrashReporterOptions) override {}
  void captureMessage(const std::string& text, const std::string&, const std::map<std::string, std::string>&,
                      const std::vector<std::string>&) override {
    sent.push_back(text);
  }
  void addBreadcrumb(CrashBreadcrumb) override {}
  std::vector<std::string> sent;
};

// A store on a temporary profile, run on a manual executor in virtual
// time, reporting into a reporting state of its own, and a fake backend
// whose domain routes answer from their documents.
class StoreTest : public FakeBackendTest {
 protected:
  // The domain scenario without its queued fixtures: every domain route is
  // answered from the fake's stateful documents unless a test scripts one.
  static fake::FakeScenario domainScenario() {
    fake::FakeScenario scenario = fake::FakeScenario::load(KW_DOMAIN_SCENARIO);
    scenario.routes.clear();
    return scenario;
  }

  std::shared_ptr<NativeBackendSession> session(std::vector<std::string> capabilities,
                                                std::shared_ptr<OnboardingReceiptJournal> onboardingJournal = nullptr) {
    fake::FakeAccount account = backend.account();
    BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                  account.deviceId, account.generation);
    auto client = BackendClient::make(binding, account.tokens.front(), nullptr, configuration, "en-US", nullptr);
    return std::make_shared<NativeBackendSession>(client, capabilities, std::move(onboardingJournal), nullptr);
  }

  // A session whose client journals its chats, and whose activity jobs
  // are journaled, in a vault on an in-memory item store, as a bound
  // profile's are.
  std::shared_ptr<NativeBackendSession> journaledSession(std::vector<std::string> capabilities = {}) {
    journalItems = std::make_shared<platform::FakeItemStore>();
    vault = KeychainBackendStore::make("Kelwick", "profile01", journalItems, [](std::function<void()> job) { job(); });
    fake::FakeAccount account = backend.account();
    BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                  account.deviceId, account.generation);
    auto client = BackendClient::make(binding, account.tokens.front(), vault, configuration, "en-US", nullptr);
    return std::make_shared<NativeBackendSession>(client, std::move(capabilities), vault, vault);
  }

  StoreTest()
      : FakeBackendTest(domainScenario()),
        defaults(std::make_shared<MemoryUserDefaults>()),
        observability(
            defaults,
            [](NativeDailyReportCap::Date date) {
              const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
              return NativeDailyReportCap::CivilDay{static_cast<int>(day.year()),
                                                    static_cast<int>(static_cast<unsigned>(day.month())),
                                                    static_cast<int>(static_cast<unsigned>(day.day()))};
            },
            [] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000)); }),
        reporter(std::make_shared<CountingReporter>()) {
    NativeObservability::Configuration reporting;
    reporting.enabled = true;
    reporting.distribution = "local";
    NativeObservability::start(reporting, false, reporter, observability);
  }

  NativeStoreEnvironment environment() {
    NativeStoreEnvironment made;
    made.main = &executor;
    made.log.clock = &executor.clock();
    made.observability = &observability;
    made.environment = std::map<std::string, std::string>{};
    if (analyticsEnabled) made.environment->emplace("PET_BRANNOCK_POSTHOG_ENABLED", "1");
    made.analyticsTransport = [](HttpRequest) -> Task<void> { co_return; };
    made.preferredLanguages = [] { return std::vector<std::string>{"ja-JP"}; };
    made.helpers = helpers.factories();
    made.platform = platform;
    made.distribution = distribution;
    made.directoryOperations = directoryOperations;
    made.keychain = keychain;
    made.keychainLaunch = [](std::function<void()> job) { job(); };
    made.nowPlaying = nowPlaying;
    return made;
  }

  std::unique_ptr<NativeStore> makeStore(std::shared_ptr<OfficialIntegration> official = nullptr) {
    NativeAppInputs inputs;
    inputs.connection.profileRoot = profile.path();
    inputs.connection.officialEndpoint = officialEndpoint;
    inputs.connection.keychainService = keychainService;
    inputs.official = std::move(official);
    auto made = std::make_unique<NativeStore>(std::move(inputs), nullptr, nullptr, HttpConfiguration{}, environment());
    if (deviceCalls) made->onDeviceCall = deviceCalls;
    return made;
  }
  // What the device host answers the stores made here; none: no host.
  std::function<Task<JSONValue>(std::string, NativeStore::Params)> deviceCalls;

  // Binds a session of the fake's account and marks the store connected.
  std::shared_ptr<NativeBackendSession> connect(NativeStore& store,
                                                std::vector<std::string> capabilities = {"memory.v2",
                                                                                         "integrations.webhook"},
                                                std::shared_ptr<OnboardingReceiptJournal> onboardingJournal = nullptr) {
    auto bound = session(std::move(capabilities), std::move(onboardingJournal));
    // The profile is bound on disk, as the connection flow leaves it.
    runToEnd(executor, store.connectionManager().saveBinding(bound->binding()));
    store.backendSession = bound;
    store.isConnected.set(true);
    // As a refresh would have: the revision of the settings the store shows.
    backend.withDomain([&](fake::FakeDomainPlane& plane) {
      store.settingsRevision = static_cast<std::int64_t>(plane.settings.number("revision", 0));
    });
    return bound;
  }

  void run(Task<void> task) { runToEnd(executor, std::move(task)); }

  // Runs the store's work until the fake has seen `count` requests. An
  // answer the fake holds never completes, so the executor is only run
  // while it has work, never left waiting for that answer.
  bool awaitRequests(std::size_t count) {
    for (int round = 0; round < 800; ++round) {
      executor.runUntilIdle();
      if (backend.waitForRequests(count, std::chrono::milliseconds(25))) return true;
    }
    return false;
  }

  // Runs the store's tasks from one timer to the next for `seconds` of
  // virtual time. Before time moves on, `settled` must hold (the tasks the
  // test follows are asleep or done), so that the requests in flight are
  // answered while virtual time stands still.
  void driveFor(double seconds, const std::function<bool()>& settled) {
    const Clock::TimePoint target = executor.clock().now() + durationFromSeconds(seconds);
    const auto settle = [&] { ASSERT_TRUE(executor.runUntil(settled)) << "a request hangs"; };
    settle();
    for (;;) {
      const std::optional<Clock::TimePoint> next = executor.nextDeadline();
      if (!next || *next > target) break;
      executor.virtualClock().advance(*next - executor.clock().now());
      settle();
    }
    executor.virtualClock().advance(target - executor.clock().now());
  }
  // The same while `sleepers` tasks are followed, none of which ends.
  void driveFor(double seconds, std::size_t sleepers) {
    driveFor(seconds, [&] { return executor.pendingTimers() >= sleepers; });
  }

  std::filesystem::path preferencesFile() const { return profile.path() / "native-client" / "preferences.json"; }
  void writePreferences(const std::string& bytes) {
    std::filesystem::create_directories(profile.path() / "native-client");
    writeFile(preferencesFile(), bytes);
  }

  // The records of the profile's debug.log with the given event.
  std::vector<JSONValue> records(const std::string& event) {
    NativeRuntimeLog::flush();
    std::vector<JSONValue> found;
    std::istringstream lines(readFile(profile.path() / "logs" / "debug.log"));
    for (std::string line; std::getline(lines, line);) {
      JSONValue record = parseJSON(line);
      if (record.text("event", "") == event) found.push_back(std::move(record));
    }
    return found;
  }
  // "code/stage" of each record of the event.
  std::vector<std::string> failures(const std::string& event = "client.ui.failed") {
    std::vector<std::string> seen;
    for (const JSONValue& record : records(event)) {
      const JSONValue* fields = record.find("fields");
      const JSONValue& where = fields ? *fields : record;
      seen.push_back(where.text("code", "?") + "/" + where.text("stage", "?"));
    }
    return seen;
  }

  // How a command ended: its result as JSON text, or "native:<message>",
  // "backend:<code>" or "cancelled".
  template <class Result>
  static std::string outcome(Result&& result) {
    try {
      return writeJSON(result());
    } catch (const NativeError& error) {
      return "native:" + error.message();
    } catch (const BackendFailure& failure) {
      return "backend:" + failure.code();
    } catch (const CancellationError&) {
      return "cancelled";
    }
  }
  std::string outcomeOf(Task<JSONValue> task) {
    return outcome([&] { return runToEnd(executor, std::move(task)); });
  }
  std::string invoke(NativeStore& store, const std::string& name, const std::string& params = "{}") {
    return outcomeOf(store.invoke(name, parseJSON(params).dictionary()));
  }

  TemporaryFolder profile;
  platform::NowPlayingSource* nowPlaying = nullptr;
  // Off: the store keeps no analytics timer, for tests that count timers.
  bool analyticsEnabled = true;
  std::optional<std::string> officialEndpoint;
  // What the store is made with.
  NativeStorePlatform platform;
  std::optional<std::string> distribution;
  std::optional<NativeDirectoryAccess::Operations> directoryOperations;
  std::string keychainService = "Kelwick";
  std::shared_ptr<MemoryUserDefaults> defaults;
  NativeObservability::State observability;
  std::shared_ptr<CountingReporter> reporter;
  FakeStoreHelpers helpers;
  // The vault of the last journaled session, and its items.
  std::shared_ptr<KeychainBackendStore> vault;
  std::shared_ptr<platform::FakeItemStore> journalItems;
  // The secret store of the profile's connection, in memory.
  std::shared_ptr<platform::FakeItemStore> keychain = std::make_shared<platform::FakeItemStore>();
};

}  // namespace kw::testing
