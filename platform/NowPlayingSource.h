#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kw::platform {

// The payload of a now-playing notification: its members that are text, by
// name ("Player State", "Name", "Artist"). A member the player did not send
// is absent.
using NowPlayingInfo = std::map<std::string, std::string>;

// Where desktop music players announce what they play, as named
// notifications ("com.spotify.client.PlaybackStateChanged") carrying the
// player's state and track. Observers are called on the source's own thread,
// one notification at a time and in the order the players sent them;
// whoever needs them elsewhere posts them on.
class NowPlayingSource {
 public:
  using Observer = std::function<void(const std::string& name, const NowPlayingInfo& info)>;
  // 0 is never an observer.
  using ObserverId = std::uint64_t;

  virtual ~NowPlayingSource() = default;

  // Calls `observer` for every notification of `name`, from any player.
  // Safe from any thread.
  virtual ObserverId addObserver(const std::string& name, Observer observer) = 0;

  // Once this returns, the observer is not called again (a call in progress
  // finishes first). An observer must not add or remove observers itself.
  // Safe from any other thread; unknown ids are ignored.
  virtual void removeObserver(ObserverId id) = 0;
};

}  // namespace kw::platform
