#pragma once

#include <functional>
#include <string>

#include "backend/failure/BackendFailure.h"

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

}  // namespace kw::testing
