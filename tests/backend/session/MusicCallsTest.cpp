#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/MprisNowPlayingSource.h"
#include "support/music/NativeMusicListener.h"
#include "tests/backend/session/SessionTesting.h"
#include "tests/platform/linux/SessionBus.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

const NativeMusicTrack song{"Song", "Artist", "spotify", 1700000000000};

JSONValue songWith(const char* name, JSONValue value) {
  JSONValue track = song.value();
  track.mutableObject()->insert_or_assign(name, std::move(value));
  return track;
}

// A music view; the fake adds the account's generation.
JSONValue view(bool enabled, JSONValue listening) {
  return JSONValue::object({{"enabled", enabled}, {"listening", std::move(listening)}});
}

JSONValue fakeListening(fake::FakeBackend& backend) {
  JSONValue seen;
  backend.withMusic([&](fake::FakeMusicPlane& music) { seen = music.listening; });
  return seen;
}

TEST_F(SessionTest, MusicCallsPostTheirMemberAndAcceptTheViewThatShowsIt) {
  auto s = session();
  EXPECT_EQ(outcome(s->setMusicPermission(true)), "");
  EXPECT_EQ(sent().back().method, "POST");
  EXPECT_EQ(sent().back().path, "/v1/music/permission");
  EXPECT_EQ(lastQuery(), "");
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", generation()}, {"enabled", true}}));

  EXPECT_EQ(outcome(s->reportMusic(song)), "");
  EXPECT_EQ(sent().back().path, "/v1/music");
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", generation()}, {"listening", song.value()}}));
  EXPECT_EQ(fakeListening(backend), song.value());

  EXPECT_EQ(outcome(s->reportMusic(std::nullopt)), "");
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", generation()}, {"listening", JSONValue()}}));
  EXPECT_TRUE(fakeListening(backend).isNull());

  EXPECT_EQ(outcome(s->reportMusic(song)), "");
  EXPECT_EQ(outcome(s->setMusicPermission(false)), "");
  EXPECT_TRUE(fakeListening(backend).isNull());
  expectNoViolations();
}

struct ReceiptCase {
  std::string name;
  // "on", "off": the permission; "song", "none": the report.
  std::string call;
  fake::FakeAnswer answer;
  std::string expected;
};

fake::FakeAnswer withGeneration(JSONValue json, fake::FakeAnswer::Generation generation) {
  fake::FakeAnswer answer = fake::FakeAnswer::domain(std::move(json));
  answer.generation = generation;
  return answer;
}

