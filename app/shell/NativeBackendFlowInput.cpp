#include "app/shell/NativeBackendFlowInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <system_error>

#include "app/shell/ShellArguments.h"
#include "backend/failure/BackendFailure.h"
#include "support/base/CaughtError.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CanonicalPath.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

// The harness folders of the self-check modes.
constexpr std::array<std::string_view, 4> scopePrefixes = {
    "brannock-backend-app-flow-", "brannock-native-shared-scope-", "brannock-normal-shell-performance-",
    "brannock-native-app-smoke-"};

[[noreturn]] void invalidInput() { throw NativeError("invalid_backend_flow_input"); }

// The folder holding the profile, links resolved: where the harness keeps
// the profile, the report folder and the input files side by side.
std::filesystem::path scopeRoot(const std::filesystem::path& profile) {
  return canonicalPath(lexicalPath(profile).parent_path());
}

std::optional<std::filesystem::path> protectedInput(const std::optional<std::string>& path,
                                                    const std::filesystem::path& root) {
  if (!path) return std::nullopt;
  const std::filesystem::path file = lexicalPath(*path);
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) {
    throw std::system_error(errno, std::generic_category(), "backend flow input " + file.string());
  }
  if (canonicalPath(file.parent_path()) != root) invalidInput();
  if (!S_ISREG(status.st_mode) || (status.st_mode & 07777) != 0600 || status.st_uid != ::geteuid() ||
      status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > NativeBackendFlowInput::inputLimit) {
    invalidInput();
  }
  return file;
}

bool snakeCaseCode(std::string_view code) {
  if (code.empty() || code.size() > 128 || code[0] < 'a' || code[0] > 'z') return false;
  for (const char c : code) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path NativeBackendFlowInput::scopedDirectory(std::string_view output,
                                                              const std::filesystem::path& profile,
                                                              std::optional<std::string_view> temporary) {
  const auto fail = [] { return NativeError("invalid_backend_flow_scope"); };
  if (!temporary || !temporary->starts_with('/')) throw fail();
  const std::filesystem::path temporaryFolder = canonicalPath(std::filesystem::path(*temporary));
  const std::filesystem::path root = scopeRoot(profile);
  const std::filesystem::path directory = lexicalPath(output);
  if (lexicalPath(profile).filename() != "profile") throw fail();
  const std::string name = root.filename().string();
  bool prefixed = false;
  for (const std::string_view prefix : scopePrefixes) prefixed = prefixed || name.starts_with(prefix);
  if (!prefixed || root.parent_path() != temporaryFolder) throw fail();
  if (canonicalPath(profile).parent_path() != root) throw fail();
  if (canonicalPath(directory.parent_path()) != root) throw fail();
  if (canonicalPath(canonicalPath(directory).parent_path()) != root) throw fail();
  return directory;
}

std::optional<NativeBackendFlowInput> NativeBackendFlowInput::read(const std::vector<std::string>& arguments,
                                                                   const std::filesystem::path& profile,
                                                                   std::optional<std::string_view> temporary) {
  const auto output = argument("--backend-flow-smoke", arguments);
  if (!output) return std::nullopt;
  NativeBackendFlowInput flow;
  flow.directory = scopedDirectory(*output, profile, temporary);
  flow.cleanupRequested = hasFlag("--backend-flow-cleanup", arguments);
  flow.pairingOnly = hasFlag("--backend-pairing-only", arguments);
  flow.domainsRequested = hasFlag("--backend-flow-domains", arguments);
  flow.reviewRequested = hasFlag("--backend-flow-review", arguments);
  const bool chat = hasFlag("--backend-flow-chat", arguments);
  // A review run stands alone.
  if (flow.reviewRequested &&
      (flow.cleanupRequested || flow.domainsRequested || chat || hasFlag("--backend-pairing-input", arguments) ||
       hasFlag("--backend-connection-input", arguments))) {
    invalidInput();
  }
  const auto pairing = argument("--backend-pairing-input", arguments);
  const auto connection = argument("--backend-connection-input", arguments);
  std::optional<std::string> inputPath;
  if (flow.pairingOnly) {
    if (!pairing || connection || flow.cleanupRequested || flow.domainsRequested || flow.reviewRequested || chat) {
      invalidInput();
    }
    flow.pairingInput = true;
    flow.chatRequested = false;
    inputPath = pairing;
  } else {
    if (pairing && connection) invalidInput();
    flow.pairingInput = pairing.has_value();
    flow.chatRequested = pairing || connection || chat;
    inputPath = pairing ? pairing : connection;
  }
  flow.input = protectedInput(inputPath, scopeRoot(profile));
  return flow;
}

std::string NativeBackendFlowInput::startupFailureCode(const std::exception_ptr& error) {
  std::optional<std::string> code =
      readCaught<BackendFailure>(error, [](const BackendFailure& failure) { return failure.code(); });
  if (!code) code = readCaught<NativeError>(error, [](const NativeError& native) { return native.message(); });
  return code && snakeCaseCode(*code) ? *code : "backend_flow_startup_failed";
}

void NativeBackendFlowInput::startupFailed(const std::vector<std::string>& arguments, const std::exception_ptr& error,
                                           std::optional<std::string_view> temporary, std::FILE* diagnostics) {
  const std::string code = startupFailureCode(error);
  const auto output = argument("--backend-flow-smoke", arguments);
  const auto profile = argument("--profile", arguments);
  if (output && profile) {
    try {
      const std::filesystem::path directory = scopedDirectory(*output, *profile, temporary);
      std::error_code ignored;
      std::filesystem::create_directories(directory, ignored);
      atomicWrite(directory / "backend-flow.json",
                  writeJSON(JSONValue(JSONValue::Object{{"ok", JSONValue(false)}, {"errorCode", JSONValue(code)}})));
    } catch (const std::exception&) {
      // No sound scope or no way to write there: the line below still tells.
    }
  }
  const std::string line = "backend-flow-startup-error: " + code + "\n";
  std::fwrite(line.data(), 1, line.size(), diagnostics);
  std::fflush(diagnostics);
}

}  // namespace kw
