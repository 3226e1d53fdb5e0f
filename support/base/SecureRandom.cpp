#include "support/base/SecureRandom.h"

#include <openssl/rand.h>

#include <array>
#include <climits>

#include "support/base/Base64.h"

namespace kw {

bool fillSecureRandom(std::span<std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

std::optional<std::string> makeSecretToken() {
  std::array<std::uint8_t, 32> bytes{};
  if (!fillSecureRandom(bytes)) return std::nullopt;
  std::string text = encodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  bytes.fill(0);
  std::string token;
  token.reserve(text.size());
  for (char c : text) {
    if (c == '=') continue;
    token.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
  }
  return token;
}

}  // namespace kw
