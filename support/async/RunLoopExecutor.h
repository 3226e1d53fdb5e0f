#pragma once

#include "support/async/QueuedExecutor.h"

namespace kw {

// A loop owned by one thread: that thread calls run(), which processes posted
// work and due timers until stop(). The program's main thread runs one; a
// SerialQueue runs one on a thread of its own. post, postAt, cancelTimer and
// stop are safe from any thread.
class RunLoopExecutor final : public QueuedExecutor {
 public:
  RunLoopExecutor();
  // Destroys the work still queued.
  ~RunLoopExecutor() override;

  // Real time: the loop sleeps on the machine's monotonic clock.
  const Clock& clock() const override { return Clock::system(); }

  // Runs until stop(); a stop() that came before run() makes it return at
  // once. Ready work is run before timers that are due at the same moment.
  void run();
  // Makes run() return after the item it is running.
  void stop();
  // Runs the ready work and due timers there are, then returns; for callers
  // that drive the loop from their own.
  void runPending();

 private:
  bool stopping_ = false;
};

}  // namespace kw
