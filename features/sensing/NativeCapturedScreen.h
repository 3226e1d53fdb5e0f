#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kw {

// One screenshot as the capture closure hands it to the sampler: its
// recognised text, its hashes and, when artifacts are kept, its PNG.
struct NativeCapturedScreen {
  std::string text;
  std::string visualHash;
  std::optional<std::string> displayHash;
  std::int64_t blockCount = 0;
  std::optional<std::string> png;
  std::optional<std::string> ocrProvider;
};

}  // namespace kw
