#pragma once

#include <exception>

#include "support/async/CancellationError.h"

namespace kw {

// Whether a captured error is a task's cancellation (and not a failure to
// report). No error is no cancellation.
inline bool isCancellation(const std::exception_ptr& error) noexcept {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kw
