#pragma once

#include <optional>
#include <utility>

#include "backend/connection/NativeBackendConnection.h"
#include "store/NativeStore.h"
#include "support/async/Task.h"

// What the store shows of a bound session's onboarding and activity jobs,
// and of a pairing in flight: cleared or re-read the same way by every flow
// that changes the binding.

namespace kw {

// Forgets the onboarding state and the activity jobs of the session shown.
inline void clearSessionPublications(NativeStore& store) {
  store.onboardingState.set(std::nullopt);
  store.onboardingWelcome.set(std::nullopt);
  store.modelSharingConsent.set(std::nullopt);
  store.pendingOnboardingCheck.set(std::nullopt);
  store.activityOperations.set({});
  store.activityReceipts.set({});
  store.uncertainActivityOperations.set({});
  store.activityAdmissionNotice.set("");
}

// Publishes the journaled pairing request, so that the next request or
// completion resumes it; none when the journal cannot be read.
inline Task<void> republishPendingPairing(NativeStore& store) {
  std::optional<PendingPairing> journaled;
  try {
    auto reading = store.connectionManager().pairing().pending();
    journaled = co_await reading;
  } catch (...) {
    // An unreadable journal publishes no request; the next pairing reads it again.
  }
  store.pendingPairing.set(std::move(journaled));
}

}  // namespace kw
