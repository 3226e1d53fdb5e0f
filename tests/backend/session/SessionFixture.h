#pragma once

// A session against the fake backend, its activity journal in the vault
// over an in-memory item store.

#include <memory>
#include <string>
#include <vector>

#include "backend/session/NativeBackendSession.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "support/json/JSON.h"
#include "tests/backend/failure/BackendFailureTesting.h"
#include "tests/backend/transport/BackendClientFixture.h"

namespace kw::testing {

class ClientSessionTest : public BackendClientTest {
 protected:
  ClientSessionTest()
      : items(std::make_shared<platform::FakeItemStore>()),
        vault(KeychainBackendStore::make("Kelwick", "profile01", items)) {}

  std::shared_ptr<NativeBackendSession> session(bool withJournal = true) {
    return std::make_shared<NativeBackendSession>(client(), std::vector<std::string>{}, nullptr,
                                                  withJournal ? vault : nullptr);
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  // The failure a call ends with; fails the test when it succeeds.
  template <class T>
  BackendFailure failure(Task<T> task) {
    std::optional<BackendFailure> failure = failureOf<BackendFailure>(executor, std::move(task));
    return failure.value_or(BackendFailure("did_not_fail"));
  }

  // The requests that reached one route, in order.
  std::vector<fake::FakeRequest> requestsTo(const std::string& route) const {
    std::vector<fake::FakeRequest> found;
    for (auto& request : backend.requests()) {
      if (request.route == route) found.push_back(request);
    }
    return found;
  }

  // The member names of a sent body, in key order.
  static std::vector<std::string> memberNames(const std::string& body) {
    std::vector<std::string> names;
    const JSONValue value = parseJSON(body);
    for (const auto& member : value.dictionary()) names.push_back(member.first);
    return names;
  }

  std::string generation() const { return backend.account().generation; }

  std::shared_ptr<platform::FakeItemStore> items;
  std::shared_ptr<KeychainBackendStore> vault;
};

}  // namespace kw::testing
