#pragma once

#include <atomic>
#include <memory>

namespace kw {

class Liveness;

// Whether what a task started working on is still current after a wait.
// Take a token before the await, test it after:
//
//   auto current = liveness_.token();
//   auto reply = co_await session.send(request);
//   if (!current) co_return;  // the owner went away or moved on meanwhile
//   apply(reply);
//
// A token stays current until its Liveness is destroyed or invalidated. Test
// it on the owner's executor, where the owner also ends: then the owner
// cannot end between the test and the use that follows it. A default token
// is never current.
class LivenessToken {
 public:
  LivenessToken() = default;

  // Safe from any thread.
  bool isCurrent() const { return flag_ && flag_->load(std::memory_order_acquire); }
  explicit operator bool() const { return isCurrent(); }

 private:
  friend class Liveness;
  explicit LivenessToken(std::shared_ptr<const std::atomic<bool>> flag) : flag_(std::move(flag)) {}

  std::shared_ptr<const std::atomic<bool>> flag_;
};

// Held by an object that awaits: one generation of its state (a session, a
// connection, the object's own life). token(), invalidate() and destruction
// belong to the owner's executor.
class Liveness {
 public:
  Liveness() = default;
  ~Liveness() { flag_->store(false, std::memory_order_release); }
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  LivenessToken token() const { return LivenessToken(flag_); }

  // Ends every token handed out so far: the state they were taken for has
  // been replaced. Tokens taken afterwards are current.
  void invalidate() {
    flag_->store(false, std::memory_order_release);
    flag_ = std::make_shared<std::atomic<bool>>(true);
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace kw
