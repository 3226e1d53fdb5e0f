#pragma once

#include <optional>

#include "support/music/NativeMusicTrack.h"

namespace kw {

// What the listener reports: a track that now counts as listened to, or the
// end of listening to it.
class NativeMusicEvent {
 public:
  enum class Kind { started, ended };

  static NativeMusicEvent started(NativeMusicTrack track) { return NativeMusicEvent(Kind::started, std::move(track)); }
  static NativeMusicEvent ended() { return NativeMusicEvent(Kind::ended, std::nullopt); }

  Kind kind() const noexcept { return kind_; }
  // The track of a `started` event; none for `ended`.
  const std::optional<NativeMusicTrack>& track() const noexcept { return track_; }

  friend bool operator==(const NativeMusicEvent&, const NativeMusicEvent&) = default;

 private:
  NativeMusicEvent(Kind kind, std::optional<NativeMusicTrack> track) : kind_(kind), track_(std::move(track)) {}

  Kind kind_;
  std::optional<NativeMusicTrack> track_;
};

}  // namespace kw
