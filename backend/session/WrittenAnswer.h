#pragma once

#include <cstdint>

#include "backend/failure/BackendFailure.h"

namespace kw {

// The largest whole number the backend's wire carries: 2^53 - 1.
inline constexpr std::int64_t maxWireInteger = 9'007'199'254'740'991;

// Runs the checks of a written answer: any BackendFailure they throw comes
// out with outcomeUnknown set, since the write was sent and answered and
// may have taken effect.
template <class F>
decltype(auto) checkWrittenAnswer(F&& check) {
  try {
    return check();
  } catch (const BackendFailure& failure) {
    if (failure.outcomeUnknown()) throw;
    throw BackendFailure(failure.code(), failure.status(), true);
  }
}

}  // namespace kw
