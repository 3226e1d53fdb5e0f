#include "app/kelwick/NativeSelfChecks.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/kelwick/NativeAppBackendFlow.h"
#include "app/kelwick/NativeAppDialogs.h"
#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppPerformanceHost.h"
#include "app/kelwick/NativeAppStartupHost.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "app/kelwick/NativeAppSelfCheckHost.h"
#include "app/shell/NativeBackendFlowInput.h"
#include "app/shell/ShellArguments.h"
#include "selfcheck/NativeDirectorySmoke.h"
#include "selfcheck/NativeMasStartupSmoke.h"
#include "selfcheck/NativeNormalPerformanceSmoke.h"
#include "selfcheck/NativePerformanceObservation.h"
#include "selfcheck/NativeSmokeRun.h"
#include "store/NativeStore.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "ui/design/PerformanceAnchors.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {

namespace {

std::optional<std::string_view> temporaryFolder() {
  if (const char* folder = std::getenv("TMPDIR")) return std::string_view(folder);
  return std::nullopt;
}

[[noreturn]] void unavailable() { throw NativeError("self_check_unavailable"); }

// The directory-access check's view of the launched program: the store's
// granted folders and workspace check, and the folder chooser over the
// workbench.
class AppDirectoryHost final : public NativeDirectorySmokeHost {
 public:
  explicit AppDirectoryHost(NativeAppDelegate& delegate) : delegate_(delegate), shared_(delegate) {}

  std::optional<std::string> bundleIdentifier() const override { return shared_.bundleIdentifier(); }
  std::filesystem::path profileRoot() const override { return shared_.profileRoot(); }
  NativeDirectoryAccess& directoryAccess() override { return delegate_.store()->directoryAccess; }
  JSONValue canonicalizeWorkspace(const std::string& rootPath, const std::string& intent) override {
    return delegate_.store()->canonicalizeWorkspace(rootPath, intent);
  }
  Task<std::optional<std::filesystem::path>> chooseFolder(std::string message, std::filesystem::path start) override {
    return kw::chooseFolder(delegate_.workspace(), std::move(message), "", std::move(start));
  }

 private:
  NativeAppDelegate& delegate_;
  NativeAppSelfCheckHost shared_;
};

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
  checks.installMasStartup = [](const std::vector<std::string>& arguments, const std::filesystem::path&,
                                 const std::optional<std::string>&, const std::filesystem::path&) {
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
  // The start-up check waits for the launch with the profile it was
  // installed for.
  auto startupProfile = std::make_shared<std::optional<std::filesystem::path>>();
  checks.installMasStartup = [startupProfile](const std::vector<std::string>& arguments,
                                              const std::filesystem::path& profile,
                                              const std::optional<std::string>& bundleIdentifier,
                                              const std::filesystem::path& officialArea) {
    if (NativeMasStartupSmoke::install(arguments, profile, bundleIdentifier, officialArea)) *startupProfile = profile;
  };
  checks.launched = [startupProfile](NativeAppDelegate& delegate) {
    if (!*startupProfile) return;
    // Runs until it quits the program; nothing waits for it.
    spawn(delegate.mainExecutor(), [](NativeAppDelegate& owner, std::filesystem::path profile) -> Task<void> {
      NativeAppStartupHost host(owner);
      auto running = NativeMasStartupSmoke::run(host, std::move(profile));
      co_await running;
    }(delegate, **startupProfile));
  };
  checks.directorySmoke = [](NativeAppDelegate& delegate, std::filesystem::path request,
                             std::filesystem::path evidence) -> Task<void> {
    AppDirectoryHost host(delegate);
    auto running = NativeDirectorySmoke::run(host, std::move(request), std::move(evidence));
    co_await running;
  };
  checks.performanceObservation = [](Executor& main) {
    auto observation = std::make_shared<NativePerformanceObservation>(main, NativeProcessTree::system());
    // The views' anchors report to it from their first build on.
    QmlPerformanceObservation::install(observation);
    return observation;
  };
  checks.normalPerformance = [](NativeAppDelegate& delegate, NativePerformanceObservation& observation,
                                std::filesystem::path report) -> Task<void> {
    NativeAppPerformanceHost host(delegate);
    const char* equivalent = std::getenv("KELWICK_PERFORMANCE_EQUIVALENT");
    auto running = NativeNormalPerformanceSmoke::run(host, observation, std::move(report),
                                                     equivalent != nullptr && std::string_view(equivalent) == "1");
    co_await running;
  };
  return checks;
}

}  // namespace kw
