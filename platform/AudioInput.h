#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kw::platform {

// One recording from the microphone into a WAV file: 16-bit little-endian
// PCM, mono, 16 kHz. Made by AudioInput::recorder(); the file exists from
// then on and is complete (its header's sizes right) once finished() ran.
class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;
  // Begins taking sound; false when the stream could not start. May wait
  // for the sound server: call it from a worker.
  virtual bool start() = 0;
  // Asks the recording to end and returns at once; twice is harmless.
  virtual void stop() = 0;
  // Waits until the file is complete after stop() (or after the recording
  // ended by itself). Blocks: call it from a worker.
  virtual void finish() = 0;
  // Called once, on a thread of the recorder's, when the recording ends by
  // itself (the server went away or the stream broke), never after stop().
  // Set before start().
  std::function<void()> onEnded;
};

// The microphone could not be opened for a recording (no server, or the
// server refused the connection).
class AudioInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The microphone: the session's default source.
class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // Creates `file` (new, private to the user; an existing name or a link
  // there is refused) and a recorder that writes into it. Throws
  // AudioInputError, or std::system_error for the file; leaves no file
  // behind when it throws. May wait for the sound server: call it from a
  // worker.
  virtual std::unique_ptr<AudioRecorder> recorder(const std::filesystem::path& file) = 0;
};

}  // namespace kw::platform
