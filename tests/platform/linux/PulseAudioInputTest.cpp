// The microphone against a private PulseAudio daemon whose default source
// plays a steady tone.
#include "platform/linux/PulseAudioInput.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/features/voice/PrivatePulse.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using namespace std::chrono_literals;
using kw::testing::TemporaryFolder;
using kw::voicetesting::PrivatePulseDaemon;

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// Points the client library at one server for the test's life.
class PulseServer {
 public:
  explicit PulseServer(const std::string& server) { ::setenv("PULSE_SERVER", server.c_str(), 1); }
  ~PulseServer() { ::unsetenv("PULSE_SERVER"); }
};

TEST(PulseAudioInput, ASecondOfRecordingIsAWholeWavOfTheTone) {
  TemporaryFolder folder;
  std::filesystem::create_directories(folder / "pulse");
  PrivatePulseDaemon pulse(folder / "pulse", PrivatePulseDaemon::Source::tone);
  ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
  PulseServer server(pulse.server());

  kw::platform::PulseAudioInput input;
  const std::filesystem::path wav = folder / "voice.wav";
  auto recorder = input.recorder(wav);
  EXPECT_EQ(kw::testing::modeOf(wav), 0600u);
  ASSERT_TRUE(recorder->start());
  // The recording runs on its own clock: a real second of sound.
  std::this_thread::sleep_for(1s);
  recorder->stop();
  recorder->finish();

  const std::string bytes = kw::testing::readFile(wav);
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le16(bytes, 20), 1u);      // PCM
  EXPECT_EQ(le16(bytes, 22), 1u);      // mono
  EXPECT_EQ(le32(bytes, 24), 16000u);  // samples a second
  EXPECT_EQ(le16(bytes, 34), 16u);     // bits a sample
  EXPECT_EQ(bytes.substr(36, 4), "data");
  const std::uint32_t data = le32(bytes, 40);
  EXPECT_EQ(data, bytes.size() - 44);
  // A second of sound at 32,000 bytes a second. The server's tone source
  // hands out two seconds at a time, so the file may hold up to one block
  // more than was asked for; never less than the second, and whole samples.
  EXPECT_GE(data, 32000u * 9 / 10);
  EXPECT_LE(data, 32000u * 3);
  EXPECT_EQ(data % 2, 0u);

  double sum = 0;
  const std::size_t samples = data / 2;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto s = static_cast<std::int16_t>(le16(bytes, 44 + 2 * i));
    sum += (s / 32768.0) * (s / 32768.0);
  }
  EXPECT_GT(std::sqrt(sum / static_cast<double>(samples)), 0.01) << "the tone was recorded, not silence";
}

TEST(PulseAudioInput, ARefusedConnectionFailsTheCreationAndLeavesNoFile) {
  TemporaryFolder folder;
  PulseServer server("unix:" + (folder / "nobody-listens").string());
  kw::platform::PulseAudioInput input;
  const std::filesystem::path wav = folder / "voice.wav";
  EXPECT_THROW(input.recorder(wav), kw::platform::AudioInputError);
  EXPECT_FALSE(std::filesystem::exists(wav));

  // An existing name, or a link planted there, is never written through.
  std::filesystem::create_symlink(folder / "elsewhere", wav);
  EXPECT_THROW(input.recorder(wav), std::system_error);
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

}  // namespace
