#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "features/voice/NativeSpeechSynthesizing.h"
#include "platform/AudioOutput.h"

namespace kw {

// The voice model's inference: a phoneme document (the g2p library's
// output) to sound.
class VoiceModelRunner {
 public:
  virtual ~VoiceModelRunner() = default;
  // Throws NativeError with a failure code.
  virtual platform::PcmAudio run(const std::string& phonemes) = 0;
};

// The on-device voice. Nothing is loaded until the first synthesis; then
// the voice catalog's entry and its model, the grapheme-to-phoneme library
// from the voice library folder, and the inference runtime. Each missing
// piece ends the synthesis with its code, and the caller's fallback voice
// speaks instead. What was loaded stays until releaseIdleResources().
class NativeOndiSynthesizer final : public NativeSpeechSynthesizing {
 public:
  // Loads the inference runtime from the voice library folder for a model
  // and its configuration text. Throws NativeError
  // "voice_runtime_load_failed" when it cannot.
  using RunnerLoader = std::function<std::unique_ptr<VoiceModelRunner>(
      const std::filesystem::path& libraries, const std::filesystem::path& model, const std::string& config)>;

  static constexpr const char* g2pLibraryName = "libkelwick_g2p.so";
  static constexpr const char* runtimeLibraryName = "libonnxruntime.so";
  static constexpr const char* pinyinSingleName = "pinyin_single.json";
  static constexpr const char* pinyinPhrasesName = "pinyin_phrases.json";

  // `resources`: the presentation root (its "voices/voices.json");
  // `libraries`: the voice library folder; `compatibility`: the voice
  // compatibility file.
  NativeOndiSynthesizer(std::filesystem::path resources, std::filesystem::path libraries,
                        std::filesystem::path compatibility);
  NativeOndiSynthesizer(std::filesystem::path resources, std::filesystem::path libraries,
                        std::filesystem::path compatibility, RunnerLoader loadRunner);
  ~NativeOndiSynthesizer() override;

  std::filesystem::path synthesize(const std::string& text, const std::filesystem::path& directory) override;
  void releaseIdleResources() override;

  // The grapheme-to-phoneme handle is alive.
  bool loaded() const;

  // The runtime loader used by default: it opens the runtime library by
  // path, and fails because this build has no binding to its C interface.
  static std::unique_ptr<VoiceModelRunner> loadRuntime(const std::filesystem::path& libraries,
                                                       const std::filesystem::path& model, const std::string& config);

 private:
  struct Loaded;
  void load();
  void unload();

  const std::filesystem::path resources_;
  const std::filesystem::path libraries_;
  const std::filesystem::path compatibility_;
  const RunnerLoader loadRunner_;
  // The synthesis queue: one synthesis, load or release at a time, which
  // also serializes every call on the g2p handle.
  mutable std::mutex mutex_;
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace kw
