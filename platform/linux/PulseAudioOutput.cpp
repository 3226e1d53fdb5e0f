#include "platform/linux/PulseAudioOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace kw::platform {

namespace {

// What the writer thread and the playback share; the thread keeps it alive
// after the playback is gone.
struct Shared {
  std::shared_ptr<const PcmAudio> audio;
  float volume = 1;
  std::atomic<std::size_t> played = 0;
  std::atomic<bool> finished = false;
  std::atomic<bool> failed = false;
  std::atomic<bool> stopRequested = false;
};

// One screen frame of sound per write, so that the consumed count the lips
// follow moves smoothly and a stop is heard within a frame.
void write(const std::shared_ptr<Shared>& shared) {
  const PcmAudio& audio = *shared->audio;
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = static_cast<std::uint32_t>(audio.sampleRate);
  spec.channels = 1;
  // A short server buffer: the count of consumed samples stays close to
  // what is heard.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(100000, &spec));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  pa_simple* stream =
      pa_simple_new(nullptr, "Kelwick", PA_STREAM_PLAYBACK, nullptr, "speech", &spec, nullptr, &attr, &error);
  if (!stream) {
    shared->failed = true;
    shared->finished = true;
    return;
  }

  const std::size_t total = audio.samples.size();
  const std::size_t chunk = std::max<std::size_t>(1, static_cast<std::size_t>(audio.sampleRate / 60));
  std::vector<std::int16_t> scaled;
  std::size_t written = 0;
  auto update = [&] {
    const pa_usec_t latency = pa_simple_get_latency(stream, &error);
    const auto pending = static_cast<std::size_t>(static_cast<double>(latency) * audio.sampleRate / 1e6);
    shared->played = std::min(total, written > pending ? written - pending : 0);
    return pending;
  };
  bool ok = true;
  while (written < total && !shared->stopRequested) {
    const std::size_t n = std::min(chunk, total - written);
    scaled.assign(audio.samples.begin() + static_cast<std::ptrdiff_t>(written),
                  audio.samples.begin() + static_cast<std::ptrdiff_t>(written + n));
    for (auto& s : scaled) s = static_cast<std::int16_t>(std::lround(s * shared->volume));
    if (pa_simple_write(stream, scaled.data(), n * sizeof(std::int16_t), &error) < 0) {
      ok = false;
      break;
    }
    written += n;
    update();
  }
  // Wait out what the server still holds, counting it down by the clock:
  // once the stream runs dry the server's latency no longer falls to zero,
  // so it cannot say when the last sample was heard.
  if (ok && !shared->stopRequested) {
    const double rest = static_cast<double>(update()) / audio.sampleRate;
    const auto start = std::chrono::steady_clock::now();
    while (!shared->stopRequested) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (elapsed >= rest) break;
      shared->played = total - std::min(total, static_cast<std::size_t>((rest - elapsed) * audio.sampleRate));
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  const bool stopped = shared->stopRequested;
  if (stopped) pa_simple_flush(stream, &error);
  if (ok && !stopped) shared->played = total;
  if (!ok) shared->failed = true;
  // Reported before the last calls to the server, which nobody needs to
  // wait for.
  shared->finished = true;
  if (ok && !stopped) pa_simple_drain(stream, &error);
  pa_simple_free(stream);
}

class PulsePlayback final : public AudioPlayback {
 public:
  explicit PulsePlayback(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
    std::thread([shared = shared_] { write(shared); }).detach();
  }
  ~PulsePlayback() override { stop(); }

  std::size_t samplesPlayed() const override { return shared_->played; }
  bool finished() const override { return shared_->finished || shared_->stopRequested; }
  bool failed() const override { return shared_->failed; }
  // The writer notices within a frame; nothing here waits for it.
  void stop() override { shared_->stopRequested = true; }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<AudioPlayback> PulseAudioOutput::play(std::shared_ptr<const PcmAudio> audio, float volume) {
  if (!audio || audio->sampleRate <= 0) throw AudioDeviceError("no sound to play");
  auto shared = std::make_shared<Shared>();
  shared->audio = std::move(audio);
  shared->volume = std::clamp(volume, 0.0f, 1.0f);
  return std::make_unique<PulsePlayback>(std::move(shared));
}

}  // namespace kw::platform
