// The speakers through a private PulseAudio daemon of the test's own with a
// null sink, whose monitor a recorder listens to: what the output plays is
// what reaches the sink. Sound plays in real time, so these tests wait for
// it with a deadline.
#include "platform/linux/PulseAudioOutput.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/features/voice/PrivatePulse.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using voicetesting::within;

platform::PcmAudio tone(double seconds) {
  platform::PcmAudio audio;
  audio.sampleRate = 16000;
  audio.samples.resize(static_cast<std::size_t>(seconds * audio.sampleRate));
  for (std::size_t i = 0; i < audio.samples.size(); ++i) {
    audio.samples[i] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 16000));
  }
  return audio;
}

// PULSE_SERVER as a test sets it, restored afterwards.
class ServerVariable {
 public:
  explicit ServerVariable(const std::string& value) {
    if (const char* previous = getenv("PULSE_SERVER")) previous_ = previous;
    setenv("PULSE_SERVER", value.c_str(), 1);
  }
  ~ServerVariable() {
    if (previous_) {
      setenv("PULSE_SERVER", previous_->c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
  }

 private:
  std::optional<std::string> previous_;
};

class PrivatePulse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.ready()) << "pulseaudio did not start";
    ASSERT_TRUE(daemon.startRecording());
  }

  kw::testing::TemporaryFolder folder;
  voicetesting::PrivatePulseDaemon daemon{folder.path()};
  ServerVariable server{daemon.server()};
};

TEST_F(PrivatePulse, PlaysEverySampleToTheSinkAndCountsThemAsTheyAreConsumed) {
  platform::PulseAudioOutput output;
  auto audio = std::make_shared<platform::PcmAudio>(tone(0.6));
  auto playback = output.play(audio, 1.0f);
  std::vector<std::size_t> counts;
  ASSERT_TRUE(within(5s, [&] {
    counts.push_back(playback->samplesPlayed());
    return playback->finished();
  }));
  EXPECT_FALSE(playback->failed());
  EXPECT_EQ(playback->samplesPlayed(), audio->samples.size());
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  // The count moved through the sound rather than jumping to its end.
  EXPECT_GT(std::count_if(counts.begin(), counts.end(),
                          [&](std::size_t c) { return c > 0 && c < audio->samples.size(); }),
            5);
  // The tone's RMS is 0.26.
  ASSERT_TRUE(within(2s, [&] { return daemon.loudestRecorded() > 0.2; })) << daemon.loudestRecorded();
}

TEST_F(PrivatePulse, VolumeScalesTheSoundAndStopEndsItEarly) {
  platform::PulseAudioOutput output;
  auto audio = std::make_shared<platform::PcmAudio>(tone(3.0));
  auto playback = output.play(audio, 0.0f);
  ASSERT_TRUE(within(5s, [&] { return playback->samplesPlayed() > 1600; }));
  playback->stop();
  EXPECT_TRUE(playback->finished());
  EXPECT_LT(playback->samplesPlayed(), audio->samples.size() / 2);
  daemon.stopRecording();
  EXPECT_LT(daemon.loudestRecorded(), 0.001);
}

TEST(PulseAudioOutput, ANoServerPlaybackFailsWithoutBlockingThePlayer) {
  ServerVariable server("unix:/nonexistent/kelwick-test/native");
  platform::PulseAudioOutput output;
  auto playback = output.play(std::make_shared<platform::PcmAudio>(tone(0.2)), 1.0f);
  EXPECT_TRUE(within(10s, [&] { return playback->finished(); }));
  EXPECT_TRUE(playback->failed());
  EXPECT_EQ(playback->samplesPlayed(), 0u);
}

}  // namespace

}  // namespace kw
