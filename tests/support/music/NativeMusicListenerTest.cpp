#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake/FakeNowPlayingSource.h"
#include "support/async/ManualExecutor.h"
#include "support/music/NativeMusicListener.h"

using kw::NativeMusicEvent;
using kw::NativeMusicListener;
using kw::NativeMusicTrack;
using namespace std::chrono_literals;

namespace {

constexpr const char* spotify = "com.spotify.client.PlaybackStateChanged";
const kw::platform::NowPlayingInfo playing = {{"Player State", "Playing"}, {"Name", "Song"}, {"Artist", "Artist"}};

class MusicListener : public ::testing::Test {
 protected:
  std::int64_t wallMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch()).count();
  }

  kw::ManualExecutor executor;
  kw::platform::FakeNowPlayingSource center;
  std::vector<NativeMusicEvent> events;
  std::unique_ptr<NativeMusicListener> listener = std::make_unique<NativeMusicListener>(
      center, executor, [this](const NativeMusicEvent& event) { events.push_back(event); });
};

}  // namespace

TEST_F(MusicListener, ReportsATrackAfterSixtySecondsOfTicksAndEndsItWhenTurnedOff) {
  listener->setEnabled(true);
  EXPECT_TRUE(listener->isListening());
  EXPECT_EQ(center.observedNames(), (std::vector<std::string>{"com.apple.Music.playerInfo", spotify}));

  // Heard half-way between two ticks: the tick after 60 s reports it.
  executor.advance(2500ms);
  const std::int64_t heard = wallMilliseconds();
  center.post(spotify, playing);
  executor.runUntilIdle();
  executor.advance(60s);
  EXPECT_TRUE(events.empty());
  executor.advance(500ms);
  EXPECT_EQ(events, (std::vector{NativeMusicEvent::started(NativeMusicTrack{"Song", "Artist", "spotify", heard})}));
  center.post(spotify, playing);
  executor.advance(120s);
  EXPECT_EQ(events.size(), 1u);

  listener->setEnabled(true);
  EXPECT_EQ(center.observedNames().size(), 2u);
  listener->setEnabled(false);
  listener->setEnabled(false);
  EXPECT_EQ(events, (std::vector{events.front(), NativeMusicEvent::ended()}));
  EXPECT_FALSE(listener->isListening());
  EXPECT_TRUE(center.observedNames().empty());
  executor.runUntilIdle();
  EXPECT_EQ(executor.pendingTimers(), 0u);

  // Not listening: notifications are ignored.
  listener->receive(spotify, {{"Player State", "Playing"}, {"Name", "Song"}, {"Artist", "Artist"}});
  EXPECT_FALSE(listener->playback().candidate);
}

TEST_F(MusicListener, ANotificationOfAnEndedPeriodIsDropped) {
  listener->setEnabled(true);
  center.post(spotify, playing);  // queued on the executor, not yet run
  listener->setEnabled(false);
  listener->setEnabled(true);
  executor.runUntilIdle();
  EXPECT_FALSE(listener->playback().candidate);

  // The new period starts idle and has one tick, not two.
  center.post(spotify, playing);
  executor.runUntilIdle();
  executor.advance(60s);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(executor.pendingTimers(), 1u);
}

TEST_F(MusicListener, DestructionStopsWithoutEmitting) {
  listener->setEnabled(true);
  center.post(spotify, playing);
  executor.runUntilIdle();
  executor.advance(60s);
  ASSERT_EQ(events.size(), 1u);
  // A notification is on its way, and the next tick due, when it goes.
  executor.advance(999ms);
  center.post(spotify, {{"Player State", "Paused"}});
  listener.reset();
  EXPECT_TRUE(center.observedNames().empty());
  executor.advance(5s);
  EXPECT_EQ(events.size(), 1u);
}
