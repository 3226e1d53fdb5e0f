#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/AudioInput.h"

namespace kw::platform {

// A microphone for tests: each recorder writes `content` into its file when
// made, and the test scripts whether making it throws or starting it
// fails. The recorders stay reachable for the test, which can end one as
// if the stream had broken.
class FakeAudioInput final : public AudioInput {
 public:
  class Recorder final : public AudioRecorder {
   public:
    explicit Recorder(std::filesystem::path path, bool starts) : file(std::move(path)), starts_(starts) {}
    bool start() override {
      started = starts_;
      return starts_;
    }
    void stop() override { ++stops; }
    void finish() override { ++finishes; }
    // The stream broke: the recorder reports its own end.
    void end() {
      if (onEnded) onEnded();
    }

    const std::filesystem::path file;
    bool started = false;
    int stops = 0;
    int finishes = 0;

   private:
    bool starts_;
  };

  // Thrown from recorder() when set.
  std::string creationError;
  bool starts = true;
  std::string content = "RIFF";
  std::vector<Recorder*> recorders;

  std::unique_ptr<AudioRecorder> recorder(const std::filesystem::path& file) override {
    if (!creationError.empty()) throw AudioInputError(creationError);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "voice recording");
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!written) throw std::system_error(EIO, std::generic_category(), "voice recording");
    auto made = std::make_unique<Recorder>(file, starts);
    recorders.push_back(made.get());
    return made;
  }
};

}  // namespace kw::platform
