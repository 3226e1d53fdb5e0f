#include "platform/linux/PulseAudioInput.h"

#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace kw::platform {

namespace {

constexpr std::uint32_t kRate = 16000;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::size_t kHeaderSize = 44;
// A twentieth of a second per read: a stop is seen that quickly.
constexpr std::size_t kChunkBytes = kRate * kChannels * (kBitsPerSample / 8) / 20;

void putLE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putLE16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// The canonical 44-byte header of a PCM WAV file with `dataBytes` of
// samples.
std::array<std::uint8_t, kHeaderSize> wavHeader(std::uint32_t dataBytes) {
  std::array<std::uint8_t, kHeaderSize> h{};
  std::memcpy(h.data(), "RIFF", 4);
  putLE32(h.data() + 4, 36 + dataBytes);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  putLE32(h.data() + 16, 16);
  putLE16(h.data() + 20, 1);  // PCM
  putLE16(h.data() + 22, kChannels);
  putLE32(h.data() + 24, kRate);
  putLE32(h.data() + 28, kRate * kChannels * (kBitsPerSample / 8));
  putLE16(h.data() + 32, kChannels * (kBitsPerSample / 8));
  putLE16(h.data() + 34, kBitsPerSample);
  std::memcpy(h.data() + 36, "data", 4);
  putLE32(h.data() + 40, dataBytes);
  return h;
}

bool writeAt(int fd, const void* bytes, std::size_t size, off_t offset) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, at, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Errors that mean the sound server itself cannot be reached or refuses
// this client, as opposed to a stream it would not open.
bool connectionFailure(int error) {
  return error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_INVALIDSERVER || error == PA_ERR_ACCESS ||
         error == PA_ERR_AUTHKEY || error == PA_ERR_CONNECTIONTERMINATED || error == PA_ERR_VERSION ||
         error == PA_ERR_PROTOCOL;
}

// What the reading thread and the recorder share; the thread keeps it alive
// after the recorder is gone, and the last owner closes the file and the
// stream.
struct Shared {
  ~Shared() {
    if (stream) pa_simple_free(stream);
    if (fd >= 0) ::close(fd);
  }

  int fd = -1;
  pa_simple* stream = nullptr;
  std::function<void()> onEnded;
  std::mutex mutex;
  std::condition_variable done;
  bool started = false;
  bool finished = false;
  bool stopRequested = false;
};

void readUntilStopped(const std::shared_ptr<Shared>& shared) {
  std::array<std::uint8_t, kChunkBytes> chunk{};
  std::uint64_t data = 0;
  bool broken = false;
  for (;;) {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->stopRequested) break;
    }
    int error = 0;
    if (pa_simple_read(shared->stream, chunk.data(), chunk.size(), &error) < 0 ||
        !writeAt(shared->fd, chunk.data(), chunk.size(), static_cast<off_t>(kHeaderSize + data))) {
      broken = true;
      break;
    }
    data += chunk.size();
  }
  // A WAV file counts its bytes in 32 bits; two minutes are far below that.
  const auto header = wavHeader(static_cast<std::uint32_t>(std::min<std::uint64_t>(data, 0xFFFFFFFFu - 36)));
  writeAt(shared->fd, header.data(), header.size(), 0);
  ::close(std::exchange(shared->fd, -1));
  pa_simple_free(std::exchange(shared->stream, nullptr));
  std::function<void()> ended;
  {
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    if (broken && !shared->stopRequested) ended = std::move(shared->onEnded);
  }
  shared->done.notify_all();
  if (ended) ended();
}

class PulseRecorder final : public AudioRecorder {
 public:
  explicit PulseRecorder(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~PulseRecorder() override { stop(); }

  bool start() override {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stream == nullptr || shared_->started || shared_->stopRequested) return false;
    shared_->started = true;
    shared_->onEnded = onEnded;
    std::thread([shared = shared_] { readUntilStopped(shared); }).detach();
    return true;
  }

  void stop() override {
    std::lock_guard lock(shared_->mutex);
    shared_->stopRequested = true;
  }

  void finish() override {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->started) return;
    shared_->done.wait(lock, [&] { return shared_->finished; });
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<AudioRecorder> PulseAudioInput::recorder(const std::filesystem::path& file) {
  // The file holds the user's voice: private, new, and never through a
  // link someone planted at its name.
  auto shared = std::make_shared<Shared>();
  shared->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (shared->fd < 0) throw std::system_error(errno, std::generic_category(), "voice recording");
  const auto header = wavHeader(0);
  if (!writeAt(shared->fd, header.data(), header.size(), 0)) {
    const int error = errno;
    ::unlink(file.c_str());
    throw std::system_error(error, std::generic_category(), "voice recording");
  }

  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = kRate;
  spec.channels = kChannels;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(kChunkBytes);
  int error = 0;
  shared->stream =
      pa_simple_new(nullptr, "Kelwick", PA_STREAM_RECORD, nullptr, "push-to-talk", &spec, nullptr, &attr, &error);
  if (shared->stream == nullptr && connectionFailure(error)) {
    ::unlink(file.c_str());
    throw AudioInputError(std::string("sound server: ") + pa_strerror(error));
  }
  // Any other failure is a stream that does not start: start() says so.
  return std::make_unique<PulseRecorder>(std::move(shared));
}

}  // namespace kw::platform
