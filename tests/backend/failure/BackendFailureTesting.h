#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordError.h"

namespace kw::testing {

// "ok", or the code of the BackendFailure that `call` throws.
inline std::string failureCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const BackendFailure& e) {
    return e.code();
  }
  return "ok";
}

// What reading a value ended with: "ok", a BackendFailure's code, or
// "reader" for the JSON reader's own error. A failure of a reader carries
// nothing but its code.
inline std::string readOutcome(const std::function<void()>& read) {
  try {
    read();
    return "ok";
  } catch (const BackendFailure& failure) {
    EXPECT_EQ(failure, BackendFailure(failure.code()));
    return failure.code();
  } catch (const JSONRecordError&) {
    return "reader";
  }
}

}  // namespace kw::testing
