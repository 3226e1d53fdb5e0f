// kelwick: the desktop companion. Chooses the profile this launch owns,
// hands the launch to a running instance of that profile, composes the
// application inputs and runs the application.
#include <sys/utsname.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QThreadPool>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppFirstFrame.h"
#include "app/kelwick/NativeBuildInformation.h"
#include "app/kelwick/NativePetViewRenderer.h"
#include "app/kelwick/NativeSelfChecks.h"
#include "app/shell/NativeHostCalls.h"
#include "app/shell/NativeOfficialComposition.h"
#include "app/shell/NativeShellPolicy.h"
#include "app/shell/ShellArguments.h"
#include "character/view/PetRenderer.h"
#include "features/transfer/NativeLegacyProfileKeys.h"
#include "features/transfer/linux/SecretServiceLegacyPasswords.h"
#include "platform/linux/LogindLifecycle.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "platform/linux/SysfsPower.h"
#include "platform/linux/X11AppActivation.h"
#include "platform/linux/X11Permissions.h"
#include "platform/linux/XdgDesktop.h"
#include "services/NativeFailureReport.h"
#include "services/NativeSingleInstance.h"
#include "services/NativeUserDefaults.h"
#include "services/XdgAutostartLoginItem.h"
#include "support/base/CaughtError.h"
#include "support/base/LocalFileError.h"
#include "support/base/ProcessEntry.h"
#include "support/documents/ClientData.h"
#include "support/log/NativeRuntimeLog.h"
#include "ui/qt/QtMainExecutor.h"

namespace {

std::string machineArchitecture() {
  struct utsname name {};
  return ::uname(&name) == 0 ? std::string(name.machine) : std::string("unknown");
}

std::filesystem::path executablePath(const char* argv0) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return path;
  return std::filesystem::absolute(argv0, error);
}

// Installed, the program finds its runtime at ../share/kelwick/runtime.
std::optional<std::filesystem::path> installedResources(const std::filesystem::path& executable) {
  const auto resources = executable.parent_path().parent_path() / "share" / "kelwick";
  std::error_code error;
  if (std::filesystem::is_directory(resources / "runtime", error)) return resources;
  return std::nullopt;
}

