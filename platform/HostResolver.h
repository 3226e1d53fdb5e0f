#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw::platform {

// One IPv4 or IPv6 address, in network byte order.
struct IPAddress {
  enum class Family { v4, v6 };
  Family family = Family::v4;
  // An IPv4 address uses the first four bytes; the rest stay zero.
  std::array<std::uint8_t, 16> bytes{};

  static IPAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  // A strict literal: dotted-quad IPv4 or IPv6 text without brackets.
  static std::optional<IPAddress> parse(std::string_view text);
  // "93.184.216.34", "::ffff:127.0.0.1"
  std::string text() const;

  bool operator==(const IPAddress&) const = default;
};

// Turns a host name into the addresses it stands for. Names only: the
// callers judge literal addresses themselves.
class HostResolver {
 public:
  virtual ~HostResolver() = default;
  // Every address `name` resolves to, each once, in the resolver's order;
  // empty when it does not resolve. It may block on the network for
  // seconds: call it off the main thread (the worker pool).
  virtual std::vector<IPAddress> resolve(const std::string& name) = 0;
};

}  // namespace kw::platform
