#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// A reply's text split for speaking and showing: its main part and its
// aside, by the client rule "split". The preview text check lives with the
// store (NativeSpeechText) because the store cannot reach the client rules.
struct NativeSpeechSplit {
  struct Parts {
    std::string displayText;
    std::string asideText;
    bool operator==(const Parts&) const = default;
  };

  // Most texts remembered; replies are re-split on every redraw of a page
  // that lists them, so the rule runs once per text.
  static constexpr std::size_t cacheLimit = 2000;

  // Safe from any thread.
  static Parts split(std::string_view text);
  // How many texts the cache holds now.
  static std::size_t cachedCount();
};

}  // namespace kw
