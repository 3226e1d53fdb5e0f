#include "backend/session/NativeBackendSession.h"

namespace kw {

NativeBackendSession::NativeBackendSession(std::shared_ptr<BackendClient> client,
                                           const std::vector<std::string>& capabilities,
                                           std::shared_ptr<OnboardingReceiptJournal> onboardingJournal,
                                           std::shared_ptr<ActivityOperationJournal> activity)
    : client_(std::move(client)),
      capabilities_(capabilities.begin(), capabilities.end()),
      onboardingJournal_(std::move(onboardingJournal)),
      activityJournal_(std::move(activity)) {}

}  // namespace kw
