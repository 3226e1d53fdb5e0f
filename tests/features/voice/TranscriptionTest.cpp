// The whisper program's stand-in is a shell script run under the real
// guardian; it records its arguments and environment beside the audio file
// and writes the outputs whisper would.
#include "features/voice/NativeWhisperTranscription.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "features/voice/NativeSystemTranscriber.h"
#include "support/async/BlockOn.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {

namespace {

using kw::testing::readFile;
using kw::testing::writeFile;

// Arguments one per line into "<audio>.args", the environment into
// "<audio>.env"; then the outputs the mode asks for ("--mode=json",
// "--mode=txt", "--mode=none"; JSON and text by default).
constexpr const char* standIn = R"(#!/bin/sh
audio=""
mode="both"
prev=""
for a in "$@"; do
  [ "$prev" = "-f" ] && audio="$a"
  case "$a" in --mode=*) mode="${a#--mode=}";; esac
  prev="$a"
done
for a in "$@"; do printf '%s\n' "$a"; done > "$audio.args"
env > "$audio.env"
case "$mode" in
  both) printf '{"transcription":[{"text":" Hello"},{"text":" world."}]}' > "$audio.json"
        printf 'from the text file\n' > "$audio.txt";;
  txt) printf '  from the text file\n' > "$audio.txt";;
  fail) exit 3;;
esac
exit 0
)";

class Whisper : public ::testing::Test {
 protected:
  Whisper() {
    NativeLocalization::setLanguage("en-US");
    writeFile(folder / "whisper.sh", standIn);
    ::chmod((folder / "whisper.sh").c_str(), 0700);
    std::filesystem::create_directories(folder / "whisper-models");
    writeFile(folder / "whisper-models" / "ggml-small.bin", "model");
    writeFile(audio(), "RIFF");
  }

  ~Whisper() override { NativeLocalization::setLanguage("zh-CN"); }

  std::filesystem::path audio() const { return folder / "recording.wav"; }
  JSONValue settings(std::string extra = {}) const {
    JSONValue::Object object{{"localWhisperBinaryPath", JSONValue("  " + (folder / "whisper.sh").string() + "\n")}};
    if (!extra.empty()) object.emplace("localWhisperExtraArgs", JSONValue(extra));
    return JSONValue(std::move(object));
  }
  // The transcript, or the error's code or message.
  std::string run(const JSONValue& document, std::optional<NativeHelperCommand> bundled = std::nullopt) {
    try {
      return blockOn(NativeWhisperTranscription::transcribe(audio(), document, std::move(bundled),
                                                             kwtest::guardianPath(), folder.path()));
    } catch (const NativeError& error) {
      return "error " + error.code().value_or(error.message());
    }
  }
  std::vector<std::string> lines(const std::filesystem::path& file) const {
    std::vector<std::string> out;
    std::string text = readFile(file);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  bool outputsGone() const {
    return !std::filesystem::exists(audio().string() + ".json") && !std::filesystem::exists(audio().string() + ".txt");
  }

  kw::testing::TemporaryFolder folder;
};

TEST_F(Whisper, AnswersTheJSONTextElseTheTextFileAndRemovesBoth) {
  struct Case {
    const char* name;
    std::string extra;
    std::string answer;
  };
  for (const Case& c : std::vector<Case>{{"json", "", "Hello world."},
                                         {"text only", "--mode=txt", "from the text file"},
                                         {"nothing written", "--mode=none", "error transcription_output_missing"},
                                         {"program failed", "--mode=fail", "error whisper.sh failed (3)."}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(settings(c.extra)), c.answer);
    EXPECT_TRUE(outputsGone());
  }
}

TEST_F(Whisper, RunsTheProgramWithLiteralArgumentsAndOnlyThreeVariables) {
  const std::string marker = (folder / "ran").string();
  ASSERT_EQ(run(settings("--prompt \"a; touch " + marker + "\" -t 2  'two  words' $HOME")), "Hello world.");
  EXPECT_EQ(lines(audio().string() + ".args"),
            (std::vector<std::string>{"-m", (folder / "whisper-models" / "ggml-small.bin").string(), "-f",
                                      audio().string(), "-l", "auto", "-otxt", "-oj", "--prompt",
                                      "a; touch " + marker, "-t", "2", "two  words", "$HOME"}));
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::vector<std::string> names;
  for (const std::string& line : lines(audio().string() + ".env")) {
    const std::string name = line.substr(0, line.find('='));
    if (name != "PWD" && name != "SHLVL" && name != "_") names.push_back(name);  // the shell's own
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const auto& [name, value] : NativeWhisperTranscription::environment()) expected.push_back(name);
  EXPECT_EQ(names, expected);
}

TEST_F(Whisper, TheProgramModelAndLanguageComeFromTheSettingsOrTheirDefaults) {
  // The bundled helper stands in for an unset program.
  const NativeHelperCommand bundled{folder / "whisper.sh", {"--ignored"}, {{"SECRET", "x"}}};
  writeFile(folder / "own.bin", "model");
  JSONValue::Object own{{"localWhisperModelPath", JSONValue((folder / "own.bin").string())},
                        {"voiceLanguage", JSONValue("ja")}};
  ASSERT_EQ(run(JSONValue(own), bundled), "Hello world.");
  const std::vector<std::string> arguments = lines(audio().string() + ".args");
  EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + 6),
            (std::vector<std::string>{"-m", (folder / "own.bin").string(), "-f", audio().string(), "-l", "ja"}));
  EXPECT_EQ(arguments.size(), 8u);

  EXPECT_EQ(run(JSONValue(JSONValue::Object{})), "error transcription_helper_unavailable");
  std::filesystem::remove(folder / "whisper-models" / "ggml-small.bin");
  EXPECT_EQ(run(settings()), "error transcription_resource_missing");
}

TEST(WhisperTimeout, IsClampedToBetweenFifteenSecondsAndFiveMinutes) {
  struct Case {
    std::optional<JSONValue> value;
    double seconds;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, 120},
                                         {JSONValue(14000), 15},
                                         {JSONValue(15000), 15},
                                         {JSONValue(60000), 60},
                                         {JSONValue(400000), 300},
                                         {JSONValue("60000"), 120}}) {
    JSONValue::Object object;
    if (c.value) object.emplace("voiceTimeoutMs", *c.value);
    EXPECT_EQ(NativeWhisperTranscription::timeoutSeconds(JSONValue(object)), c.seconds)
        << (c.value ? writeJSON(*c.value) : "absent");
  }
}

TEST(SystemTranscriber, IsUnavailableAndACancelledCallerIsToldSo) {
  NativeSystemTranscriber transcriber;
  try {
    blockOn(transcriber.transcribe("/tmp/none.wav", "en-US"));
    ADD_FAILURE() << "transcribed";
  } catch (const NativeError& error) {
    EXPECT_EQ(error.code(), "on_device_transcription_unavailable");
  }

  kw::ManualExecutor executor;
  std::string outcome;
  auto caller = [&]() -> kw::Task<void> {
    try {
      auto transcription = transcriber.transcribe("/tmp/none.wav", "en-US");
      co_await transcription;
    } catch (const CancellationError&) {
      outcome = "cancelled";
    } catch (const NativeError& error) {
      outcome = *error.code();
    }
  };
  auto handle = kw::spawn(executor, caller());
  handle.cancel();
  executor.runUntilIdle();
  EXPECT_EQ(outcome, "cancelled");
}

}  // namespace

}  // namespace kw
