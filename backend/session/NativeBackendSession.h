#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/records/ActivityOperationJournal.h"
#include "backend/records/OnboardingReceiptJournal.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendClient.h"

namespace kw {

// The one object through which the program reaches the backend's domain
// routes for one binding. It is made after a successful session handshake
// and never changes: a new connection makes a new session.
class NativeBackendSession {
 public:
  // The capability list is kept as a set: duplicates collapse.
  NativeBackendSession(std::shared_ptr<BackendClient> client, const std::vector<std::string>& capabilities,
                       std::shared_ptr<OnboardingReceiptJournal> onboardingJournal,
                       std::shared_ptr<ActivityOperationJournal> activity);

  const std::shared_ptr<BackendClient>& client() const noexcept { return client_; }
  BackendBinding binding() const { return client_->binding(); }
  const std::set<std::string>& capabilities() const noexcept { return capabilities_; }
  const std::shared_ptr<OnboardingReceiptJournal>& onboardingJournal() const noexcept { return onboardingJournal_; }
  const std::shared_ptr<ActivityOperationJournal>& activityJournal() const noexcept { return activityJournal_; }

 private:
  const std::shared_ptr<BackendClient> client_;
  const std::set<std::string> capabilities_;
  const std::shared_ptr<OnboardingReceiptJournal> onboardingJournal_;
  const std::shared_ptr<ActivityOperationJournal> activityJournal_;
};

}  // namespace kw
