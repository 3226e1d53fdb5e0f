#include "support/base/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kw {

SHA256Digest sha256(std::string_view bytes) {
  SHA256Digest digest{};
  unsigned int length = 0;
  // Only an allocation failure inside OpenSSL can make this fail.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("sha256_failed");
  }
  return digest;
}

std::string lowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

std::string sha256Hex(std::string_view bytes) { return lowerHex(sha256(bytes)); }

}  // namespace kw
