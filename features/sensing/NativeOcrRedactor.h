#pragma once

#include <string>
#include <string_view>

// Masks secrets and personal data in text before it leaves the device:
// credentials, one-time codes, bearer tokens, card, phone and id numbers,
// URLs with query strings, e-mail addresses and social security numbers.
struct NativeOcrRedactor {
  // At most this many UTF-8 bytes are redacted.
  static constexpr std::size_t maximumBytes = 1'048'576;

  // Throws kw::NativeError("ocr_text_too_large") above the limit.
  static std::string redact(std::string_view text);
};
