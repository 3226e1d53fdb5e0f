#include "features/voice/NativeOndiSynthesizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "features/voice/NativeSpeech.h"
#include "platform/fake/FakeAudioOutput.h"
#include "platform/fake/FakeSystemVoice.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "tests/features/voice/VoiceTesting.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using voicetesting::TempFolder;

// Half a second of tone for any phonemes.
class ToneRunner final : public VoiceModelRunner {
 public:
  platform::PcmAudio run(const std::string& phonemes) override {
    EXPECT_NE(phonemes.find("phonemeIds"), std::string::npos);
    platform::PcmAudio audio;
    audio.sampleRate = 16000;
    audio.samples.assign(8000, 4000);
    return audio;
  }
};

std::unique_ptr<VoiceModelRunner> toneRunner(const std::filesystem::path&, const std::filesystem::path&,
                                             const std::string&) {
  return std::make_unique<ToneRunner>();
}

void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A presentation root with one voice, a voice library folder, and the
// speech output over them on the virtual clock.
class OndiFixture : public ::testing::Test {
 protected:
  enum class Library { none, full, partial };
  struct Setup {
    bool catalogEntry = true;
    bool modelFile = true;
    Library library = Library::full;
    bool failCreate = false;
    bool runner = false;
  };

  void build(const Setup& setup) {
    const std::filesystem::path resources = root.path() / "presentation";
    const std::filesystem::path libraries = root.path() / "native-voice";
    std::filesystem::create_directories(libraries);
    write(resources / "voices" / "voices.json",
          setup.catalogEntry ? R"({"voices": [{"id": "zh", "language": "zh-CN", "model": "voices/zh.onnx",)"
                               R"( "config": "voices/zh.onnx.json"}]})"
                             : R"({"voices": []})");
    if (setup.modelFile) write(resources / "voices" / "zh.onnx", "model");
    write(resources / "voices" / "zh.onnx.json", std::string(R"({"phoneme_id_map": {}, "stub_log": ")") +
                                                     log().string() + "\"" +
                                                     (setup.failCreate ? R"(, "stub_fail_create": true)" : "") + "}");
    if (setup.library != Library::none) {
      std::filesystem::copy_file(
          std::filesystem::path(KW_G2P_STUB_DIR) / (setup.library == Library::full ? "full" : "partial") /
              "libkelwick_g2p.so",
          libraries / "libkelwick_g2p.so");
    }
    synthesizer = setup.runner ? std::make_shared<NativeOndiSynthesizer>(resources, libraries,
                                                                         libraries / "voice-compat.json", toneRunner)
                               : std::make_shared<NativeOndiSynthesizer>(resources, libraries,
                                                                         libraries / "voice-compat.json");
    speech.emplace(executor, NativeSpeech::Host{.isQuiet = {}, .showError = {}},
                   NativeSpeech::Helpers{synthesizer},
                   NativeSpeech::Playback{.voice = std::make_shared<platform::FakeSystemVoice>(),
                                          .output = output,
                                          .placeholderSound = {},
                                          .speechFolder = root.path() / "speech",
                                          .worker = &executor,
                                          .settings = {},
                                          .language = [] { return std::string("zh-CN"); }});
    speech->onCompleted = [this](bool) { ++completed; };
  }

  std::filesystem::path log() const { return root.path() / "g2p.log"; }
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void speakToTheEnd(const std::string& text) {
    const int before = completed;
    ASSERT_TRUE(speech->speak(text, std::nullopt, std::nullopt, false, {}));
    executor.advance(5s);
    ASSERT_EQ(completed, before + 1);
  }

  kw::ManualExecutor executor;
  TempFolder root;
  std::shared_ptr<platform::FakeAudioOutput> output = std::make_shared<platform::FakeAudioOutput>(
      [this] { return kw::secondsFromDuration(executor.now().time_since_epoch()); });
  std::shared_ptr<NativeOndiSynthesizer> synthesizer;
  std::optional<NativeSpeech> speech;
  int completed = 0;
};

TEST_F(OndiFixture, EachMissingPieceEndsTheSynthesisWithItsCodeAndTheSystemVoiceSpeaks) {
  struct Case {
    const char* name;
    Setup setup;
    std::optional<std::string> code;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"no voice in the catalog", {.catalogEntry = false}, "voice_model_missing", {}},
      {"no model file", {.modelFile = false}, "voice_model_missing", {}},
      {"no g2p library", {.library = Library::none}, "voice_g2p_load_failed", {}},
      {"a library without all four functions", {.library = Library::partial}, "voice_g2p_symbol_missing", {}},
      {"create answers NULL", {.failCreate = true}, "voice_g2p_create_failed", {"create"}},
      {"no inference runtime", {}, "voice_runtime_load_failed", {"create", "destroy"}},
      {"everything there", {.runner = true}, std::nullopt, {"create", "encode", "free"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root.path());
    std::filesystem::create_directories(root.path());
    build(c.setup);
    EXPECT_FALSE(synthesizer->loaded()) << "made without loading anything";
    speakToTheEnd("你好");
    EXPECT_EQ(speech->lastSynthesisFailureCode(), c.code);
    EXPECT_EQ(speech->lastSynthesisFailed(), c.code.has_value());
    EXPECT_EQ(speech->lastPlaybackSource(), c.code ? "system" : "synthesized");
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(synthesizer->loaded(), !c.code.has_value());
    speech.reset();
    synthesizer.reset();
  }
}

TEST_F(OndiFixture, TheHandleIsDestroyedAfterTenQuietMinutesOrWhenReleased) {
  build({.runner = true});
  speakToTheEnd("你好");
  speakToTheEnd("再见");
  EXPECT_EQ(calls(), (std::vector<std::string>{"create", "encode", "free", "encode", "free"}));
  executor.advance(595s);
  EXPECT_TRUE(synthesizer->loaded());
  executor.advance(5s);
  EXPECT_FALSE(synthesizer->loaded());
  EXPECT_EQ(calls().back(), "destroy");

  // Loaded again by the next speech, and released at once on request.
  speakToTheEnd("你好");
  EXPECT_TRUE(synthesizer->loaded());
  synthesizer->releaseIdleResources();
  EXPECT_FALSE(synthesizer->loaded());
  EXPECT_EQ(calls(), (std::vector<std::string>{"create", "encode", "free", "encode", "free", "destroy", "create",
                                               "encode", "free", "destroy"}));
}

}  // namespace

}  // namespace kw
