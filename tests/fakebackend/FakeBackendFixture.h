#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/http/HttpConfiguration.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::testing {

// Runs a task on `executor` to its end and gives its result or rethrows
// its exception. The executor blocks (without moving virtual time) while
// the answer is on its way from the loopback server.
template <class T>
T runToEnd(ManualExecutor& executor, Task<T> task) {
  auto handle = spawn(executor, std::move(task));
  if (!executor.runUntil([&] { return handle.isDone(); })) throw std::runtime_error("the task did not finish");
  return handle.get();
}

// What a test expects a call to throw: the exception, caught as `E`, for
// the test to look at; fails the test when the call succeeds or throws
// something else.
template <class E, class T>
std::optional<E> failureOf(ManualExecutor& executor, Task<T> task) {
  try {
    runToEnd(executor, std::move(task));
  } catch (const E& error) {
    return error;
  } catch (const std::exception& other) {
    ADD_FAILURE() << "threw something else: " << other.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "did not throw";
  return std::nullopt;
}

// A loopback port with nothing listening on it: a connection is refused.
inline int closedLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A fake backend on loopback and a manual executor for the client's tasks.
class FakeBackendTest : public ::testing::Test {
 protected:
  FakeBackendTest() : backend(fake::FakeScenario(), fake::FakeBackend::Options{}) {}
  explicit FakeBackendTest(fake::FakeBackend::Options options) : backend(fake::FakeScenario(), options) {}
  explicit FakeBackendTest(const fake::FakeScenario& scenario) : backend(scenario, fake::FakeBackend::Options{}) {}

  // The configuration of tests that wait for a limit: a short idle limit,
  // so that a silent server is given up on quickly.
  static HttpConfiguration impatient() {
    HttpConfiguration shortened;
    shortened.idleTimeoutLimit = std::chrono::milliseconds(300);
    return shortened;
  }

  ManualExecutor executor;
  fake::FakeBackend backend;
  HttpConfiguration configuration;
};

}  // namespace kw::testing
