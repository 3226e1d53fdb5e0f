#pragma once

#include <exception>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendBinding.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

namespace kw::testing {

inline BackendBinding webhookBinding(std::string generation = "gen_1") {
  return BackendBinding::make("https://backend.example/", "srv_1", "acct_1", "dev_1", std::move(generation));
}

// Runs a task on the executor in virtual time until it ends (timers due are
// run as time moves on); rethrows its failure.
template <class T>
T finish(ManualExecutor& executor, Task<T> task) {
  auto handle = spawn(executor, std::move(task));
  for (int step = 0; step < 1000 && !handle.isDone(); ++step) {
    executor.runUntilIdle();
    if (!handle.isDone()) executor.advance(std::chrono::seconds(1));
  }
  if (!handle.isDone()) throw std::runtime_error("the task did not finish");
  return handle.get();
}

// The code of the BackendFailure a task ends with; none when it succeeds
// or fails otherwise.
template <class T>
std::optional<std::string> failureCode(ManualExecutor& executor, Task<T> task) {
  try {
    finish(executor, std::move(task));
  } catch (const BackendFailure& failure) {
    return failure.code();
  } catch (const std::exception& other) {
    return std::string("other: ") + other.what();
  }
  return std::nullopt;
}

}  // namespace kw::testing
