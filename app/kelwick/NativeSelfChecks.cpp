#include "app/kelwick/NativeSelfChecks.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/kelwick/NativeAppBackendFlow.h"
#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppSelfCheckHost.h"
#include "app/shell/NativeBackendFlowInput.h"
#include "app/shell/ShellArguments.h"
#include "selfcheck/NativeSmokeRun.h"
#include "support/base/NativeError.h"

namespace kw {

namespace {

std::optional<std::string_view> temporaryFolder() {
  if (const char* folder = std::getenv("TMPDIR")) return std::string_view(folder);
  return std::nullopt;
}

[[noreturn]] void unavailable() { throw NativeError("self_check_unavailable"); }

}  // namespace

NativeSelfChecks NativeSelfChecks::none() {
  NativeSelfChecks checks;
  checks.backendFlow = [](const std::vector<std::string>& arguments, const std::filesystem::path& profile,
                          const std::string&, std::function<void()>) -> std::unique_ptr<NativeBackendAppFlow> {
    // Bad input is told as such even though no run could follow.
    if (!NativeBackendFlowInput::read(arguments, profile, temporaryFolder())) return nullptr;
    unavailable();
  };
  checks.backendFlowStartupFailed = [](const std::vector<std::string>& arguments, const std::exception_ptr& error) {
    NativeBackendFlowInput::startupFailed(arguments, error, temporaryFolder());
  };
  checks.installMasStartup = [](const std::vector<std::string>& arguments, const std::filesystem::path&) {
    if (hasFlag("--mas-startup-smoke", arguments)) unavailable();
  };
  return checks;
}

NativeSelfChecks NativeSelfChecks::program() {
  NativeSelfChecks checks = none();
  checks.backendFlow = [](const std::vector<std::string>& arguments, const std::filesystem::path& profile,
                          const std::string& keychainService, std::function<void()> terminate) {
    return NativeAppBackendFlow::make(arguments, profile, keychainService, std::move(terminate));
  };
  checks.runSmoke = [](NativeAppDelegate& delegate, std::filesystem::path folder) -> Task<void> {
    NativeAppSelfCheckHost host(delegate);
    auto running = NativeSmokeRun::run(host, std::move(folder), NativeSmokeSwitches::read(delegate.arguments()));
    co_await running;
  };
  return checks;
}

}  // namespace kw
