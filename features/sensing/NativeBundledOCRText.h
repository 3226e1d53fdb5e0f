#pragma once

#include <string>

#include "support/json/JSONValue.h"

// Checks the OCR helper's answer, puts its text lines into reading order
// (columns left to right) and joins them into one text.
struct NativeBundledOCRText {
  // The lines' texts in reading order joined by line feeds; empty without
  // lines. Throws kw::NativeError("invalid_bundled_ocr_response") for an
  // answer that breaks the format.
  static std::string read(const kw::JSONValue& answer);

  struct Block {
    std::string text;
    double x = 0, width = 0, height = 0;
  };
  static std::vector<Block> ordered(std::vector<Block> blocks);
};
