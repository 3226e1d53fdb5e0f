// Least forms of members other slices complete; the owners' versions
// replace these.
#include "store/NativeStore.h"

namespace kw {

// Owner: connect. Without the connection step, a start finds no binding.
Task<void> NativeStore::connectSavedBackend(bool) {
  connectionAttempted.assign(true);
  co_return;
}

// Owner: refresh. Nothing is held back before the capture preparation exists.
Task<bool> NativeStore::prepareForShutdown(Clock::TimePoint) {
  captureSuspended = true;
  captureShutdownPending = true;
  co_return true;
}

// Owner: connect (behind stopBusinessConnection).
void NativeStore::stop() {}

}  // namespace kw
