#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"
#include "support/music/NativeMusicEvent.h"

namespace kw {

// When a track counts as listened to: once the same track has been reported
// playing, with no other track and no stop in between, for 60 seconds. Fed
// with the players' now-playing notifications and a clock in milliseconds;
// a plain value that its listener owns.
struct NativeMusicPlayback {
  // The track seen playing now; none while nothing plays.
  std::optional<NativeMusicTrack> candidate;
  // Whether `started` was emitted for the candidate.
  bool reported = false;

  // The notifications the players post, and the player each stands for.
  struct Source {
    std::string_view notification;
    std::string_view player;
  };
  static constexpr std::array<Source, 2> sources{{
      {"com.apple.Music.playerInfo", "apple-music"},
      {"com.spotify.client.PlaybackStateChanged", "spotify"},
  }};

  static constexpr std::int64_t listenedMilliseconds = 60000;

  // One notification: `info` holds its payload ("Player State", "Name",
  // "Artist"; members of another kind count as missing).
  std::vector<NativeMusicEvent> receive(std::string_view name, const JSONValue::Object& info, std::int64_t now);
  // The one-second tick: a candidate reaches 60 seconds without a new
  // notification.
  std::vector<NativeMusicEvent> tick(std::int64_t now);
  // Listening ends: `ended` when a track had been reported; then idle.
  std::vector<NativeMusicEvent> stop();

  // Whether a title or an artist looks like a real label: not blank, at most
  // 240 UTF-16 units, no control or format characters or U+FFFD, and not
  // mostly the characters that text decoded with the wrong encoding shows.
  static bool validLabel(std::string_view label);

  // The player a notification name stands for.
  static std::optional<std::string_view> playerOf(std::string_view name);
};

}  // namespace kw
