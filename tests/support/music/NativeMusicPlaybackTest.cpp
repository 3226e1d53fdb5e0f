#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "support/music/NativeMusicPlayback.h"
#include "support/text/Text.h"

using kw::JSONValue;
using kw::NativeMusicEvent;
using kw::NativeMusicPlayback;
using kw::NativeMusicTrack;

namespace {

constexpr const char* spotify = "com.spotify.client.PlaybackStateChanged";
constexpr const char* music = "com.apple.Music.playerInfo";

JSONValue::Object playing(const std::string& title, const std::string& artist = "Artist") {
  return {{"Player State", "Playing"}, {"Name", title}, {"Artist", artist}};
}
const JSONValue::Object paused = {{"Player State", "Paused"}, {"Name", "Song"}, {"Artist", "Artist"}};

NativeMusicTrack track(const std::string& title, const char* player, std::int64_t startedAt) {
  return {title, "Artist", player, startedAt};
}

// One input to the playback and the events it must give.
struct Step {
  enum Kind { notify, tick, stop } kind;
  std::int64_t at = 0;
  const char* name = spotify;
  JSONValue::Object info = {};
  std::vector<NativeMusicEvent> events = {};
};

Step notifyAt(std::int64_t at, JSONValue::Object info, std::vector<NativeMusicEvent> events = {},
              const char* name = spotify) {
  return {Step::notify, at, name, std::move(info), std::move(events)};
}
Step tickAt(std::int64_t at, std::vector<NativeMusicEvent> events = {}) {
  return {Step::tick, at, spotify, {}, std::move(events)};
}
Step stopNow(std::vector<NativeMusicEvent> events = {}) { return {Step::stop, 0, spotify, {}, std::move(events)}; }

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

const NativeMusicEvent ended = NativeMusicEvent::ended();
NativeMusicEvent startedSong(std::int64_t at, const char* player = "spotify") {
  return NativeMusicEvent::started(track("Song", player, at));
}

std::vector<Scenario> scenarios() {
  return {
      {"ReportedOnceAfterSixtySecondsOfTicks",
       {notifyAt(0, playing("Song")), tickAt(1000), tickAt(59999), tickAt(60000, {startedSong(0)}), tickAt(61000),
        notifyAt(62000, playing("Song")), tickAt(120000)}},
      {"RepeatedNotificationReportsWithTheFirstTime",
       {notifyAt(5000, playing("Song")), notifyAt(30000, playing("Song")), notifyAt(64999, playing("Song")),
        notifyAt(65000, playing("Song"), {startedSong(5000)}), notifyAt(70000, playing("Song"))}},
      {"SecondTrackBeforeReportRestartsTheWait",
       {notifyAt(0, playing("Song")), notifyAt(30000, playing("Other")), tickAt(60000), tickAt(89999),
        tickAt(90000, {NativeMusicEvent::started(track("Other", "spotify", 30000))})}},
      {"NewTrackAfterReportEndsTheOld",
       {notifyAt(0, playing("Song")), tickAt(60000, {startedSong(0)}), notifyAt(61000, playing("Other"), {ended}),
        tickAt(121000, {NativeMusicEvent::started(track("Other", "spotify", 61000))})}},
      {"PauseOfTheSamePlayerEndsTheReportedTrack",
       {notifyAt(0, playing("Song")), tickAt(60000, {startedSong(0)}), notifyAt(70000, paused, {ended}), tickAt(200000),
        notifyAt(200000, paused)}},
      {"PauseOfTheOtherPlayerChangesNothing",
       {notifyAt(0, playing("Song")), tickAt(60000, {startedSong(0)}), notifyAt(70000, paused, {}, music),
        notifyAt(80000, playing("Song"))}},
      {"PauseBeforeReportForgetsTheTrack",
       {notifyAt(0, playing("Song")), notifyAt(10000, paused), tickAt(60000), notifyAt(61000, playing("Song")),
        tickAt(121000, {startedSong(61000)})}},
      {"PendingTrackSurvivesTheOtherPlayersPause",
       {notifyAt(0, playing("Song")), notifyAt(10000, paused, {}, music), tickAt(60000, {startedSong(0)})}},
      {"OtherPlayerTakesOver",
       {notifyAt(0, playing("Song")), tickAt(60000, {startedSong(0)}), notifyAt(61000, playing("Song"), {ended}, music),
        tickAt(121000, {startedSong(61000, "apple-music")})}},
      {"SurroundingSpacesAreTheSameTrack",
       {notifyAt(0, playing("  Song\u2028", " Artist ")),
        notifyAt(60000, playing("Song", "Artist"), {startedSong(0)})}},
      {"CanonicallyEquivalentTitlesAreTheSameTrack",
       {notifyAt(0, playing("Cafe\u0301")),
        notifyAt(60000, playing("Caf\u00e9"), {NativeMusicEvent::started(track("Cafe\u0301", "spotify", 0))})}},
      {"MalformedNotificationsCountAsNotPlaying",
       {notifyAt(0, playing("Song")), tickAt(60000, {startedSong(0)}),
        notifyAt(61000, {{"Player State", "Playing"}, {"Name", 12}, {"Artist", "Artist"}}, {ended}),
        notifyAt(62000, playing("Song")), notifyAt(63000, {{"Player State", "Playing"}, {"Name", "Song"}}),
        notifyAt(64000, playing("Song")), notifyAt(65000, playing(std::string(241, 'x'))), tickAt(200000)}},
      {"OtherNotificationNamesChangeNothing",
       {notifyAt(0, playing("Song"), {}, "com.example.player"), tickAt(60000), notifyAt(70000, playing("Song")),
        notifyAt(80000, paused, {}, "org.mpris.MediaPlayer2.spotify"), tickAt(130000, {startedSong(70000)})}},
      {"StopEndsAReportedTrackOnce",
       {notifyAt(0, playing("Song")), tickAt(60000, {startedSong(0)}), stopNow({ended}), stopNow(), tickAt(200000)}},
      {"StopOfAPendingTrackEmitsNothing", {notifyAt(0, playing("Song")), stopNow(), tickAt(60000)}},
      {"ClocksFarApartDoNotOverflow",
       {notifyAt(INT64_MIN, playing("Song")), tickAt(INT64_MAX, {startedSong(INT64_MIN)}), stopNow({ended}),
        notifyAt(INT64_MAX, playing("Song")), tickAt(INT64_MIN)}},
  };
}

class Playback : public ::testing::TestWithParam<Scenario> {};

TEST_P(Playback, EmitsTheExpectedEvents) {
  NativeMusicPlayback playback;
  const auto& steps = GetParam().steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    std::vector<NativeMusicEvent> events;
    switch (step.kind) {
      case Step::notify:
        events = playback.receive(step.name, step.info, step.at);
        break;
      case Step::tick:
        events = playback.tick(step.at);
        break;
      case Step::stop:
        events = playback.stop();
        break;
    }
    EXPECT_EQ(events, step.events) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Playback, ::testing::ValuesIn(scenarios()),
                         [](const auto& suite) { return std::string(suite.param.name); });

}  // namespace

