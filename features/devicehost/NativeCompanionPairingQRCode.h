#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// An 8-bit grey image, rows top to bottom: 0 is black, 255 white.
struct NativeGrayBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width × height

  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The code a phone companion scans to join the user's account: the
// invitation (endpoint, challenge id, eight-digit code) as compact JSON with
// sorted keys and "/" written as "\/", and its QR code. Pure; any thread.
struct NativeCompanionPairingQRCode {
  // Pixels per module of the code, and the white margin around it.
  static constexpr int moduleSize = 6;
  static constexpr int margin = 24;

  // None when the invitation does not validate.
  static std::optional<std::string> payload(const std::string& endpoint, const std::string& challenge,
                                            const std::string& code);
  // The payload's QR code at error-correction level M, each module 6 × 6
  // pixels, with a 24-pixel white margin on every side; none without a
  // payload or when the encoder gives no code.
  static std::optional<NativeGrayBitmap> image(const std::string& endpoint, const std::string& challenge,
                                               const std::string& code);
};

}  // namespace kw
