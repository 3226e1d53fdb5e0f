#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/session/NativeForegroundFact.h"
#include "backend/session/NativeIdleFact.h"

namespace kw {

// Cleans a window title before it leaves the device: paths and URLs shrink
// to their last component or host, the OCR rules mask secrets, long digit
// runs are masked, white space is folded and the result is cut to 500
// UTF-16 units.
struct NativeWindowTitleRedactor {
  // Longer titles (in UTF-8 bytes, after trimming) are dropped, not cut: a
  // title that long is not a title.
  static constexpr std::size_t mostTitleBytes = 65'536;
  static constexpr std::size_t mostRedactedUnits = 500;

  // Nothing for an absent or blank title; the OCR redaction's failure passes on.
  static std::optional<std::string> redact(const std::optional<std::string>& title);
  // The text when it is at most `maximum` UTF-16 units, else its longest
  // prefix of whole characters within that length.
  static std::string truncated(std::string_view text, std::size_t maximum);
};

// The application window in front, as a series of spans: each change of
// identity closes the running span as a foreground fact.
struct NativeForegroundTimeline {
  using Identity = NativeForegroundFact::Identity;
  struct Entry {
    Identity identity;
    std::int64_t since = 0;
  };

  std::optional<Entry> current;

  // The closed span when `identity` differs from the current one and the
  // span had a length. An absent identity closes without opening. A fact
  // that fails validation fails the call and leaves the timeline empty.
  std::optional<NativeForegroundFact> observe(const std::optional<Identity>& identity, std::int64_t now);
};

// Stretches without user input of five minutes or more, from readings of
// the seconds since the last input, cut into pieces at the owner's splits.
struct NativeIdleIntervals {
  static constexpr std::int64_t shortestIdleMilliseconds = 300'000;
  // Input times closer than this to the last one are jitter of the reading,
  // not a new input.
  static constexpr std::int64_t inputJitterMilliseconds = 100;

  std::optional<std::int64_t> enabledAt;
  std::optional<std::int64_t> lastInput;
  std::optional<std::int64_t> cursor;

  // A fact that fails validation fails the call and changes nothing.
  std::optional<NativeIdleFact> observe(std::int64_t now, double idleSec, bool split);

  friend bool operator==(const NativeIdleIntervals&, const NativeIdleIntervals&) = default;
};

}  // namespace kw
