// A saved binding that cannot connect because the backend is out of reach
// is tried again by itself, with waits that double up to five minutes, and
// at once when the machine wakes.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/store/ConnectionStoreFixture.h"

namespace kw::testing {
namespace {

using ::testing::ElementsAre;

class ConnectionRetry : public ConnectionStoreTest {
 protected:
  // Off: the store then keeps no timers but its own.
  ConnectionRetry() { analyticsEnabled = false; }

  // The fixture's backend answers the next `n` session reads with a 503.
  void unavailableFor(int n) {
    for (int i = 0; i < n; ++i) backend.script("v1/session", fake::FakeAnswer::error(503, "backend_unavailable"));
  }

  // Runs the store from one timer to the next for `seconds` of virtual
  // time, letting the work of each step (the requests on their way, the
  // start under way) end before time moves on. Gives the virtual seconds,
  // counted from the call, of each session read `server` saw that no
  // earlier call gave: reads made before the call count as at 0.
  std::vector<double> sessionReadsWithin(double seconds, const NativeStore& store, fake::FakeBackend& server) {
    const Clock::TimePoint start = executor.clock().now();
    const Clock::TimePoint end = start + durationFromSeconds(seconds);
    std::vector<double> at;
    std::size_t& seen = reported_[&server];
    const auto step = [&] {
      settle(store, server);
      for (const std::size_t now = sessionReads(server); seen < now; ++seen) {
        at.push_back(secondsFromDuration(executor.clock().now() - start));
      }
    };
    step();
    for (;;) {
      const std::optional<Clock::TimePoint> next = executor.nextDeadline();
      if (!next || *next > end) break;
      executor.virtualClock().advance(*next - executor.clock().now());
      step();
    }
    executor.virtualClock().advance(end - executor.clock().now());
    return at;
  }
  static std::size_t sessionReads(const fake::FakeBackend& server) {
    std::size_t n = 0;
    for (const auto& request : server.requests()) n += request.route == "v1/session";
    return n;
  }
  // The store's work until no start is under way, no answer of `server`
  // is on its way and nothing was posted for a few rounds.
  void settle(const NativeStore& store, const fake::FakeBackend& server) {
    int quiet = 0;
    for (int round = 0; round < 1000 && quiet < 3; ++round) {
      executor.runUntil([] { return false; }, std::chrono::milliseconds(10));
      bool busy = *store.starting;
      for (const auto& request : server.requests()) busy = busy || !request.ended;
      quiet = busy ? 0 : quiet + 1;
    }
  }

 private:
  std::map<const fake::FakeBackend*, std::size_t> reported_;
};

TEST_F(ConnectionRetry, WaitsDoubleUpToFiveMinutesAndStartAgainAfterAConnection) {
  saveBinding();
  unavailableFor(10);
  auto store = makeStore();
  run(store->connectSavedBackend(true));
  EXPECT_FALSE(*store->isConnected);
  EXPECT_EQ(store->connectionFailure->stage, NativeConnectionFailure::Stage::sessionRestore);

  // 2, 4, 8 ... 256 s, then 300, 300: the eleventh read is answered.
  EXPECT_THAT(sessionReadsWithin(1200, *store, backend), ElementsAre(0, 2, 6, 14, 30, 62, 126, 254, 510, 810, 1110));
  ASSERT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_FALSE(store->connectionRetryTask);

  // The business connection ends and the backend is away again for a
  // while: the next start waits 2 s, not five minutes.
  store->stopBusinessConnection();
  unavailableFor(2);
  run(store->connectSavedBackend(true));
  EXPECT_THAT(sessionReadsWithin(60, *store, backend), ElementsAre(0, 2, 6));
  EXPECT_TRUE(*store->isConnected);
}

TEST_F(ConnectionRetry, WakingTriesAtOnceAndRefusalsWaitForTheUser) {
  saveBinding();
  unavailableFor(5);
  auto store = makeStore();
  run(store->connectSavedBackend(true));
  EXPECT_THAT(sessionReadsWithin(40, *store, backend), ElementsAre(0, 2, 6, 14, 30));
  EXPECT_FALSE(*store->isConnected);
  // The next retry would come at 62 s; the machine wakes at 40 s.
  run(store->unlockCapture());
  EXPECT_THAT(sessionReadsWithin(0, *store, backend), ElementsAre(0));
  EXPECT_TRUE(*store->isConnected) << store->error()->value_or("");

  // A backend that answers, but refuses the device, is not asked again.
  struct Refusal {
    std::string name;
    fake::FakeAnswer answer;
  } refusals[] = {
      {"unauthorized", fake::FakeAnswer::error(401, "unauthorized")},
      {"device revoked", fake::FakeAnswer::error(403, "device_revoked")},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    store->stopBusinessConnection();
    backend.script("v1/session", refusal.answer);
    run(store->connectSavedBackend(true));
    EXPECT_FALSE(*store->isConnected);
    EXPECT_FALSE(store->connectionRetryTask);
    EXPECT_THAT(sessionReadsWithin(600, *store, backend), ElementsAre(0));
    run(store->unlockCapture());
    EXPECT_THAT(sessionReadsWithin(0, *store, backend), ElementsAre());
  }
}

// The backend is not running when the program starts and comes up 12 s
// later on its address: real connections on loopback, refused until then.
TEST_F(ConnectionRetry, AStartBeforeTheBackendIsUpConnectsSoonAfterItAppears) {
  const int port = closedLoopbackPort();
  std::string endpoint = backend.endpoint();
  const std::string origin = backend.origin();
  endpoint.replace(0, origin.size(), "http://127.0.0.1:" + std::to_string(port));
  BackendBinding later = binding();
  later.endpoint = endpoint;
  std::filesystem::create_directories(profile.path() / "native-client");
  writeFile(bindingPath(), writeJSON(later.json()));
  run(vault()->saveSession(later, backend.account().tokens.front()));

  auto store = makeStore();
  run(store->connectSavedBackend(true));
  EXPECT_FALSE(*store->isConnected);
  ASSERT_TRUE(store->connectionFailure);
  EXPECT_EQ(store->connectionFailure->code, "backend_unreachable");
  // Refused at 2 and 6 s, while the backend is still down.
  EXPECT_THAT(sessionReadsWithin(12, *store, backend), ElementsAre());
  EXPECT_EQ(records("connection.failed").size(), 3u);

  fake::FakeBackend::Options options;
  options.port = port;
  fake::FakeBackend up(domainScenario(), options);
  ASSERT_EQ(up.endpoint(), endpoint);
  EXPECT_THAT(sessionReadsWithin(10, *store, up), ElementsAre(2));
  EXPECT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_EQ(records("connection.completed").size(), 1u);
  store->stop();
  executor.runUntilIdle();
}

}  // namespace
}  // namespace kw::testing
