// A reply of the demo backend in the kelwick program itself, said aloud by
// the character on the desktop: heard on a PulseAudio daemon of the test's
// own, whose null sink's monitor is recorded, and seen on the character's
// mouth in the pixels the X server holds for its panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/features/voice/PrivatePulse.h"
#include "tests/ui/composer/ComposerEndToEnd.h"

namespace {

using Clock = std::chrono::steady_clock;
using kwtest::composer::ComposerEndToEnd;
using kw::voicetesting::PrivatePulseDaemon;

constexpr int kRate = 16000;
// How far apart, in seconds, a picture and the sound it goes with may be
// seen: the sound reaches the recorder a little after the frame that shows
// it, and the picture a little after the frame, more so on a busy machine.
constexpr double kReach = 0.75;

// The pixels of the open mouth's dark inside (#6E2A35 as the character is
// painted) in the panel's opaque part. A shut mouth is a line of ink and
// shows none.
int openMouthPixels(const kw::XDisplay::Image& image) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.at(x, y);
      if (p[3] == 255 && std::abs(p[0] - 0x6E) <= 10 && std::abs(p[1] - 0x2A) <= 10 && std::abs(p[2] - 0x35) <= 10) {
        ++count;
      }
    }
  }
  return count;
}

// One look at the panel: when, how much sound the sink had been recorded
// by then, and how open the mouth was.
struct Look {
  double seconds = 0;
  std::size_t recorded = 0;
  int mouth = 0;
};

class VoiceReplyEndToEnd : public ComposerEndToEnd {
 protected:
  // Whether the sink played sound within `reach` seconds either side of
  // the recording's sample `at`: some 1/60 s there is louder than a
  // whisper.
  static bool soundNear(const std::vector<std::int16_t>& samples, std::size_t at, double reach) {
    const std::size_t frame = kRate / 60;
    const auto span = static_cast<std::size_t>(reach * kRate);
    const std::size_t from = at > span ? at - span : 0;
    for (std::size_t start = from; start < at + span && start < samples.size(); start += frame) {
      if (PrivatePulseDaemon::rms(samples, start, start + frame) > 0.01) return true;
    }
    return false;
  }

  std::string timeline(const std::vector<Look>& looks, const std::vector<std::int16_t>& samples) {
    std::ostringstream out;
    for (const Look& look : looks) {
      out << look.seconds << "s mouth " << look.mouth << (soundNear(samples, look.recorded, kReach) ? " sound" : "")
          << "\n";
    }
    return out.str();
  }
};

// The character says the reply: the sink hears it, and the mouth opens
// and shuts with the sound, while in the silence before and after it stays
// shut.
TEST_F(VoiceReplyEndToEnd, ADemoReplyIsHeardOnTheSoundServerWhileTheMouthMovesWithIt) {
  std::filesystem::create_directories(folder.path() / "pulse");
  PrivatePulseDaemon pulse(folder.path() / "pulse");
  ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
  ASSERT_TRUE(pulse.startRecording());
  // The character yawns and dozes late at night by its local clock; the
  // program runs in a zone where it is early afternoon, so no idle yawn
  // passes for a mouth moving without sound.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const std::string afternoon = "TZ=KWT" + std::to_string(utc.tm_hour - 13);
  ASSERT_NO_FATAL_FAILURE(openChat(true, {"PULSE_SERVER=" + pulse.server(), afternoon}));
  std::optional<std::uint32_t> panel;
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return (panel = panelOf(program->pid())).has_value(); }, 20000));

  const Clock::time_point start = Clock::now();
  std::vector<Look> looks;
  const auto look = [&] {
    const std::size_t recorded = pulse.recordedCount();
    const int mouth = openMouthPixels(server.x().grab(*panel));
    looks.push_back({std::chrono::duration<double>(Clock::now() - start).count(), recorded, mouth});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  // The character idle in silence.
  while (Clock::now() - start < std::chrono::seconds(2)) look();
  ASSERT_NO_FATAL_FAILURE(typeAndSend("Hi Brannock, how is the packing going?"));

  // Until the reply has been heard and the sink has been quiet for three
  // seconds since.
  bool heard = false;
  Clock::time_point checked = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(120)) {
    look();
    if (Clock::now() - checked < std::chrono::milliseconds(500)) continue;
    checked = Clock::now();
    const std::vector<std::int16_t> samples = pulse.recorded();
    heard = heard || pulse.loudestRecorded() > 0.02;
    if (heard && samples.size() > 3 * kRate && !soundNear(samples, samples.size(), 3)) break;
  }
  const std::vector<std::int16_t> samples = pulse.recorded();
  ASSERT_TRUE(heard) << "the loudest tenth of a second reached " << pulse.loudestRecorded() << "\n"
                     << kw::testing::readFile(profile / "logs" / "debug.log");

  // An open mouth shows a little of its inside; a shut one at most a
  // stray pixel where an outline blends into the skin.
  constexpr int open = 5;
  int openWithSound = 0, openInSilence = 0, lookedInSilence = 0;
  std::optional<std::size_t> firstOpen, lastOpen;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    const bool isOpen = looks[i].mouth >= open;
    if (soundNear(samples, looks[i].recorded, kReach)) {
      if (!isOpen) continue;
      openWithSound += 1;
      if (!firstOpen) firstOpen = i;
      lastOpen = i;
    } else {
      lookedInSilence += 1;
      if (isOpen) openInSilence += 1;
    }
  }
  // While it speaks, the mouth shuts between words.
  int shutBetween = 0;
  for (std::size_t i = firstOpen.value_or(0); lastOpen && i < *lastOpen; ++i) {
    if (looks[i].mouth < open) shutBetween += 1;
  }
  const std::string seen = timeline(looks, samples);
  EXPECT_GE(openWithSound, 4) << "the mouth did not open while the sink heard the reply:\n" << seen;
  EXPECT_GE(shutBetween, 3) << "the mouth did not shut between the words:\n" << seen;
  EXPECT_GE(lookedInSilence, 10) << seen;
  EXPECT_LE(openInSilence, std::max(2, openWithSound / 10)) << "the mouth opened without sound:\n" << seen;
}

}  // namespace
