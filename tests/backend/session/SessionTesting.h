#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {

// The domain scenario without its queued fixtures: every domain route is
// answered by the fake's stateful domain documents unless a test scripts
// an answer.
inline fake::FakeScenario domainScenario() {
  fake::FakeScenario scenario = fake::FakeScenario::load(KW_DOMAIN_SCENARIO);
  scenario.routes.clear();
  return scenario;
}

// How a call ended: "" for success, else the failure's code, with
// " unknown" appended when its outcome is unknown. A failure that carries a
// status or a reason shows it too, so a table row states all of it.
template <class T>
std::string outcomeOf(ManualExecutor& executor, Task<T> task) {
  try {
    runToEnd(executor, std::move(task));
    return "";
  } catch (const BackendFailure& failure) {
    std::string seen = failure.code();
    if (failure.status()) seen += " " + std::to_string(*failure.status());
    if (failure.outcomeUnknown()) seen += " unknown";
    if (failure.reason()) seen += " reason";
    return seen;
  }
}

// A session over a client of the fake's account, with the given
// capabilities.
class SessionTest : public FakeBackendTest {
 protected:
  SessionTest() : FakeBackendTest() {}
  explicit SessionTest(const fake::FakeScenario& scenario) : FakeBackendTest(scenario) {}

  std::shared_ptr<NativeBackendSession> session(std::vector<std::string> capabilities = {"memory.v2"}) {
    fake::FakeAccount account = backend.account();
    BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                  account.deviceId, account.generation);
    auto client = BackendClient::make(binding, account.tokens.front(), nullptr, configuration, "en-US", nullptr);
    return std::make_shared<NativeBackendSession>(client, capabilities, nullptr, nullptr);
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }
  template <class T>
  std::string outcome(Task<T> task) {
    return outcomeOf(executor, std::move(task));
  }

  std::vector<fake::FakeRequest> sent() const { return backend.requests(); }
  // The names of the last request's query items, in the order sent.
  std::vector<std::string> queryNames() const {
    std::vector<std::string> names;
    const std::string query = sent().back().query;
    std::size_t start = 0;
    while (start < query.size()) {
      std::size_t end = query.find('&', start);
      if (end == std::string::npos) end = query.size();
      names.push_back(query.substr(start, query.find('=', start) - start));
      start = end + 1;
    }
    return names;
  }
  std::string lastQuery() const { return sent().back().query; }
  JSONValue lastBody() const { return parseJSON(sent().back().body); }
  std::string generation() const { return backend.account().generation; }

  void expectNoViolations() const {
    for (const auto& request : sent()) {
      EXPECT_TRUE(request.violations.empty())
          << request.method << " " << request.path << ": " << request.violations.front();
    }
  }
};

// A session test over the domain scenario's stateful documents.
class DomainSessionTest : public SessionTest {
 protected:
  DomainSessionTest() : SessionTest(domainScenario()) {}
};

}  // namespace kw::testing
