#include "store/NativeStore.h"

// Least bodies of members that other parts of the store complete.

namespace kw {

// Owned by the run-time loops (loops): the sampler's policy from the
// sampling settings, and its periodic schedule.
void NativeStore::scheduleCapture(NativeCaptureSampler& /*sampler*/) {}

}  // namespace kw
