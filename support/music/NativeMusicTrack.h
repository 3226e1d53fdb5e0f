#pragma once

#include <cstdint>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// A track the user was seen playing.
struct NativeMusicTrack {
  // Trimmed of surrounding white space and line breaks.
  std::string title;
  std::string artist;
  // "apple-music" or "spotify".
  std::string player;
  // Milliseconds since 1970 when the track was first seen playing.
  std::int64_t startedAt = 0;

  // The JSON form sent to the backend: exactly "title", "artist", "player"
  // and "startedAt".
  JSONValue value() const;

  // Texts compare as canonically equivalent Unicode.
  friend bool operator==(const NativeMusicTrack& a, const NativeMusicTrack& b);
};

}  // namespace kw
