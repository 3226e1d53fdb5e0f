#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/MprisNowPlayingSource.h"
#include "support/async/ManualExecutor.h"
#include "support/music/NativeMusicListener.h"
#include "tests/platform/linux/SessionBus.h"

using kw::platform::NowPlayingInfo;
using kwtest::TestPlayer;
using namespace std::chrono_literals;

namespace {

constexpr const char* spotifyName = "org.mpris.MediaPlayer2.spotify";
constexpr const char* spotify = "com.spotify.client.PlaybackStateChanged";
constexpr const char* music = "com.apple.Music.playerInfo";

using Notification = std::pair<std::string, NowPlayingInfo>;

// What the observers were given, on the source's thread.
class Received {
 public:
  kw::platform::NowPlayingSource::Observer observer() {
    return [this](const std::string& name, const NowPlayingInfo& info) {
      std::lock_guard lock(mutex_);
      items_.emplace_back(name, info);
      arrived_.notify_all();
    };
  }
  // Waits until `count` notifications came (without sleeping: woken by each).
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, 10s, [&] { return items_.size() >= count; });
  }
  std::vector<Notification> items() {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Notification> items_;
};

NowPlayingInfo payload(const char* state, const char* title, const char* artist) {
  return {{"Player State", state}, {"Name", title}, {"Artist", artist}};
}

class MprisSource : public ::testing::Test {
 protected:
  void observe() {
    source.addObserver(spotify, received.observer());
    source.addObserver(music, received.observer());
    ASSERT_TRUE(source.waitUntilSubscribed(10s));
  }

  kwtest::SessionBus bus;
  // Outlives the source, whose thread may still deliver while the test ends.
  Received received;
  kw::platform::MprisNowPlayingSource source{bus.address()};
};

}  // namespace

TEST_F(MprisSource, KeepsEachPlayersStateAndTrackAcrossPartialSignals) {
  TestPlayer player(bus.address(), spotifyName);
  player.setTrack("Song", {"A", "B"});
  observe();
  player.claimName();
  // The source asks a player that shows up for its state.
  ASSERT_TRUE(player.pump([&] { return player.stateReads() > 0; }));

  player.setStatus("Playing");
  player.announce({"PlaybackStatus"});
  player.setTrack("Next", {"C"});
  player.announce({"Metadata"});
  player.setStatus("Paused");
  player.announce({"PlaybackStatus"});
  player.setTrack("", {});
  player.announce({"Metadata"});
  // Quitting drops the bus name: a last notification that nothing plays.
  player.quit();

  ASSERT_TRUE(received.waitFor(5));
  EXPECT_EQ(received.items(), (std::vector<Notification>{
                                  {spotify, payload("Playing", "Song", "A, B")},
                                  {spotify, payload("Playing", "Next", "C")},
                                  {spotify, payload("Paused", "Next", "C")},
                                  {spotify, {{"Player State", "Paused"}}},
                                  {spotify, {{"Player State", "Stopped"}}},
                              }));
}

TEST_F(MprisSource, FindsPlayersThatRanBeforeAndIgnoresOthers) {
  TestPlayer early(bus.address(), spotifyName);
  early.setTrack("Song", {"A"});
  early.claimName();
  TestPlayer other(bus.address(), "org.mpris.MediaPlayer2.vlc");
  other.claimName();
  TestPlayer instance(bus.address(), "org.mpris.MediaPlayer2.spotify.instance4242");
  instance.claimName();
  const std::vector<std::string> players = {early.uniqueName(), other.uniqueName(), instance.uniqueName()};
  observe();
  ASSERT_TRUE(early.pump([&] { return early.stateReads() > 0; }));

  other.setStatus("Playing");
  other.setTrack("Elsewhere", {"X"});
  other.announce({"PlaybackStatus", "Metadata"});
  other.barrier(players);  // the source has seen it
  early.setStatus("Playing");
  early.announce({"PlaybackStatus"});
  instance.setStatus("Playing");
  instance.setTrack("Copy", {"B"});
  instance.announce({"PlaybackStatus", "Metadata"});
  instance.barrier(players);

  ASSERT_TRUE(received.waitFor(2));
  std::vector<Notification> items = received.items();
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<Notification>{{spotify, payload("Playing", "Song", "A")},
                                              {spotify, payload("Playing", "Copy", "B")}}));
}

TEST_F(MprisSource, RunsOnlyWhileObservedAndReportsAMissingBus) {
  auto id = source.addObserver(spotify, received.observer());
  ASSERT_TRUE(source.waitUntilSubscribed(10s));
  source.removeObserver(id);
  EXPECT_FALSE(source.waitUntilSubscribed(0ms));
  source.addObserver(spotify, received.observer());
  EXPECT_TRUE(source.waitUntilSubscribed(10s));

  kw::platform::MprisNowPlayingSource nowhere("unix:path=/nonexistent-kelwick-bus/socket");
  nowhere.addObserver(spotify, received.observer());
  EXPECT_FALSE(nowhere.waitUntilSubscribed(10s));
}

TEST_F(MprisSource, ListenerReportsATrackAndItsEnd) {
  kw::VirtualClock clock;
  kw::ManualExecutor executor(clock);
  std::vector<kw::NativeMusicEvent> events;
  kw::NativeMusicListener listener(source, executor,
                                   [&](const kw::NativeMusicEvent& event) { events.push_back(event); });
  listener.setEnabled(true);
  ASSERT_TRUE(source.waitUntilSubscribed(10s));

  TestPlayer player(bus.address(), spotifyName);
  player.claimName();
  player.setStatus("Playing");
  player.setTrack("Song", {"Artist"});
  player.announce({"PlaybackStatus", "Metadata"});
  ASSERT_TRUE(executor.runUntil([&] { return listener.playback().candidate.has_value(); }));
  const std::int64_t heard =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();

  executor.advance(60s);
  ASSERT_EQ(events, (std::vector{kw::NativeMusicEvent::started({"Song", "Artist", "spotify", heard})}));

  player.quit();
  ASSERT_TRUE(executor.runUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events.back(), kw::NativeMusicEvent::ended());
}