TEST(MusicLabel, Rules) {
  // A text of `count` scalars of which `suspicious` are "ß".
  const auto withSuspicious = [](std::size_t suspicious, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < suspicious; ++i) text += "\u00DF";
    text.append(count - suspicious, 'a');
    return text;
  };
  struct Case {
    std::string label;
    bool valid;
  };
  const Case cases[] = {
      {"Song", true},
      {" Song ", true},
      {"", false},
      {"   ", false},
      {" \n\u3000", false},
      {std::string(240, 'x'), true},
      {std::string(241, 'x'), false},
      // 120 characters outside the basic plane are 240 UTF-16 units.
      {[] {
         std::string s;
         for (int i = 0; i < 120; ++i) s += "\U0001F3B5";
         return s;
       }(),
       true},
      {[] {
         std::string s;
         for (int i = 0; i < 121; ++i) s += "\U0001F3B5";
         return s;
       }(),
       false},
      {"So\tng", false},
      {"Song\n", false},
      {"So\u200Bng", false},  // zero width space, a format character
      {"So\uFFFDng", false},
      {"So\xFFng", false},  // ill-formed UTF-8 reads as U+FFFD
      {"\u00A3\u20AC", true},
      {withSuspicious(2, 2), true},
      {withSuspicious(3, 10), false},
      {withSuspicious(3, 15), false},
      {withSuspicious(3, 16), true},
      {withSuspicious(3, 20), true},
      {"\u00E9t\u00E9 \u00E0 Paris", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeMusicPlayback::validLabel(c.label), c.valid)
        << c.label << " (" << kw::text::utf16Length(c.label) << " UTF-16 units)";
  }
}

TEST(MusicTrack, JSONForm) {
  const NativeMusicTrack song{"Song", "Artist", "spotify", 1714555800250};
  EXPECT_EQ(kw::writeJSON(song.value()),
            R"({"artist":"Artist","player":"spotify","startedAt":1714555800250,"title":"Song"})");
}
