#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kw {

using SHA256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of `bytes`.
SHA256Digest sha256(std::string_view bytes);

// Two lower-case hexadecimal digits per byte, in order.
std::string lowerHex(std::span<const std::uint8_t> bytes);

// sha256 as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace kw