TEST_F(SessionTest, MusicReceiptsAreCheckedMemberByMemberAndAgainstTheRequest) {
  using G = fake::FakeAnswer::Generation;
  using fake::FakeAnswer;
  JSONValue extra = view(true, JSONValue());
  extra.mutableObject()->emplace("paused", false);
  JSONValue trackExtra = songWith("album", "Album");
  const std::int64_t largest = 9007199254740991;

  const std::vector<ReceiptCase> cases = {
      // The member sets.
      {"extra view member", "on", FakeAnswer::domain(extra), "invalid_domain_response"},
      {"missing listening", "on", FakeAnswer::domain(JSONValue::object({{"enabled", true}})),
       "invalid_domain_response"},
      {"extra track member", "song", FakeAnswer::domain(view(true, trackExtra)), "invalid_domain_response"},
      {"listening as text", "none", FakeAnswer::domain(view(true, "Song")), "invalid_domain_response"},
      // The client checks the echoed generation of every answer before the
      // view is looked at: a write's answer without it is of unknown outcome.
      {"missing generation", "on", withGeneration(view(true, JSONValue()), G::missing),
       "invalid_domain_response unknown"},
      {"other generation", "on", withGeneration(view(true, JSONValue()), G::wrong), "invalid_domain_response unknown"},
      {"not an object", "on", FakeAnswer::withJSON(JSONValue(JSONValue::Array{})), "invalid_domain_response unknown"},
      // Member rules: the answer is malformed, the outcome counts as known.
      {"enabled as text", "on",
       FakeAnswer::domain(JSONValue::object({{"enabled", "true"}, {"listening", JSONValue()}})),
       "invalid_music_receipt"},
      {"fractional startedAt", "song", FakeAnswer::domain(view(true, songWith("startedAt", 1.5))),
       "invalid_music_receipt"},
      {"negative startedAt", "song", FakeAnswer::domain(view(true, songWith("startedAt", -1))),
       "invalid_music_receipt"},
      {"startedAt past 2^53 - 1", "song", FakeAnswer::domain(view(true, songWith("startedAt", 9007199254740992.0))),
       "invalid_music_receipt"},
      {"startedAt as text", "song", FakeAnswer::domain(view(true, songWith("startedAt", "0"))),
       "invalid_music_receipt"},
      {"unknown player", "song", FakeAnswer::domain(view(true, songWith("player", "vlc"))), "invalid_music_receipt"},
      {"blank title", "song", FakeAnswer::domain(view(true, songWith("title", "  "))), "invalid_music_receipt"},
      {"artist with a tab", "song", FakeAnswer::domain(view(true, songWith("artist", "A\tB"))),
       "invalid_music_receipt"},
      // Valid views that do not show the request: it may have applied.
      {"other startedAt", "song", FakeAnswer::domain(view(true, songWith("startedAt", 0))),
       "invalid_music_receipt unknown"},
      {"track still shown after none", "none", FakeAnswer::domain(view(true, song.value())),
       "invalid_music_receipt unknown"},
      {"none shown after a track", "song", FakeAnswer::domain(view(true, JSONValue())),
       "invalid_music_receipt unknown"},
      {"still enabled", "off", FakeAnswer::domain(view(true, JSONValue())), "invalid_music_receipt unknown"},
      {"disabled with a track", "off", FakeAnswer::domain(view(false, song.value())), "invalid_music_receipt unknown"},
      {"not enabled", "on", FakeAnswer::domain(view(false, JSONValue())), "invalid_music_receipt unknown"},
      // Accepted: enabling keeps the track; the largest startedAt.
      {"enabled with a track", "on", FakeAnswer::domain(view(true, song.value())), ""},
      {"largest startedAt", "largest", FakeAnswer::domain(view(true, songWith("startedAt", JSONValue(largest)))), ""},
      // A failed request passes through as the transport reports it.
      {"refused", "song", FakeAnswer::error(403, "music_not_permitted"), "music_not_permitted 403"},
  };
  auto s = session();
  for (const ReceiptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string route = c.call == "on" || c.call == "off" ? "v1/music/permission" : "v1/music";
    backend.script(route, c.answer);
    NativeMusicTrack largestSong = song;
    largestSong.startedAt = largest;
    Task<void> call = c.call == "on"        ? s->setMusicPermission(true)
                      : c.call == "off"     ? s->setMusicPermission(false)
                      : c.call == "song"    ? s->reportMusic(song)
                      : c.call == "largest" ? s->reportMusic(largestSong)
                                            : s->reportMusic(std::nullopt);
    EXPECT_EQ(outcome(std::move(call)), c.expected);
  }
}

// The player on a bus of the test's own, the listener on virtual time, and
// each event it emits reported to the fake backend.
class MusicBusTest : public SessionTest {
 protected:
  kwtest::SessionBus bus;
  platform::MprisNowPlayingSource source{bus.address()};
};

TEST_F(MusicBusTest, APlayerHeardForAMinuteIsReportedAndItsQuittingEndsTheReport) {
  auto s = session();
  ASSERT_EQ(outcome(s->setMusicPermission(true)), "");
  std::vector<NativeMusicEvent> events;
  NativeMusicListener listener(source, executor, [&](const NativeMusicEvent& event) { events.push_back(event); });
  listener.setEnabled(true);
  ASSERT_TRUE(source.waitUntilSubscribed(10s));

  kwtest::TestPlayer player(bus.address(), "org.mpris.MediaPlayer2.spotify");
  player.claimName();
  player.setStatus("Playing");
  player.setTrack("Song", {"Artist", "Guest"});
  player.announce({"PlaybackStatus", "Metadata"});
  ASSERT_TRUE(executor.runUntil([&] { return listener.playback().candidate.has_value(); }));
  const std::int64_t heard =
      std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch()).count();

  for (int second = 0; second < 60; ++second) executor.advance(1s);
  const NativeMusicTrack track{"Song", "Artist, Guest", "spotify", heard};
  ASSERT_EQ(events, std::vector{NativeMusicEvent::started(track)});
  EXPECT_EQ(outcome(s->reportMusic(events.back().track())), "");
  EXPECT_EQ(fakeListening(backend), track.value());

  player.quit();
  ASSERT_TRUE(executor.runUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events.back(), NativeMusicEvent::ended());
  EXPECT_EQ(outcome(s->reportMusic(events.back().track())), "");
  EXPECT_TRUE(fakeListening(backend).isNull());
  expectNoViolations();
}

}  // namespace
}  // namespace kw::testing