[[noreturn]] void compositionFailed(const std::filesystem::path& profile, const std::exception_ptr& error) {
  kw::NativeRuntimeLog(profile, "debug.log")
      .write("error", "startup.composition.failed",
             {{"code", "official_presentation_unavailable"},
              {"causeCode", kw::NativeFailureReport::code(error)},
              {"stage", "composition"}});
  kw::NativeRuntimeLog::flush();
  std::fputs("native-composition-error: official_presentation_unavailable\n", stderr);
  // A file of the profile that stops every start is named, with what to do
  // about it: the line above is the same for every cause.
  const auto said = [](const std::exception& unusable) { return std::string(unusable.what()); };
  std::optional<std::string> named = kw::readCaught<kw::NativeLockFileError>(error, said);
  if (!named) named = kw::readCaught<kw::LocalFileError>(error, said);
  if (named) std::fprintf(stderr, "%s\n", named->c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const kw::Clock::TimePoint started = kw::Clock::system().now();
  if (!kw::openClosedStandardStreams()) return 1;
  kw::ignoreBrokenPipeSignal();
  const std::vector<std::string> arguments(argv, argv + argc);
  // A mistyped switch would otherwise start the program on the default
  // profile: the command line is checked before anything reads the user's
  // defaults or touches a profile.
  const kw::ShellArgumentCheck check = kw::checkShellArguments(arguments);
  if (check.refusal) {
    std::fprintf(stderr, "kelwick: %s\nkelwick --help lists the arguments it takes.\n", check.refusal->c_str());
    return 2;
  }
  if (check.help) {
    const std::string usage = kw::shellUsage();
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  // The user's own defaults, in place before anything reads them.
  if (const auto file = kw::FileUserDefaults::standardFile()) {
    kw::NativeUserDefaults::setStandard(std::make_shared<kw::FileUserDefaults>(*file));
  }
  const std::filesystem::path executable = executablePath(argv[0]);
  kw::NativeBundle bundle;
  bundle.resources = installedResources(executable);
  bundle.information = kw::NativeBuildInformation::information();

  kw::NativeShellPlace place;
  if (const char* home = std::getenv("HOME")) place.home = home;
  if (const char* data = std::getenv("XDG_DATA_HOME")) place.xdgDataHome = data;
  place.edition = kw::ClientData::distribution().capabilities(kw::ClientPlatform::macos, bundle.distribution());
  const std::filesystem::path profile =
      kw::NativeShellPolicy::chooseProfile(arguments, place, *kw::NativeUserDefaults::standard());

  const std::string arch = machineArchitecture();
  // Made with the application below; the renderer is made after it.
  kw::Executor* mainExecutor = nullptr;
  kw::NativeShellInputs inputs;
  kw::NativeSelfChecks selfChecks = kw::NativeSelfChecks::program();
  try {
    kw::NativeSingleInstance handOver(profile);
    if (handOver.forwardIfOwned(kw::launchRequest(arguments))) return 0;
    if (selfChecks.installMasStartup) {
      std::optional<std::string> identifier;
      if (const auto found = bundle.information.find("CFBundleIdentifier");
          found != bundle.information.end() && found->second.string() != nullptr) {
        identifier = *found->second.string();
      }
      selfChecks.installMasStartup(arguments, profile, identifier, place.editionFolder());
    }
    inputs = kw::NativeOfficialComposition::inputs(
        arguments, profile, nullptr, bundle, arch,
        kw::nativePetViewRenderer(mainExecutor, [&profile, started, &mainExecutor](kw::NativePetView& view) {
          kw::reportFirstFrame(view, profile, started, *mainExecutor);
        }));
    // The former desktop edition kept the password its profile's keys come
    // from in the Secret Service: reading an old profile asks it there.
    inputs.app.helpers.legacyProfileKeys =
        std::make_shared<kw::NativeLegacyProfileKeys>(std::make_shared<kw::SecretServiceLegacyPasswords>());
    // The character's textures decode while the application and its store
    // start; the character view takes them when it is made.
    kw::prefetchPetModel(inputs.app.helpers.resources.presentationRoot);
  } catch (...) {
    compositionFailed(profile, std::current_exception());
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName("kelwick");
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt scales and converts large pictures (the first-run sprites) on its
  // thread pool; those threads leave soon after, not half a minute later.
  QThreadPool::globalInstance()->setExpiryTimeout(2000);
  kw::QtMainExecutor executor;
  mainExecutor = &executor;

  kw::NativeAppDelegate::Options options;
  options.arguments = arguments;
  options.bundle = bundle;
  options.arch = arch;
  options.selfChecks = std::move(selfChecks);
  options.executable = executable;
  // kelwick-backend may work on this profile's items at the same time: adds
  // are serialised with it through the profile's lock file.
  options.keychain = std::make_shared<kw::platform::SecretServiceItemStore>(
      kw::platform::SecretServiceItemStore::lockFileOf(inputs.app.connection.profileRoot));
  options.lifecycle = std::make_shared<kw::platform::LogindLifecycle>();
  options.globalHotkey = place.edition.globalHotkey;
  // The desktop offers no page where its startup programs are managed:
  // the entry is only ever written and removed.
  if (const auto autostart =
          kw::XdgAutostartLoginItem::standardFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))) {
    options.loginItem = std::make_shared<kw::XdgAutostartLoginItem>(*autostart, executable, "kelwick");
  }
  options.permissions = std::make_shared<kw::platform::X11Permissions>();
  options.power = std::make_shared<kw::platform::SysfsPower>();
  // Over the same X connection as the stage's window list, so the frontmost
  // application and the windows brought forward are those the user sees.
  options.appActivation = std::make_shared<kw::platform::X11AppActivation>();
  options.desktop = std::make_shared<kw::platform::XdgDesktop>([](const std::filesystem::path& path) {
    // The desktop's file manager, over its own D-Bus interface; the path
    // travels as one argument, never through a shell.
    QProcess::startDetached("gdbus",
                            {"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                             "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                             QString::fromStdString(kw::fileManagerShowItemsArgument(path)), "''"});
  });
  kw::NativeAppDelegate delegate(std::move(inputs), std::move(options), executor);
  delegate.watchSignals();
  executor.post([&delegate] { delegate.applicationDidFinishLaunching(); });
  const int status = QApplication::exec();
  kw::NativeRuntimeLog::flush();
  return status;
}
