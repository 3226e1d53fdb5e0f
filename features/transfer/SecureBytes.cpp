#include "features/transfer/SecureBytes.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

namespace kw {

SecureBytes::SecureBytes(const void* data, std::size_t size) : bytes_(size) {
  if (size) std::memcpy(bytes_.data(), data, size);
}

// A moved vector hands its buffer over whole, so nothing stays behind to wipe.
SecureBytes::SecureBytes(SecureBytes&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::exchange(other.bytes_, {});
  }
  return *this;
}

SecureBytes& SecureBytes::operator=(const SecureBytes& other) {
  if (this != &other) *this = SecureBytes(other);
  return *this;
}

void SecureBytes::shrink(std::size_t size) noexcept {
  if (size >= bytes_.size()) return;
  OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
  bytes_.resize(size);
}

void SecureBytes::zero() noexcept {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

void SecureBytes::wipe() noexcept {
  zero();
  bytes_.clear();
  bytes_.shrink_to_fit();
}

bool operator==(const SecureBytes& a, const SecureBytes& b) noexcept {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kw
