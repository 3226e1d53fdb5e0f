#pragma once

#include <filesystem>
#include <string>

namespace kw {

// An on-device synthesizer: text to a sound file.
class NativeSpeechSynthesizing {
 public:
  virtual ~NativeSpeechSynthesizing() = default;
  // Renders `text` into a new WAV file inside `directory` and answers its
  // path; the caller deletes the file. Blocks: call it off the main thread.
  // Calls are served one at a time. Throws NativeError with a failure code.
  virtual std::filesystem::path synthesize(const std::string& text, const std::filesystem::path& directory) = 0;
  // Unloads what the first synthesis loaded; the next one loads it again.
  // Safe from any thread; waits for a synthesis in progress.
  virtual void releaseIdleResources() = 0;
};

}  // namespace kw
