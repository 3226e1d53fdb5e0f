#pragma once

#include <optional>
#include <string>

#include "backend/records/PendingBackendCheck.h"
#include "backend/transport/BackendBinding.h"
#include "support/async/Task.h"

namespace kw {

// Where onboarding keeps what must outlive a stop: the one pending backend
// check of a binding, and which welcome messages were already shown. Every
// operation may fail with a BackendFailure.
class OnboardingReceiptJournal {
 public:
  virtual ~OnboardingReceiptJournal() = default;

  // Saving an equal check again succeeds; another pending check of the
  // binding fails with "onboarding_check_pending".
  virtual Task<void> saveBackendCheck(PendingBackendCheck check) = 0;
  virtual Task<std::optional<PendingBackendCheck>> pendingBackendCheck(BackendBinding binding) = 0;
  // Removes exactly that check; an absent or different one stays.
  virtual Task<void> finishBackendCheck(PendingBackendCheck check) = 0;
  virtual Task<bool> welcomeWasDisplayed(BackendBinding binding, std::string welcomeId) = 0;
  virtual Task<void> recordWelcomeDisplayed(BackendBinding binding, std::string welcomeId) = 0;
};

}  // namespace kw
