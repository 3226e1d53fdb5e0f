#include "features/voice/NativeSoundFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "features/voice/NativeSpeechPlaybackError.h"

namespace kw {

namespace {

struct FileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFilePtr = std::unique_ptr<SNDFILE, FileCloser>;

// A sound longer than this is not speech; refusing it keeps a damaged or
// foreign file from filling memory.
constexpr sf_count_t maximumFrames = 48000 * 600;

}  // namespace

platform::PcmAudio NativeSoundFile::read(const std::filesystem::path& file) {
  using Error = NativeSpeechPlaybackError;
  SF_INFO info{};
  SoundFilePtr sound(sf_open(file.c_str(), SFM_READ, &info));
  if (!sound) throw Error(Error::Stage::decode, "unreadable sound file");
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 1 || info.frames > maximumFrames) {
    throw Error(Error::Stage::decode, "sound file holds no usable sound");
  }
  std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t read = sf_readf_float(sound.get(), frames.data(), info.frames);
  if (read < 1) throw Error(Error::Stage::decode, "sound file holds no usable sound");
  platform::PcmAudio audio;
  audio.sampleRate = info.samplerate;
  audio.samples.resize(static_cast<std::size_t>(read));
  for (std::size_t i = 0; i < audio.samples.size(); ++i) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c) sum += frames[i * static_cast<std::size_t>(info.channels) + c];
    const float mono = std::clamp(sum / static_cast<float>(info.channels), -1.0f, 1.0f);
    audio.samples[i] = static_cast<std::int16_t>(std::lround(mono * 32767.0f));
  }
  return audio;
}

void NativeSoundFile::writeWav(const std::filesystem::path& file, const platform::PcmAudio& audio) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot create sound file");
  SF_INFO info{};
  info.samplerate = audio.sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SoundFilePtr sound(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
  if (!sound) {
    ::close(fd);
    throw std::runtime_error("cannot write sound file");
  }
  const auto count = static_cast<sf_count_t>(audio.samples.size());
  if (sf_write_short(sound.get(), audio.samples.data(), count) != count) {
    throw std::runtime_error("cannot write sound file");
  }
}

}  // namespace kw
