#pragma once

#include <exception>

namespace kw {

// Thrown inside a task that was cancelled, when it reaches a wait (a sleep,
// a join, a one-shot result) or checks for cancellation.
class CancellationError : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace kw
