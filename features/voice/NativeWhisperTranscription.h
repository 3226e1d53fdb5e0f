#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/NativeHelperCommand.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// Transcription by the whisper command-line program, run to its end under
// the process guardian.
struct NativeWhisperTranscription {
  // The model looked for in the profile folder when the settings name none.
  static constexpr const char* defaultModel = "whisper-models/ggml-small.bin";

  // Runs the program of "localWhisperBinaryPath" (trimmed), else the
  // bundled helper's, on `audio` with the model, the language
  // ("voiceLanguage", else "auto"), the time-out of timeoutSeconds() and
  // the extra arguments of "localWhisperExtraArgs", then answers the text
  // of its JSON output ("<audio>.json"), else of its text output
  // ("<audio>.txt"), and removes both. Throws NativeError
  // "transcription_helper_unavailable", "transcription_resource_missing"
  // or "transcription_output_missing", the runner's errors as they come,
  // CancellationError. Never logs what was said. The runner polls the
  // guardian on the awaiting executor: await this from the worker pool.
  static kw::Task<std::string> transcribe(std::filesystem::path audio, JSONValue settings,
                                          std::optional<NativeHelperCommand> bundled, std::string guardian,
                                          std::filesystem::path profile);

  // "voiceTimeoutMs" (120000 when absent or not a number) within
  // [15000, 300000], in seconds.
  static double timeoutSeconds(const JSONValue& settings);
  // Extra arguments as a shell would split plain words: on white space,
  // with single or double quotes keeping white space inside one argument
  // and being removed. No escapes, variables or anything else a shell
  // would do; an unclosed quote runs to the end.
  static std::vector<std::string> splitArguments(std::string_view text);
  // The program's whole environment: PATH, HOME and LANG of this process,
  // where set.
  static std::map<std::string, std::string> environment();
};

}  // namespace kw
