#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kw {

// Bytes of a secret (a safe-storage password, a derived key, its base64
// text): a buffer of its own that is overwritten with zeros when it is
// cleared, moved from or destroyed, so no copy lingers in freed memory.
// Every copy is a buffer of its own, wiped the same way; nothing converts it
// to a std::string.
class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(std::size_t size) : bytes_(size) {}
  SecureBytes(const void* data, std::size_t size);
  ~SecureBytes() { wipe(); }
  SecureBytes(SecureBytes&& other) noexcept;
  SecureBytes& operator=(SecureBytes&& other) noexcept;
  SecureBytes(const SecureBytes& other) : SecureBytes(other.data(), other.size()) {}
  SecureBytes& operator=(const SecureBytes& other);

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::span<const std::uint8_t> span() const noexcept { return bytes_; }
  // A view for the calls that take text (a JSON reader over decrypted bytes).
  std::string_view view() const noexcept {
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
  }
  // Keeps the first `size` bytes; the cut-off tail is wiped first.
  void shrink(std::size_t size) noexcept;
  // Overwrites every byte with zeros and empties the buffer.
  void wipe() noexcept;
  // Overwrites every byte with zeros, keeping the length.
  void zero() noexcept;

  friend bool operator==(const SecureBytes& a, const SecureBytes& b) noexcept;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kw
