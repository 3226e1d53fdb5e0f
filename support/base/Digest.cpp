#include "support/base/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <utility>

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

bool isSHA256Hex(std::string_view text) noexcept {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

namespace {
EVP_MD_CTX* freshContext() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    throw std::runtime_error("sha256_failed");
  }
  return context;
}
}  // namespace

SHA256Hasher::SHA256Hasher() : context_(freshContext()) {}

SHA256Hasher::~SHA256Hasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

SHA256Hasher::SHA256Hasher(SHA256Hasher&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

SHA256Hasher& SHA256Hasher::operator=(SHA256Hasher&& other) noexcept {
  if (this != &other) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

void SHA256Hasher::update(std::string_view bytes) {
  if (context_ == nullptr) context_ = freshContext();
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("sha256_failed");
  }
}

SHA256Digest SHA256Hasher::finish() {
  if (context_ == nullptr) context_ = freshContext();
  auto* context = static_cast<EVP_MD_CTX*>(context_);
  SHA256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size() ||
      EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256_failed");
  }
  return digest;
}

}  // namespace kw
