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

// Whether `text` is a SHA-256 digest as sha256Hex writes it: exactly 64
// characters, each "0" to "9" or "a" to "f".
bool isSHA256Hex(std::string_view text) noexcept;

// SHA-256 over bytes that arrive in pieces, for inputs too large to hold.
class SHA256Hasher {
 public:
  SHA256Hasher();
  ~SHA256Hasher();
  SHA256Hasher(SHA256Hasher&& other) noexcept;
  SHA256Hasher& operator=(SHA256Hasher&& other) noexcept;
  SHA256Hasher(const SHA256Hasher&) = delete;
  SHA256Hasher& operator=(const SHA256Hasher&) = delete;

  void update(std::string_view bytes);
  // The digest of everything fed so far; the hasher starts over afterwards.
  SHA256Digest finish();

 private:
  void* context_;  // EVP_MD_CTX
};

}  // namespace kw
