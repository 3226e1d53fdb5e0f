#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/async/Task.h"

namespace kw {

class OfficialIntegration;

// After launch, brings the hosted account up to date, but only for an
// edition that signs in to the maker's account and a profile bound to the
// maker's hosted backend. Ends quietly when anything is missing, when the
// task is cancelled before the refresh, or when the refresh fails: a
// background refresh shows nothing.
Task<void> restoreOfficialAccount(std::shared_ptr<OfficialIntegration> official, std::string distribution,
                                  std::optional<std::string> connectedEndpoint,
                                  std::optional<std::string> officialEndpoint);

}  // namespace kw
