#pragma once

#include <cstdint>
#include <mutex>

namespace kw {

// The chat engine's invocation counter, one per backend client: raising it
// makes every chat call still running on that client stale. Starts at 0 and
// only grows; read and raised under its lock from any thread.
class ChatRulesInvocation {
 public:
  std::int64_t value() const {
    std::lock_guard lock(lock_);
    return value_;
  }
  // Raises the counter and returns the new value.
  std::int64_t advance() {
    std::lock_guard lock(lock_);
    return ++value_;
  }

 private:
  mutable std::mutex lock_;
  std::int64_t value_ = 0;
};

}  // namespace kw
