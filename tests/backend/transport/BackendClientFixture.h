#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "backend/transport/BackendClient.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {

// What a backend call is expected to end with: success (empty code), or a
// BackendFailure with this code, status and outcome flag.
struct Expected {
  Expected(std::string failureCode = "", std::optional<std::int64_t> httpStatus = std::nullopt, bool unknown = false)
      : code(std::move(failureCode)), status(httpStatus), outcomeUnknown(unknown) {}
  static Expected ok() { return {}; }

  std::string code;
  std::optional<std::int64_t> status;
  bool outcomeUnknown = false;
};

inline std::string describe(const Expected& e) {
  if (e.code.empty()) return "success";
  return e.code + (e.status ? " " + std::to_string(*e.status) : "") + (e.outcomeUnknown ? " unknown" : " known");
}

template <class T>
void expectOutcome(ManualExecutor& executor, const TaskHandle<T>& call, const Expected& expected) {
  ASSERT_TRUE(executor.runUntil([&] { return call.isDone(); }));
  try {
    call.get();
    EXPECT_TRUE(expected.code.empty()) << "succeeded; expected " << describe(expected);
  } catch (const BackendFailure& failure) {
    EXPECT_EQ(failure.code(), expected.code);
    EXPECT_EQ(failure.status(), expected.status) << failure.code();
    EXPECT_EQ(failure.outcomeUnknown(), expected.outcomeUnknown) << failure.code();
    EXPECT_FALSE(failure.reason()) << *failure.reason();
  }
}

template <class T>
void expectOutcome(ManualExecutor& executor, Task<T> call, const Expected& expected) {
  expectOutcome(executor, spawn(executor, std::move(call)), expected);
}

// A client of the fake's account.
class BackendClientTest : public FakeBackendTest {
 protected:
  using FakeBackendTest::FakeBackendTest;

  BackendBinding binding(const std::string& endpoint = "") const {
    fake::FakeAccount account = backend.account();
    return BackendBinding::make(endpoint.empty() ? backend.endpoint() : endpoint, account.serverId, account.accountId,
                                account.deviceId, account.generation);
  }
  std::string token() const { return backend.account().tokens.front(); }

  std::shared_ptr<BackendClient> client(const HttpConfiguration& with = {},
                                        std::shared_ptr<NativeRuntimeLog> log = nullptr,
                                        const std::string& endpoint = "") {
    return BackendClient::make(binding(endpoint), token(), nullptr, with, "en-US", std::move(log));
  }

  void expectNoViolations() {
    for (const auto& request : backend.requests()) {
      EXPECT_TRUE(request.violations.empty())
          << request.method << " " << request.path << ": " << request.violations.front();
    }
  }
};

}  // namespace kw::testing
