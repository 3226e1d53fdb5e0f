#pragma once

#include <string_view>
#include <vector>

#include "platform/HostResolver.h"

namespace kw::platform {

// Where this device may connect to read a page that the backend named.
// The backend chooses those addresses, so without this rule it could make
// the device read its own loopback listeners or the local network and hand
// the pages back. Every fetch of such a page passes it before connecting,
// for the first address and for every redirect, and connects only to the
// addresses it returns: there is no second lookup between the check and
// the connection.
//
// Refused: loopback (127.0.0.0/8, ::1), unspecified (0.0.0.0/8, ::),
// link-local (169.254.0.0/16, fe80::/10), private (10/8, 172.16/12,
// 192.168/16, fc00::/7), shared (100.64.0.0/10), multicast (224.0.0.0/4,
// ff00::/8) and broadcast (255.255.255.255), the IPv4-mapped,
// IPv4-compatible and NAT64 (64:ff9b::/96) IPv6 forms of each, the
// local-use translation prefix 64:ff9b:1::/48 as a whole, and the names
// "localhost" and "*.localhost". 0.0.0.0/8 counts as unspecified: Linux
// connects 0.0.0.0 to this machine.
class DeviceReadAddressPolicy {
 public:
  DeviceReadAddressPolicy() = delete;

  enum class Verdict {
    allowed,
    refused,     // a refused address or name: the read's invalid-address failure
    unresolved,  // a name with no address: nothing to connect to
  };
  struct Decision {
    Verdict verdict = Verdict::refused;
    // Allowed: exactly the addresses to connect to, each once. Otherwise
    // empty.
    std::vector<IPAddress> addresses;
    bool allowed() const noexcept { return verdict == Verdict::allowed; }
  };

  // Judges the host part of a URL: an IP literal (IPv6 with or without its
  // brackets) as the address it denotes, a name by every address that
  // `resolver` gives for it; a name is allowed only when all of them are.
  // Blocks while the resolver does: run it where the resolver may run.
  static Decision vet(std::string_view host, HostResolver& resolver);

  // The address `host` denotes when it is an IP literal in any form the
  // system resolver accepts: IPv4 as one to four parts in decimal, octal
  // or hexadecimal (2130706433, 0x7f.1, 0177.0.0.1), IPv6 with or without
  // brackets and zone.
  static std::optional<IPAddress> literal(std::string_view host);
  static bool allowedAddress(const IPAddress& address) noexcept;
  // "localhost" and its subdomains, in any letter case, with or without
  // the final dot.
  static bool refusedName(std::string_view host) noexcept;
};

}  // namespace kw::platform
