#include "features/devicehost/NativeCompanionPairingQRCode.h"

#include <qrencode.h>

#include <exception>

#include "backend/pairing/PairingInvitation.h"
#include "support/json/JSON.h"

namespace kw {

std::optional<std::string> NativeCompanionPairingQRCode::payload(const std::string& endpoint,
                                                                 const std::string& challenge,
                                                                 const std::string& code) {
  try {
    const PairingInvitation invitation = PairingInvitation::make(endpoint, challenge, code);
    JSONWriteOptions options;
    options.escapeSlash = true;
    return writeJSON(invitation.json(), options);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<NativeGrayBitmap> NativeCompanionPairingQRCode::image(const std::string& endpoint,
                                                                    const std::string& challenge,
                                                                    const std::string& code) {
  const auto text = payload(endpoint, challenge, code);
  if (!text) return std::nullopt;
  // Byte mode: the payload goes in as its UTF-8 bytes, whatever they are.
  QRcode* qr = QRcode_encodeData(static_cast<int>(text->size()), reinterpret_cast<const unsigned char*>(text->data()),
                                 0, QR_ECLEVEL_M);
  if (qr == nullptr) return std::nullopt;
  const int modules = qr->width;
  NativeGrayBitmap bitmap;
  bitmap.width = bitmap.height = modules * moduleSize + 2 * margin;
  bitmap.pixels.assign(static_cast<std::size_t>(bitmap.width) * bitmap.height, 255);
  for (int row = 0; row < modules; ++row) {
    for (int column = 0; column < modules; ++column) {
      // The lowest bit of each module tells dark from light.
      if ((qr->data[row * modules + column] & 1) == 0) continue;
      for (int y = 0; y < moduleSize; ++y) {
        const std::size_t start =
            static_cast<std::size_t>(margin + row * moduleSize + y) * bitmap.width + margin + column * moduleSize;
        std::fill_n(bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(start), moduleSize, std::uint8_t{0});
      }
    }
  }
  QRcode_free(qr);
  return bitmap;
}

}  // namespace kw
