#pragma once

#include <cstddef>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// The texts the voice is asked to speak.
struct NativeSpeechText {
  // Longest preview text, in UTF-16 units.
  static constexpr std::size_t maxPreviewUnits = 240;

  // The line a voice preview speaks: the given text trimmed of white space
  // and newlines, or, when none is given (null), the default line in the
  // interface language. Throws NativeError "invalid-voice-preview-text" for
  // a value that is not a string, a text over the limit, or one that is
  // empty once trimmed.
  static std::string preview(const JSONValue* text);
};

}  // namespace kw
