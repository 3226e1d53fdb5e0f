#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/session/NativeLocalDeviceDispatcher.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Parameters = NativeLocalDeviceDispatcher::Parameters;

const std::vector<std::string> deviceMethods = {
    "permissions.get",
    "permissions.status",
    "permissions.request",
    "permissions.open",
    "permissions.openSettings",
    "voice.stop",
    "voice.record.start",
    "voice.record.stop",
    "voice.record.cancel",
    "window.launchAtLogin",
    "window.launchAtLogin.status",
    "window.launchAtLogin.open",
    "app.openExternal",
    "app.reveal",
    "browser.read",
    "device.system",
    "device.capabilities",
    "device.capture",
    "activity.pause",
};

struct Received {
  std::string method;
  Parameters params;
};

// The caller runs on an executor of its own; the closure records what
// reached it and answers after a second on whatever executor runs it.
class DispatcherTest : public ::testing::Test {
 protected:
  ManualExecutor caller;
  ManualExecutor main;
  std::vector<Received> received;
  std::optional<NativeError> failWith;
  bool closureCancelled = false;
  NativeLocalDeviceDispatcher dispatcher{main, [this](std::string method, Parameters params) -> Task<JSONValue> {
                                           received.push_back({method, params});
                                           try {
                                             co_await sleep(1s);
                                           } catch (const CancellationError&) {
                                             closureCancelled = true;
                                             throw;
                                           }
                                           if (failWith) throw *failWith;
                                           co_return JSONValue::object({{"handled", method}});
                                         }};

  // Runs the call with both executors and both clocks until it ends.
  std::optional<JSONValue> invoke(std::string method, Parameters params = {}) {
    auto handle = spawn(caller, dispatcher.invokeIfLocal(std::move(method), std::move(params)));
    while (!handle.isDone()) {
      caller.runUntilIdle();
      main.runUntilIdle();
      if (!handle.isDone()) {
        main.advance(1s);
        caller.advance(1s);
      }
    }
    return handle.get();
  }
};

// Records which receiver a call reached and answers with its name.
Task<JSONValue> answer(std::vector<std::string>& reached, std::string receiver, std::string method) {
  reached.push_back(receiver + " " + method);
  co_return JSONValue(receiver);
}

