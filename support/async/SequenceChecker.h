#pragma once

#include <atomic>
#include <source_location>
#include <thread>

// Objects that live on one executor (the director, the store) keep their
// state without locks; a call from another thread would be a data race that
// shows only rarely. A SequenceChecker member catches such calls where they
// happen:
//
//   void Store::refresh() {
//     KW_CHECK_SEQUENCE(sequence_);
//     ...
//   }
//
// The checker binds to the thread of its first check, and a check on any
// other thread prints where it happened and aborts. Our executors that run
// one item at a time (the main loop, a serial queue, a test's manual
// executor) each run on one thread, so the thread stands for the executor.
// The macro checks in debug and sanitizer builds and compiles to nothing in
// release builds; define KW_SEQUENCE_CHECKS as 1 or 0 to choose.
#ifndef KW_SEQUENCE_CHECKS
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KW_SEQUENCE_CHECKS 1
#else
#define KW_SEQUENCE_CHECKS 0
#endif
#endif

#if KW_SEQUENCE_CHECKS
#define KW_CHECK_SEQUENCE(checker) (checker).check()
#else
#define KW_CHECK_SEQUENCE(checker) ((void)0)
#endif

namespace kw {

class SequenceChecker {
 public:
  SequenceChecker() = default;
  SequenceChecker(const SequenceChecker&) = delete;
  SequenceChecker& operator=(const SequenceChecker&) = delete;

  // True on the bound thread; binds to the calling thread when unbound.
  // Safe from any thread.
  bool isCurrent() const;

  // Aborts with the caller's location unless isCurrent(). Use it through
  // KW_CHECK_SEQUENCE, so that release builds skip it.
  void check(std::source_location where = std::source_location::current()) const;

  // Unbinds: the next check binds again, for an object handed over to
  // another executor as a whole (built on one thread, then moved to its
  // own).
  void detach();

 private:
  mutable std::atomic<std::thread::id> owner_{};
};

}  // namespace kw
