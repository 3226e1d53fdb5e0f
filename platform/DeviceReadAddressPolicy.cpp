#include "platform/DeviceReadAddressPolicy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kw::platform {

namespace {

bool isAsciiAlnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool allowedV4(const std::uint8_t* b) noexcept {
  const std::uint8_t a = b[0];
  if (a == 0 || a == 10 || a == 127) return false;                          // unspecified, private, loopback
  if (a == 100 && (b[1] & 0xC0) == 64) return false;                        // shared 100.64/10
  if (a == 169 && b[1] == 254) return false;                                // link-local
  if (a == 172 && (b[1] & 0xF0) == 16) return false;                        // private 172.16/12
  if (a == 192 && b[1] == 168) return false;                                // private 192.168/16
  if ((a & 0xF0) == 224) return false;                                      // multicast
  if (a == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255) return false;  // broadcast
  return true;
}

}  // namespace

std::optional<IPAddress> DeviceReadAddressPolicy::literal(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (host.find(':') == std::string_view::npos) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  IPAddress address;
  if (host.find(':') != std::string_view::npos) {
    // A zone ("fe80::1%eth0", "%25" in a URL) names an interface, not
    // another address.
    const std::string text(host.substr(0, host.find('%')));
    address.family = IPAddress::Family::v6;
    if (::inet_pton(AF_INET6, text.c_str(), address.bytes.data()) != 1) return std::nullopt;
    return address;
  }
  // inet_aton stops at white space and accepts what follows; the host must
  // be all number characters for it to count as an address.
  if (!std::all_of(host.begin(), host.end(), [](char c) { return isAsciiAlnum(c) || c == '.'; })) {
    return std::nullopt;
  }
  const std::string text(host);
  in_addr parsed{};
  if (::inet_aton(text.c_str(), &parsed) == 0) return std::nullopt;
  std::memcpy(address.bytes.data(), &parsed.s_addr, 4);
  return address;
}

bool DeviceReadAddressPolicy::allowedAddress(const IPAddress& address) noexcept {
  const std::uint8_t* b = address.bytes.data();
  if (address.family == IPAddress::Family::v4) return allowedV4(b);
  const bool firstTenZero = std::all_of(b, b + 10, [](std::uint8_t x) { return x == 0; });
  // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible, which takes in ::
  // and ::1) reach the IPv4 address they carry.
  if (firstTenZero && ((b[10] == 0xFF && b[11] == 0xFF) || (b[10] == 0 && b[11] == 0))) return allowedV4(b + 12);
  // 64:ff9b::/96, the well-known NAT64 prefix: a translator on the path
  // connects to the IPv4 address in the last 32 bits.
  static constexpr std::uint8_t nat64[12] = {0x00, 0x64, 0xFF, 0x9B};
  if (std::equal(b, b + 12, nat64)) return allowedV4(b + 12);
  // 64:ff9b:1::/48 is for translators inside a local network, each free to
  // choose its prefix length and so where the IPv4 address sits: no address
  // in it can be judged by the IPv4 address it carries, and all of them
  // lead through the local network, so the whole prefix is refused.
  static constexpr std::uint8_t localNat64[6] = {0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01};
  if (std::equal(b, b + 6, localNat64)) return false;
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // link-local fe80::/10
  if ((b[0] & 0xFE) == 0xFC) return false;                  // unique local fc00::/7
  if (b[0] == 0xFF) return false;                           // multicast
  return true;
}

bool DeviceReadAddressPolicy::refusedName(std::string_view host) noexcept {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string name(host.size(), '\0');
  std::transform(host.begin(), host.end(), name.begin(), lower);
  constexpr std::string_view local = "localhost";
  return name == local || (name.size() > local.size() && name.ends_with(".localhost"));
}

DeviceReadAddressPolicy::Decision DeviceReadAddressPolicy::vet(std::string_view host, HostResolver& resolver) {
  if (std::optional<IPAddress> address = literal(host)) {
    if (!allowedAddress(*address)) return {};
    return {Verdict::allowed, {*address}};
  }
  // What is neither an address nor a plain name (brackets, a colon, a
  // control character) is no host this device connects to.
  const bool plainName = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return isAsciiAlnum(c) || c == '.' || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  });
  if (!plainName || refusedName(host)) return {};
  std::vector<IPAddress> answers = resolver.resolve(std::string(host));
  if (answers.empty()) return {Verdict::unresolved, {}};
  std::vector<IPAddress> vetted;
  for (const IPAddress& address : answers) {
    if (!allowedAddress(address)) return {};
    if (std::find(vetted.begin(), vetted.end(), address) == vetted.end()) vetted.push_back(address);
  }
  return {Verdict::allowed, std::move(vetted)};
}

}  // namespace kw::platform