TEST(LocalDeviceRoutingTest, HostMethodsReachTheHostDeviceMethodsTheDeviceHostAndOtherNamesNothing) {
  ManualExecutor main;
  std::vector<std::string> reached;
  const NativeLocalDeviceDispatcher dispatcher{
      main, NativeLocalDeviceDispatcher::route(
                [&](std::string method, Parameters) { return answer(reached, "host", std::move(method)); },
                [&](std::string method, Parameters) { return answer(reached, "device", std::move(method)); })};
  struct Case {
    std::string method;
    std::optional<std::string> receiver;
  };
  const std::vector<Case> cases = {
      {"window.showPet", "host"},
      {"window.param.note.save", "host"},
      {"diagnostics.logs", "host"},
      {"integrations.workspace.canonicalize", "host"},
      {"app.info", "host"},
      {"app.relaunch", "host"},
      // Named like window and application commands, served by the device.
      {"window.launchAtLogin", "device"},
      {"app.openExternal", "device"},
      {"app.reveal", "device"},
      {"permissions.get", "device"},
      {"voice.record.stop", "device"},
      {"device.capture", "device"},
      {"activity.pause", "device"},
      {"chat.recent", std::nullopt},
      {"window.showpet", std::nullopt},
      {"app.info ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    reached.clear();
    auto handle = spawn(main, dispatcher.invokeIfLocal(c.method, {}));
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    const std::optional<JSONValue> answered = handle.get();
    if (!c.receiver) {
      EXPECT_EQ(answered, std::nullopt);
      EXPECT_TRUE(reached.empty());
      continue;
    }
    EXPECT_EQ(answered, JSONValue(*c.receiver));
    EXPECT_EQ(reached, std::vector<std::string>{*c.receiver + " " + c.method});
  }
}

TEST_F(DispatcherTest, EveryLocalMethodReachesTheClosureUnchangedAndOthersReturnNone) {
  std::vector<std::string> local = NativeLocalDeviceDispatcher::hostMethods();
  local.insert(local.end(), deviceMethods.begin(), deviceMethods.end());
  ASSERT_EQ(local.size(), 41u);
  const Parameters params = {{"x", 1}, {"nested", JSONValue::object({{"surfaceRole", "pet"}})}};
  for (const std::string& method : local) {
    SCOPED_TRACE(method);
    received.clear();
    EXPECT_EQ(invoke(method, params), JSONValue::object({{"handled", method}}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, method);
    if (method != "voice.record.start") {
      EXPECT_EQ(JSONValue(received[0].params), JSONValue(params));
    }
  }

  received.clear();
  for (const char* method : {"chat.recent", "device.capture.health", "permissions.probe", "activity.ensureScheduled",
                             "Window.showPet", "WINDOW.SHOWPET", "window.showpet", " window.showPet", ""}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(invoke(method, params), std::nullopt);
  }
  EXPECT_TRUE(received.empty());
}

TEST_F(DispatcherTest, ARecordingStartedHereCountsAsStartedFromTheWorkspace) {
  struct Case {
    Parameters sent;
    Parameters reached;
  };
  const std::vector<Case> cases = {
      {{}, {{"surfaceRole", "workspace"}}},
      {{{"surfaceRole", "pet"}, {"x", 1}}, {{"surfaceRole", "workspace"}, {"x", 1}}},
      {{{"surfaceRole", JSONValue()}}, {{"surfaceRole", "workspace"}}},
  };
  for (const Case& c : cases) {
    received.clear();
    invoke("voice.record.start", c.sent);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(JSONValue(received[0].params), JSONValue(c.reached));
  }
  // Stopping and cancelling keep what they were given.
  for (const char* method : {"voice.record.stop", "voice.record.cancel"}) {
    received.clear();
    invoke(method, {{"surfaceRole", "pet"}});
    EXPECT_EQ(JSONValue(received.at(0).params), JSONValue::object({{"surfaceRole", "pet"}}));
  }
}

TEST_F(DispatcherTest, TheClosureRunsOnTheMainExecutorUntilItReturns) {
  auto handle = spawn(caller, dispatcher.invokeIfLocal("window.state", {}));
  caller.runUntilIdle();
  EXPECT_TRUE(received.empty());  // nothing runs before the main executor does
  main.runUntilIdle();
  ASSERT_EQ(received.size(), 1u);
  // The closure's second passes on the main executor's clock only.
  caller.advance(5s);
  EXPECT_FALSE(handle.isDone());
  main.advance(1s);
  caller.runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  EXPECT_EQ(handle.get(), JSONValue::object({{"handled", "window.state"}}));
}

TEST_F(DispatcherTest, ACallerThatGivesUpCancelsTheLocalMethod) {
  auto handle = spawn(caller, dispatcher.invokeIfLocal("device.capture", {}));
  caller.runUntilIdle();
  main.runUntilIdle();
  ASSERT_EQ(received.size(), 1u);
  handle.cancel();
  caller.runUntilIdle();
  main.runUntilIdle();
  EXPECT_TRUE(closureCancelled);
  ASSERT_TRUE(handle.isDone());
  EXPECT_THROW(handle.get(), CancellationError);
}

TEST_F(DispatcherTest, TheClosuresFailurePassesUnchanged) {
  failWith = NativeError("local_device_unavailable");
  try {
    invoke("device.system");
    ADD_FAILURE() << "did not throw";
  } catch (const NativeError& error) {
    EXPECT_EQ(std::string(error.what()), "local_device_unavailable");
    EXPECT_EQ(error.code(), std::nullopt);
  }
}

}  // namespace
}  // namespace kw
