#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether the text of a new screenshot is worth a new screen fact, judged
// against the last accepted sample. Pure: no state, no failure.
struct NativeScreenSampling {
  struct Decision {
    bool keep = false;
    // "empty_text", "first_sample", "previous_empty", "same_text",
    // "low_delta" or "changed".
    std::string reason;
    // UTF-16 length of the normalised new text.
    std::int64_t textLength = 0;
    std::optional<double> deltaRatio;
    std::optional<int> visualHashDistance;
    bool operator==(const Decision&) const = default;
  };

  static Decision assess(const std::optional<std::string>& previousText, std::string_view nextText,
                         const std::optional<std::string>& previousVisualHash,
                         const std::optional<std::string>& nextVisualHash,
                         const std::optional<std::string>& previousDisplayHash,
                         const std::optional<std::string>& nextDisplayHash, double minTextDeltaRatio);

  // Runs of the program's white-space set become one space; nothing at
  // either end.
  static std::string normalize(std::string_view text);
  // Levenshtein distance over UTF-16 units, bit-parallel and exact.
  static std::int64_t editDistance(std::u16string_view a, std::u16string_view b);
  // Differing bits of two 16-digit hexadecimal hashes; absent when either
  // is not one.
  static std::optional<int> visualDistance(const std::optional<std::string>& a, const std::optional<std::string>& b);
};
