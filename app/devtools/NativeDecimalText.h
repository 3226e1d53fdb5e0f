#pragma once

#include <cstdio>
#include <string>

namespace kw {

// A number with a fixed count of decimals ("%.2f", "%.3f"), as the tools'
// value labels show it.
inline std::string nativeDecimalText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace kw
