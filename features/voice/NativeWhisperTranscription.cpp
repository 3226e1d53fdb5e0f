#include "features/voice/NativeWhisperTranscription.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "services/RunProcess.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

// Output larger than this is not a transcript of a recording.
constexpr std::uintmax_t maximumOutputBytes = 16 * 1024 * 1024;

[[noreturn]] void fail(const char* code) { throw NativeError(code, code); }

std::string trimmed(std::string_view text) { return std::string(kw::text::trimWhitespacesAndNewlines(text)); }

std::string setting(const JSONValue& settings, std::string_view key) {
  const JSONValue* value = settings.find(key);
  return value && value->string() ? trimmed(*value->string()) : std::string();
}

std::optional<std::string> readOutput(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > maximumOutputBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// whisper's JSON output: {"transcription": [{"text": ...}, ...]}.
std::string textOfJSON(const std::string& json) {
  const std::optional<JSONValue> document = tryParseJSON(json);
  if (!document) return {};
  const JSONValue* segments = document->find("transcription");
  if (!segments || !segments->array()) return {};
  std::string text;
  for (const JSONValue& segment : *segments->array()) text += segment.text("text", "");
  return trimmed(text);
}

}  // namespace

double NativeWhisperTranscription::timeoutSeconds(const JSONValue& settings) {
  const JSONValue* value = settings.find(settingsKey::voiceTimeoutMs);
  double ms = 120000;
  if (value && value->number() && std::isfinite(*value->number())) ms = *value->number();
  return std::clamp(ms, 15000.0, 300000.0) / 1000;
}

std::vector<std::string> NativeWhisperTranscription::splitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  char quote = 0;
  for (const char c : text) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        current += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inArgument = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

std::map<std::string, std::string> NativeWhisperTranscription::environment() {
  std::map<std::string, std::string> environment;
  for (const char* name : {"PATH", "HOME", "LANG"}) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  return environment;
}

kw::Task<std::string> NativeWhisperTranscription::transcribe(std::filesystem::path audio, JSONValue settings,
                                                             std::optional<NativeHelperCommand> bundled,
                                                             std::string guardian, std::filesystem::path profile) {
  std::string program = setting(settings, settingsKey::localWhisperBinaryPath);
  if (program.empty() && bundled && !bundled->executable.empty()) program = bundled->executable.string();
  if (program.empty()) fail("transcription_helper_unavailable");

  std::string model = setting(settings, settingsKey::localWhisperModelPath);
  if (model.empty()) model = (profile / defaultModel).string();
  std::error_code error;
  if (!std::filesystem::is_regular_file(model, error)) fail("transcription_resource_missing");

  std::string language = setting(settings, settingsKey::voiceLanguage);
  if (language.empty()) language = "auto";

  std::vector<std::string> arguments = {"-m", model, "-f", audio.string(), "-l", language, "-otxt", "-oj"};
  if (const JSONValue* extra = settings.find(settingsKey::localWhisperExtraArgs); extra && extra->string()) {
    for (std::string& argument : splitArguments(*extra->string())) arguments.push_back(std::move(argument));
  }

  const std::filesystem::path json = audio.string() + ".json";
  const std::filesystem::path text = audio.string() + ".txt";
  auto removeOutputs = [&] {
    std::error_code ignored;
    std::filesystem::remove(json, ignored);
    std::filesystem::remove(text, ignored);
  };
  try {
    auto run = runProcess(program, std::move(arguments), timeoutSeconds(settings), guardian, environment());
    co_await run;
  } catch (...) {
    // Whatever a failed run left behind goes too.
    removeOutputs();
    throw;
  }

  std::string transcript;
  if (std::optional<std::string> output = readOutput(json)) transcript = textOfJSON(*output);
  if (transcript.empty()) {
    if (std::optional<std::string> output = readOutput(text)) transcript = trimmed(*output);
  }
  removeOutputs();
  if (transcript.empty()) fail("transcription_output_missing");
  co_return transcript;
}

}  // namespace kw
