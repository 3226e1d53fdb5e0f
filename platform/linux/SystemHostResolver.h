#pragma once

#include "platform/HostResolver.h"

namespace kw::platform {

// The system's resolver through getaddrinfo: /etc/hosts, DNS and whatever
// else the name-service switch lists. Safe from any thread; every call
// blocks until the lookup ends.
class SystemHostResolver final : public HostResolver {
 public:
  std::vector<IPAddress> resolve(const std::string& name) override;
};

}  // namespace kw::platform
