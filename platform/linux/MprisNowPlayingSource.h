#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/NowPlayingSource.h"

namespace kw::platform {

// Now playing on Linux: the MPRIS interface of the players on the D-Bus
// session bus. Spotify's bus name "org.mpris.MediaPlayer2.spotify" (and its
// ".instanceN" forms) stands for the notification
// "com.spotify.client.PlaybackStateChanged"; other players have no
// notification of ours and are ignored, and names with no MPRIS player (the
// Music app's) never fire.
//
// The source follows the players' PropertiesChanged signals and keeps each
// player's last PlaybackStatus and Metadata, because one signal may carry
// only one of them; every notification carries the whole payload:
// "Player State" (PlaybackStatus), "Name" (xesam:title) and "Artist"
// (xesam:artist joined with ", "). A player whose bus name goes away sends a
// last notification with "Player State" "Stopped".
//
// The bus connection has its own thread, which runs while there are
// observers and calls them; nothing is read from the bus otherwise.
class MprisNowPlayingSource final : public NowPlayingSource {
 public:
  // `address` is a D-Bus address ("unix:path=..."); empty means the user's
  // session bus.
  explicit MprisNowPlayingSource(std::string address = {});
  ~MprisNowPlayingSource() override;
  MprisNowPlayingSource(const MprisNowPlayingSource&) = delete;
  MprisNowPlayingSource& operator=(const MprisNowPlayingSource&) = delete;

  ObserverId addObserver(const std::string& name, Observer observer) override;
  void removeObserver(ObserverId id) override;

  // Waits at most `limit` until the bus thread follows the players' signals;
  // false when it could not connect or subscribe (no session bus), or is not
  // running. For callers that must not miss the first signal after adding
  // an observer.
  bool waitUntilSubscribed(std::chrono::milliseconds limit);

 private:
  class Connection;
  enum class State { idle, connecting, subscribed, failed };
  struct Entry {
    ObserverId id;
    std::string name;
    Observer observer;
  };

  void run();
  void deliver(const std::string& name, const NowPlayingInfo& info);
  void setState(State state);
  // Both under lifecycle_.
  void startThread();
  void stopThread();

  const std::string address_;

  // Start and stop of the bus thread.
  std::mutex lifecycle_;
  std::thread thread_;
  int wake_ = -1;  // eventfd that asks the bus thread to stop

  // Held while observers run, so that removal waits for a call in progress.
  std::mutex observersMutex_;
  std::vector<Entry> observers_;
  ObserverId nextId_ = 1;

  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  State state_ = State::idle;
};

}  // namespace kw::platform
