#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "backend/control/BackendControlClient.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/VirtualTime.h"

namespace kw::testing {

// A control client of the fake backend's account.
class ControlClientTest : public FakeBackendTest {
 protected:
  std::shared_ptr<BackendControlClient> client() {
    fake::FakeAccount account = backend.account();
    return BackendControlClient::make(
        BackendConnectionCredential{backend.endpoint(), account.serverId, account.accountId, account.deviceId,
                                    account.tokens.front()},
        configuration, std::nullopt, nullptr);
  }

  template <class T>
  BackendFailure failure(Task<T> task) {
    try {
      runWithTime(executor, std::move(task));
    } catch (const BackendFailure& e) {
      return e;
    }
    ADD_FAILURE() << "the call succeeded";
    return BackendFailure("none");
  }

  std::size_t sent() const { return backend.requests().size(); }
};

}  // namespace kw::testing
