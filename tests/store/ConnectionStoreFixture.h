#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/vault/KeychainBackendStore.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {

// A store whose profile the test binds through the real connection: the
// binding file in the profile and the records in the in-memory vault the
// store's own connection opens.
class ConnectionStoreTest : public StoreTest {
 protected:
  // The device host grants what a refresh reads of the permissions.
  ConnectionStoreTest() {
    deviceCalls = [](std::string, NativeStore::Params) -> Task<JSONValue> {
      co_return JSONValue::object({{"screenRecording", "granted"}});
    };
  }
  std::shared_ptr<KeychainBackendStore> vault() {
    return KeychainBackendStore::make("Kelwick", KeychainBackendStore::profileNamespace(profile.path().string()),
                                      keychain, [](std::function<void()> job) { job(); });
  }
  BackendBinding binding() const {
    const fake::FakeAccount a = backend.account();
    return BackendBinding{backend.endpoint(), a.serverId, a.accountId, a.deviceId, a.generation};
  }
  BackendConnectionCredential credential() const {
    const fake::FakeAccount a = backend.account();
    return BackendConnectionCredential{backend.endpoint(), a.serverId, a.accountId, a.deviceId, a.tokens.front()};
  }
  std::filesystem::path bindingPath() const { return profile.path() / "native-client" / "backend-binding.json"; }
  // The binding file and its session token, as a connection leaves them.
  void saveBinding() {
    std::filesystem::create_directories(profile.path() / "native-client");
    writeFile(bindingPath(), writeJSON(binding().json()));
    run(vault()->saveSession(binding(), backend.account().tokens.front()));
  }
  void saveCredential() { run(vault()->saveConnectionCredential(credential())); }
  void setCapabilities(std::vector<std::string> capabilities) {
    fake::FakeAccount a = backend.account();
    a.capabilities = std::move(capabilities);
    backend.setAccount(a);
  }

  // "METHOD route" of every request so far.
  std::vector<std::string> routes() const {
    std::vector<std::string> seen;
    for (const auto& request : backend.requests()) seen.push_back(request.method + " " + request.route);
    return seen;
  }
  std::size_t count(const std::string& route) const {
    std::size_t n = 0;
    for (const auto& request : backend.requests()) n += request.route == route;
    return n;
  }

  // "method/result" of every connection-result event the store queued.
  static std::vector<std::string> connectionEvents(NativeStore& store) {
    std::vector<std::string> seen;
    if (!store.hasAnalytics()) return seen;
    for (const JSONValue& event : store.analytics().queue()) {
      if (event.text("event", "") != "backend_connection_result") continue;
      const JSONValue* properties = event.find("properties");
      seen.push_back(properties->text("method", "") + "/" + properties->text("result", "") + "/" +
                     properties->text("mode", ""));
    }
    return seen;
  }

  // Runs the store's work until nothing is in flight: no answer on its
  // way and nothing posted for a few rounds.
  void settle() {
    int quiet = 0;
    for (int round = 0; round < 400 && quiet < 3; ++round) {
      executor.runUntil([] { return false; }, std::chrono::milliseconds(10));
      bool inFlight = false;
      for (const auto& request : backend.requests()) inFlight = inFlight || !request.ended;
      quiet = inFlight ? 0 : quiet + 1;
    }
  }
  // Moves virtual time on by `by` in steps of the refresh timer's period,
  // letting the store's work settle after each; gives the number of
  // requests the fake has seen by then.
  std::size_t requestsAfter(Clock::Duration by) {
    settle();
    for (Clock::Duration passed{}; passed < by;) {
      const Clock::Duration step = std::min<Clock::Duration>(std::chrono::seconds(15), by - passed);
      executor.advance(step);
      settle();
      passed += step;
    }
    return backend.requests().size();
  }
};

}  // namespace kw::testing
