#pragma once

#include <set>
#include <string>

#include "platform/DeviceReadAddressPolicy.h"
#include "platform/HostResolver.h"

namespace kw::testing {

// A stand-in for the device-read address policy that admits exactly
// `ports`, on whatever `resolver` gives for the host (a literal as
// itself), so that pages may come from the tests' loopback servers.
inline platform::DeviceReadAddressPolicy::Decision admittedPorts(platform::HostResolver& resolver,
                                                                 const std::set<int>& ports, const std::string& host,
                                                                 int port) {
  using platform::DeviceReadAddressPolicy;
  DeviceReadAddressPolicy::Decision decision;
  if (!ports.count(port)) return decision;
  if (auto literal = DeviceReadAddressPolicy::literal(host)) {
    decision.addresses = {*literal};
  } else {
    decision.addresses = resolver.resolve(host);
  }
  decision.verdict = decision.addresses.empty() ? DeviceReadAddressPolicy::Verdict::unresolved
                                                : DeviceReadAddressPolicy::Verdict::allowed;
  return decision;
}

}  // namespace kw::testing
