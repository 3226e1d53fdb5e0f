#pragma once

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// What a backend-flow self-check is asked to do by the command line
// (--backend-flow-smoke <folder> and its companion switches), checked
// before anything runs: the switches must combine, the profile and the
// report folder must lie in one harness folder directly in the temporary
// folder, and the input file, when given, must be private to the user and
// beside the profile. The run itself writes only into that report folder.
struct NativeBackendFlowInput {
  static constexpr std::size_t inputLimit = 16384;

  std::filesystem::path directory;
  std::optional<std::filesystem::path> input;
  bool pairingInput = false;
  bool cleanupRequested = false;
  bool pairingOnly = false;
  bool chatRequested = false;
  bool domainsRequested = false;
  bool reviewRequested = false;

  // None without a value for --backend-flow-smoke. Throws NativeError
  // "invalid_backend_flow_scope" for a report folder or profile outside a
  // harness folder, "invalid_backend_flow_input" for switches that do not
  // combine or an input file that is not private, and the file system's
  // error when the input file cannot be examined. `temporary` is TMPDIR
  // (none when unset). Creates nothing.
  static std::optional<NativeBackendFlowInput> read(const std::vector<std::string>& arguments,
                                                    const std::filesystem::path& profile,
                                                    std::optional<std::string_view> temporary);

  // The report folder for `output` and `profile`, or "invalid_backend_flow_scope".
  static std::filesystem::path scopedDirectory(std::string_view output, const std::filesystem::path& profile,
                                               std::optional<std::string_view> temporary);

  // A launch that failed before the run: {"ok":false,"errorCode":code}
  // goes to "backend-flow.json" in the report folder when the scope is
  // sound (made when missing), and "backend-flow-startup-error: " with the
  // code to `diagnostics`. Never throws.
  static void startupFailed(const std::vector<std::string>& arguments, const std::exception_ptr& error,
                            std::optional<std::string_view> temporary, std::FILE* diagnostics = stderr);

  // The code a start-up failure reports: a backend failure's code, a
  // native error's message, else "backend_flow_startup_failed"; a code
  // that is not a plain snake_case word is replaced by the latter.
  static std::string startupFailureCode(const std::exception_ptr& error);
};

}  // namespace kw
