#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kw {

// Fills `bytes` from the cryptographically secure generator; false when the
// generator reports a failure (the bytes must then not be used).
bool fillSecureRandom(std::span<std::uint8_t> bytes);

// A device-made secret: 32 random bytes as unpadded URL-safe base64, 43
// characters of ASCII letters, digits, "-" and "_". None when the generator
// fails: a weaker secret is never made instead.
std::optional<std::string> makeSecretToken();

}  // namespace kw
