// The main thread's share of the work loop of a bound profile, one round per
// iteration: the device calls answered in process, the presence
// publication and the report signature, and (when they are due) the
// presence fetch, the report and the page-read and delivery polls, whose
// requests go to an in-process fake backend on loopback (the ambient player
// is left out: its polls are the player's own work). Virtual time moves
// from one round to the next; while a request is on its way the main thread
// waits without work, so the CPU time per iteration is the round's own.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "services/NativeObservability.h"
#include "services/NativeUserDefaults.h"
#include "store/NativeStore.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

// A page-read runner without a journal: each poll fetches the queue.
class Runner final : public kw::NativeDeviceReadRunner {
 public:
  explicit Runner(Operations made) : operations_(std::move(made)) {}
  kw::Task<void> poll() override {
    auto fetching = operations_.fetch();
    std::vector<kw::BackendDeviceReadTask> tasks = co_await fetching;
    hadWork_ = !tasks.empty();
  }
  bool pollHadWork() const override { return hadWork_; }

 private:
  Operations operations_;
  bool hadWork_ = false;
};

struct BoundStore {
  kw::testing::TemporaryFolder profile;
  kw::ManualExecutor executor;
  kw::fake::FakeBackend backend{kw::fake::FakeScenario(), kw::fake::FakeBackend::Options{}};
  kw::NativeObservability::State reporting{std::make_shared<kw::MemoryUserDefaults>(),
                                           [](auto) {
                                             return kw::NativeDailyReportCap::CivilDay{2024, 1, 1};
                                           },
                                           [] { return kw::NativeDailyReportCap::Date(); }};
  std::unique_ptr<kw::NativeStore> store;

  BoundStore() {
    kw::NativeStoreEnvironment environment;
    environment.main = &executor;
    environment.log.clock = &executor.clock();
    environment.observability = &reporting;
    environment.environment = std::map<std::string, std::string>{};
    environment.analyticsTransport = [](kw::HttpRequest) -> kw::Task<void> { co_return; };
    environment.preferredLanguages = [] { return std::vector<std::string>{"en-US"}; };
    environment.helpers.deviceReadRunner = [](auto, auto, kw::NativeDeviceReadRunner::Operations operations) {
      return std::make_shared<Runner>(std::move(operations));
    };
    kw::NativeAppInputs inputs;
    inputs.connection.profileRoot = profile.path();
    store = std::make_unique<kw::NativeStore>(std::move(inputs), nullptr, nullptr, kw::HttpConfiguration{},
                                              std::move(environment));
    store->onDeviceCall = [](std::string method, kw::NativeStore::Params) -> kw::Task<kw::JSONValue> {
      kw::JSONValue answer;
      if (method == "device.capabilities") {
        answer = kw::JSONValue::object({{"methods", kw::JSONValue::array({"browser.read"})}});
      } else if (method == "window.state") {
        answer = kw::JSONValue::object({{"brannockAvailable", true}});
      } else {
        answer = kw::JSONValue::object({{"systemIdleSec", 12}});
      }
      co_return answer;
    };
    kw::OnboardingView finished;
    finished.completedAt = 1;
    store->onboardingState.set(finished);
    store->surfaceVisibility["pet"] = true;

    const kw::fake::FakeAccount account = backend.account();
    const kw::BackendBinding binding = kw::BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                                account.deviceId, account.generation);
    auto client =
        kw::BackendClient::make(binding, account.tokens.front(), nullptr, kw::HttpConfiguration{}, "en-US", nullptr);
    auto session =
        std::make_shared<kw::NativeBackendSession>(client, std::vector<std::string>{"presence"}, nullptr, nullptr);
    store->backendSession = session;
    store->isConnected.set(true);
    store->startDeviceReads(session);
    settle();
  }

  // Runs the round due now until the loop sleeps again.
  bool settle() {
    return executor.runUntil([&] { return executor.pendingTimers() >= 1; }, std::chrono::seconds(10));
  }

  bool round() {
    const std::optional<kw::Clock::TimePoint> next = executor.nextDeadline();
    if (!next) return false;
    executor.virtualClock().advance(*next - executor.clock().now());
    return settle();
  }
};

void WorkLoopRound(benchmark::State& state) {
  BoundStore bound;
  for (auto _ : state) {
    if (!bound.round()) {
      state.SkipWithError("the loop stopped");
      break;
    }
  }
  if (bound.store->error()->has_value()) state.SkipWithError("a round failed");
}
BENCHMARK(WorkLoopRound)->Iterations(600);

}  // namespace
