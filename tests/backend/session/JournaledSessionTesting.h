#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {

// A session over the fake backend's account with a vault journal on an
// in-memory item store, and ways to name a call's outcome and to read what
// reached the backend.
class JournaledSessionTest : public FakeBackendTest {
 protected:
  JournaledSessionTest()
      : vault(KeychainBackendStore::make("Kelwick", "profile01", std::make_shared<platform::FakeItemStore>())),
        client(
            BackendClient::make(binding(), backend.account().tokens.front(), nullptr, configuration, "en-US", nullptr)),
        session(std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, vault, nullptr)),
        bare(std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr)) {}

  BackendBinding binding() const {
    fake::FakeAccount account = backend.account();
    return BackendBinding::make(backend.endpoint(), account.serverId, account.accountId, account.deviceId,
                                account.generation);
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  // "ok", "<code> known" or "<code> unknown" for a BackendFailure, and
  // "json reader" for the JSON reader's own failure.
  template <class T>
  std::string outcome(Task<T> task) {
    try {
      run(std::move(task));
      return "ok";
    } catch (const BackendFailure& failure) {
      return failure.code() + (failure.outcomeUnknown() ? " unknown" : " known");
    } catch (const JSONRecordError&) {
      return "json reader";
    }
  }

  // A domain answer of the route; the fake fills in the generation.
  void answer(const std::string& route, JSONValue json) {
    backend.script(route, fake::FakeAnswer::domain(std::move(json)));
  }

  // The requests that reached `route`, optionally of one method.
  std::vector<fake::FakeRequest> sent(const std::string& route, const std::string& method = "") const {
    std::vector<fake::FakeRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.route == route && (method.empty() || request.method == method)) found.push_back(request);
    }
    return found;
  }

  void expectNoViolations() const {
    for (const auto& request : backend.requests()) {
      EXPECT_TRUE(request.violations.empty())
          << request.method << " " << request.route << ": " << request.violations.front();
    }
  }

  // The JSON body a request carried.
  static JSONValue body(const fake::FakeRequest& request) { return parseJSON(request.body); }

  std::shared_ptr<KeychainBackendStore> vault;
  std::shared_ptr<BackendClient> client;
  std::shared_ptr<NativeBackendSession> session;  // with the journal
  std::shared_ptr<NativeBackendSession> bare;     // without one
};

}  // namespace kw::testing
