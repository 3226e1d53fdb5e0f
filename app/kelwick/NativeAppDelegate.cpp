#include "app/kelwick/NativeAppDelegate.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>

#include "app/kelwick/NativeAppAmbient.h"
#include "app/kelwick/NativeAppDialogs.h"
#include "app/kelwick/NativeAppMenu.h"
#include "app/kelwick/NativeAppQuiet.h"
#include "app/kelwick/NativeAppStage.h"
#include "app/kelwick/NativeScreenPoints.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "app/kelwick/X11WindowState.h"
#include "features/agenthooks/NativeAgentAppActivation.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "features/corrections/NativeJournaledActivityCorrectionUndo.h"
#include "features/deliveries/NativeAmbientDeliveryPlayer.h"
#include "features/devicehost/NativeJournaledDeviceReadRunner.h"
#include "features/devicehost/NativeLightPageReader.h"
#include "features/devicehost/NativeScreenCapturer.h"
#include "features/sensing/NativeCalendarImportController.h"
#include "features/sensing/NativeCalendarSources.h"
#include "features/sensing/NativeCaptureArtifacts.h"
#include "features/sensing/NativeRemoteArtifactCache.h"
#include "features/sensing/NativeCapturePrivacy.h"
#include "features/sensing/NativeForegroundIdentity.h"
#include "features/sensing/NativeScreenCaptureSampler.h"
#include "features/transfer/NativeJournaledProfileExporter.h"
#include "features/transfer/NativeJournaledProfileImporter.h"
#include "features/transfer/NativeLegacyProfileKeys.h"
#include "features/webhooks/NativeJournaledWebhookConfiguration.h"
#include "features/webhooks/NativeJournaledWebhookRunner.h"
#include "features/webhooks/NativeWebhookSender.h"
#include "app/shell/NativeOfficialAccountRestore.h"
#include "app/shell/NativePerformanceFixture.h"
#include "selfcheck/NativePerformanceObservation.h"
#include "app/shell/NativeStartupPresentation.h"
#include "app/shell/NativeWindowPolicy.h"
#include "app/shell/NativeWorkbenchFrame.h"
#include "app/shell/ShellArguments.h"
#include "app/stage/NativeHoldToTalk.h"
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/NativeLocalDeviceDispatcher.h"
#include "character/behaviour/NativePetBodyEvent.h"
#include "platform/linux/DesktopTitleBarAction.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/X11InputState.h"
#include "platform/linux/X11KeyWatch.h"
#include "platform/linux/X11ScreenCapture.h"
#include "platform/linux/X11WindowSource.h"
#include "platform/linux/IcsCalendarStore.h"
#include "platform/linux/SystemHostResolver.h"
#include "store/NativeStore.h"
#include "support/async/CancellationError.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/CaughtError.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CanonicalPath.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "support/log/NativeRuntimeLog.h"
#include "support/documents/ClientData.h"
#include "services/NativeUserDefaults.h"
#include "support/preferences/SettingsKeys.h"
#include "ui/pet/NativePetView.h"
#include "ui/pet/PetWindow.h"
#include "ui/qt/QtMainExecutor.h"
#include "ui/devtools/DevToolsEngine.h"
#include "ui/devtools/NativeStoreDeveloperTools.h"
#include "ui/firstrun/NativeStoreSheets.h"
#include "ui/settings/SettingsObjects.h"
#include "platform/linux/X11WindowSource.h"
#include "ui/settings/SettingsGuideSheets.h"
#include "ui/settings/SettingsView.h"
#include "ui/surface/PetContainer.h"
#include "ui/workbench/WorkbenchObjects.h"
#include "ui/workbench/WorkbenchTitleBar.h"
#include "ui/workbench/WorkbenchView.h"

namespace kw {

namespace {

constexpr double kPanelWidth = 350;
constexpr double kPanelHeight = 510;

// Runs one self-check step and gives the error it ended with, none when it
// succeeded; a step this program does not have fails as unavailable, and a
// cancellation still ends the caller.
Task<std::exception_ptr> failureOf(std::function<Task<void>()> step) {
  std::exception_ptr failure;
  try {
    if (!step) throw NativeError("self_check_unavailable");
    auto running = step();
    co_await running;
  } catch (const CancellationError&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  co_return failure;
}

double uptimeSeconds(const Executor& executor) {
  return std::chrono::duration<double>(executor.now().time_since_epoch()).count();
}

NativeRect mainVisibleFrame() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return fromQt(screen->availableGeometry());
  return {0, 0, 1440, 900};
}

// SIGTERM and SIGINT arrive on this pipe: a handler may only write.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void writeLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// A panel that never takes focus: the bubble and the reply chips.
std::unique_ptr<QWidget> makePanel() {
  auto panel = std::make_unique<QWidget>(
      nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  panel->setAttribute(Qt::WA_TranslucentBackground);
  panel->setAttribute(Qt::WA_ShowWithoutActivating);
  return panel;
}

// The temporary folder: TMPDIR, else the system's.
std::filesystem::path temporaryFolder() {
  if (const char* folder = std::getenv("TMPDIR")) return folder;
  std::error_code error;
  const auto system = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : system;
}

// A native error's message, else `fallback`: the code a self-check report
// carries.
std::string nativeMessage(const std::exception_ptr& error, const std::string& fallback) {
  return readCaught<NativeError>(error, [](const NativeError& native) { return native.message(); }).value_or(fallback);
}

// A self-check report, replaced whole; a report that cannot be written is
// left as it was.
void writeReport(const std::filesystem::path& file, JSONValue::Object report) {
  try {
    atomicWrite(file, writeJSON(JSONValue(std::move(report))));
  } catch (const std::exception&) {
  }
}

// Shows a file selected in the desktop's file manager, over its own D-Bus
// interface; the path travels as one argument, never through a shell.
void revealInFileManager(const std::filesystem::path& path) {
  QProcess::startDetached("gdbus",
                          {"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                           "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                           QString::fromStdString(fileManagerShowItemsArgument(path)), "''"});
}

// Opens a folder in the desktop's file manager over its D-Bus interface,
// or with xdg-open where no file manager answers there. The path travels
// as one argument, never through a shell; nothing waits for either.
void openFolder(const std::filesystem::path& folder) {
  const QString path = QString::fromStdString(folder.string());
  auto* process = new QProcess(qApp);
  const auto fallBack = [process, path] {
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process, [process, fallBack](int code, QProcess::ExitStatus status) {
    if (status == QProcess::NormalExit && code == 0) {
      process->deleteLater();
      return;
    }
    fallBack();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [fallBack](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) fallBack();
  });
  process->start(QStringLiteral("gdbus"),
                 {"call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1", "--object-path",
                  "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowFolders",
                  QString::fromStdString(fileManagerShowItemsArgument(folder)), "''"});
}

}  // namespace

NativeAppDelegate::NativeAppDelegate(NativeShellInputs inputs, Options options, QtMainExecutor& executor)
    : inputs_(std::move(inputs)),
      options_(std::move(options)),
      executor_(executor),
      previewStarted_(uptimeSeconds(executor)) {
  NativeQuitController::Hooks hooks;
  hooks.stopActivity = [this] { stopActivity(); };
  hooks.prepare = [this](Clock::TimePoint deadline) -> Task<bool> {
    if (!store_) co_return true;
    // The store counts in uptime seconds, as the clock does.
    co_return co_await store_->prepareForShutdown(secondsFromDuration(deadline.time_since_epoch()));
  };
  hooks.restoreAfterRefusal = [this] { restoreAfterRefusal(); };
  hooks.stopServices = [this] {
    if (!store_) return;
    if (store_->hasAnalytics()) store_->analytics().endSession();
    store_->stop();
  };
  hooks.reply = [this](bool terminate) {
    // The last answer ends the program: every request has been told.
    if (!terminate || quit_->repliesPending() > 0) return;
    applicationWillTerminate();
    QCoreApplication::exit(0);
  };
  hooks.phase = [this](std::string_view phase) { previewPhase(std::string(phase)); };
  hooks.diagnostic = writeLine;
  quit_ = std::make_unique<NativeQuitController>(executor_, std::move(hooks));
}

NativeAppDelegate::~NativeAppDelegate() {
  if (startupTask_) startupTask_->cancel();
  if (cleanupTask_) cleanupTask_->cancel();
  if (!tornDown_ && launched_) applicationWillTerminate();
  quietMonitor_.reset();
  stage_.reset();
  renderer_.reset();
  // The workbench's pages tell the store when they close, so the window
  // goes while the store lives (the menu, which holds its shortcuts, first).
  menu_.reset();
  workspace_.reset();
  // The settings window's root hears the store's settings navigation.
  settingsWindow_.reset();
}

namespace {

// A folder named on the command line as an absolute path without a
// trailing separator, so that two spellings of one folder compare equal.
std::filesystem::path commandLineFolder(const std::string& given) {
  std::error_code ignored;
  std::filesystem::path folder = std::filesystem::absolute(given, ignored).lexically_normal();
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  return folder;
}

}  // namespace

void NativeAppDelegate::previewPhase(const std::string& phase) {
  // Phases are kept only for the shared-preview self-check.
  const auto& arguments = options_.arguments;
  if (!hasFlag("--shared-preview-smoke", arguments)) return;
  previewPhases_.push_back({{"phase", phase}, {"elapsedSeconds", uptimeSeconds(executor_) - previewStarted_}});
  // Written only beside a throw-away profile made for the run, into a
  // report folder next to it: the file lands nowhere a user keeps things.
  const auto profile = argument("--profile", arguments);
  const auto smoke = argument("--smoke", arguments);
  if (!profile || !smoke) return;
  const std::filesystem::path profileFolder = commandLineFolder(*profile);
  const std::filesystem::path reportFolder = commandLineFolder(*smoke);
  if (!profileFolder.parent_path().filename().string().starts_with("brannock-native-shared-preview-") ||
      profileFolder.parent_path() != reportFolder.parent_path()) {
    return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(reportFolder, ignored);
  JSONValue::Array list;
  for (const auto& recorded : previewPhases_) list.emplace_back(recorded);
  try {
    atomicWrite(reportFolder / "preview-phases.json", writeJSON(JSONValue(std::move(list))));
  } catch (const std::exception&) {
    // The run's own report still tells what it saw.
  }
}

void NativeAppDelegate::applicationDidFinishLaunching() {
  launched_ = true;
  previewPhase("launch");
  NativeLocalization::setLanguage(
      NativeLocalization::resolve("system", NativeLocalization::systemPreferredLanguages()));
  const auto& arguments = options_.arguments;
  const std::filesystem::path profile = inputs_.app.connection.profileRoot;
  // A path whose every existing part is what it names: no link anywhere.
  // Compared in the form that keeps a folder not made yet.
  const bool canonicalProfile = lexicalPath(profile) == canonicalPath(profile);
  try {
    const auto rulesFile = inputs_.app.helpers.resources.presentationRoot / "pet-body" / "pet-body.json";
    std::error_code missing;
    if (std::filesystem::exists(rulesFile, missing)) {
      try {
        bodyRules_ = NativePetPolicyRules::load(rulesFile);
      } catch (...) {
        if (canonicalProfile) {
          std::error_code error;
          const auto bytes = readCheckedFile(rulesFile, 16 << 20, error, HardLinks::accept);
          std::optional<std::string_view> data;
          if (bytes) data = *bytes;
          const auto event = NativePetBodyEvent::rules(data, "failed", std::nullopt, "rules_invalid");
          NativeRuntimeLog(profile, "pet.log").write(event.level, event.event, event.fields());
        }
        throw;
      }
    }
    // The performance fixture's own rule tells a link on the way to it
    // first; the observation is there before any view that reports to it.
    if (const auto report = argument("--performance-report", arguments);
        report && hasFlag("--normal-performance-smoke", arguments)) {
      performanceReport_ = NativePerformanceFixture::accept(profile, *report, temporaryFolder());
      if (options_.selfChecks.performanceObservation) {
        performanceObservation_ = options_.selfChecks.performanceObservation(executor_);
      }
      if (performanceObservation_) performanceObservation_->start();
    }
    if (!canonicalProfile) throw NativeError("invalid_client_profile");
    if (options_.selfChecks.backendFlow) {
      backendFlow_ = options_.selfChecks.backendFlow(arguments, profile, inputs_.app.connection.keychainService,
                                                     [this] { terminateSoon(); });
    }
    if (backendFlow_ && backendFlow_->cleanupRequested()) {
      // A clean-up run: the run's clean-up alone, no lock, store or window.
      cleanupTask_ = spawn(executor_, backendFlow_->cleanup());
      return;
    }
    std::filesystem::create_directories(profile);

    singleInstance_ = std::make_unique<NativeSingleInstance>(profile, &executor_);
    const auto request = launchRequest(arguments);
    if (!singleInstance_->acquire([this](NativeSingleInstance::Request received) { handleRequest(received); })) {
      // Another process took the profile after the entry looked.
      singleInstance_->forward(request, 2);
      requestTermination();
      return;
    }
    if (request == NativeSingleInstance::Request::quit) {
      // Nothing older to quit.
      requestTermination();
      return;
    }

    NativeStoreEnvironment environment;
    environment.main = &executor_;
    environment.distribution = options_.bundle.distribution();
    environment.packaged = options_.bundle.packaged();
    environment.keychain = options_.keychain;
    environment.helpers.captureArtifacts = [](NativeStoreHelperFactories::Session session,
                                              std::filesystem::path directory) -> std::shared_ptr<NativeCaptureArtifacts> {
      return std::make_shared<NativeCaptureArtifactStore>(std::move(directory), session->binding());
    };
    environment.helpers.ambientDelivery =
        [this](NativeStoreHelperFactories::Session session, std::filesystem::path directory,
               NativeAmbientDelivery::Operations operations) -> std::shared_ptr<NativeAmbientDelivery> {
      return std::make_shared<NativeAmbientDeliveryPlayer>(executor_, session->binding(), directory,
                                                           std::move(operations));
    };
    environment.helpers.captureSampler =
        [this](NativeStoreHelperFactories::Session session, std::filesystem::path directory,
               NativeCaptureSampler::Settings settings, std::shared_ptr<NativeCaptureArtifacts> artifacts,
               NativeCaptureSampler::Operations operations) -> std::shared_ptr<NativeCaptureSampler> {
      return std::make_shared<NativeScreenCaptureSampler>(
          executor_, NativeScreenCaptureSampler::Backend::of(std::move(session)), std::move(directory),
          settings.rotationMinutes, std::dynamic_pointer_cast<NativeCaptureArtifactStore>(std::move(artifacts)),
          settings.artifactMode, settings.artifactRetentionDays, std::move(operations.isUserIdle),
          std::move(operations.capture));
    };
    // The coding agents' hook intake of the bound session; its script is
    // copied from the presentation resources into the hook folder.
    environment.helpers.agentHooks = [this](NativeStoreHelperFactories::Session, std::filesystem::path directory,
                                            std::string token, NativeAgentHooks::Operations operations)
        -> std::shared_ptr<NativeAgentHooks> {
      return std::make_shared<NativeAgentHookService>(executor_, executor_.clock(), std::move(directory),
                                                      std::move(token), std::move(operations),
                                                      inputs_.app.helpers.resources.presentationRoot);
    };
    environment.helpers.webhookConfiguration =
        [](NativeStoreHelperFactories::Session session, std::filesystem::path directory,
           NativeWebhookConfiguration::Operations operations) -> std::shared_ptr<NativeWebhookConfiguration> {
      return std::make_shared<NativeJournaledWebhookConfiguration>(session->binding(), directory,
                                                                   std::move(operations));
    };
    environment.helpers.webhookRunner =
        [](NativeStoreHelperFactories::Session session, std::filesystem::path directory,
           NativeWebhookRunner::Operations operations) -> std::shared_ptr<NativeWebhookRunner> {
      return std::make_shared<NativeJournaledWebhookRunner>(session->binding(), directory, std::move(operations));
    };
    environment.helpers.deviceReadRunner =
        [this](NativeStoreHelperFactories::Session session, std::filesystem::path directory,
               NativeDeviceReadRunner::Operations operations) -> std::shared_ptr<NativeDeviceReadRunner> {
      return std::make_shared<NativeJournaledDeviceReadRunner>(executor_, session->binding(), directory,
                                                               std::move(operations));
    };
    // A fresh configuration per delivery: nothing of one request is kept for
    // the next.
    environment.helpers.webhookSend = [](BackendWebhookTask task, NativeWebhookCredential credential) {
      return NativeWebhookSender::send(std::move(task), std::move(credential), HttpConfiguration{});
    };
    environment.helpers.correctionUndo = [](BackendBinding binding, std::filesystem::path directory,
                                            NativeCorrectionUndoCalls calls)
        -> std::shared_ptr<NativeActivityCorrectionUndo> {
      return std::make_shared<NativeJournaledActivityCorrectionUndo>(std::move(binding), std::move(directory),
                                                                     std::move(calls));
    };
    // The legacy profile import and the profile export, each under its
    // journal. The key provider keeps nothing between calls, so the const
    // handle the store passes on is safe to ask.
    const bool sandboxed =
        ClientData::distribution().capabilities(ClientPlatform::macos, options_.bundle.distribution()).sandboxed;
    environment.helpers.profileImporter = [sandboxed](std::filesystem::path directory,
                                                      std::shared_ptr<NativeBackendConnection> connection,
                                                      HttpConfiguration configuration, NativeHelperInputs helpers)
        -> std::shared_ptr<NativeProfileImporter> {
      std::shared_ptr<NativeLegacyProfileKeyProviding> keys =
          std::const_pointer_cast<NativeLegacyProfileKeys>(helpers.legacyProfileKeys);
      return std::make_shared<NativeJournaledProfileImporter>(std::move(directory), std::move(connection),
                                                              std::move(configuration), std::move(keys), sandboxed);
    };
    environment.helpers.profileExporter = [](std::filesystem::path directory,
                                             NativeStoreHelperFactories::Session session)
        -> std::shared_ptr<NativeProfileExporter> {
      return std::make_shared<NativeJournaledProfileExporter>(std::move(directory), std::move(session));
    };
    environment.helpers.remoteArtifact = [](std::filesystem::path directory, NativeStoreHelperFactories::ArtifactFetch fetch)
        -> std::shared_ptr<NativeRemoteArtifact> {
      return std::make_shared<NativeRemoteArtifactCache>(std::move(directory), std::move(fetch));
    };
    // The user's calendars are the iCalendar files they choose; the choice
    // is kept beside the import's preferences.
    environment.helpers.calendarImport = [this](std::filesystem::path stateFile,
                                                NativeStoreHelperFactories::CalendarUpload upload)
        -> std::shared_ptr<NativeCalendarImport> {
      using Paths = platform::IcsCalendarStore::Paths;
      const std::filesystem::path sourcesFile = folderOf(stateFile) / "calendar-sources.json";
      Executor* main = &executor_;
      platform::IcsCalendarStore::Environment calendar;
      calendar.post = [main](std::function<void()> work) { main->post(std::move(work)); };
      calendar.postAfter = [main](std::chrono::milliseconds delay, std::function<void()> work) {
        main->postAfter(delay, std::move(work));
      };
      calendar.runOnWorker = [](std::function<void()> work) { ThreadPoolExecutor::shared().post(std::move(work)); };
      calendar.choose = [this](std::function<void(Paths)> done) {
        spawn(executor_, [](QWidget* parent, std::function<void(Paths)> answer) -> Task<void> {
          auto choosing = chooseCalendarFiles(parent, L("选择日历文件"));
          answer(co_await choosing);
        }(workspace_.get(), std::move(done)));
      };
      calendar.loadSources = [sourcesFile] { return NativeCalendarSources::load(sourcesFile); };
      calendar.saveSources = [sourcesFile](const Paths& sources) { NativeCalendarSources::save(sourcesFile, sources); };
      auto store = std::make_shared<platform::IcsCalendarStore>(std::move(calendar));
      return std::make_shared<NativeCalendarImportController>(
          executor_, std::move(store), std::move(stateFile), [main] { return main->clock().wallNow(); },
          std::move(upload));
    };
    // A wait's host application is a desktop-file id: the frontmost
    // application is asked in the same terms, so a wait whose terminal or
    // editor is already in front is not announced.
    if (const auto activation = options_.appActivation) {
      environment.platform.frontmostApplicationID = [activation] { return activation->frontmostDesktopID(); };
    }
    environment.platform.chooseSaveFile = options_.chooseSaveFile;
    if (!environment.platform.chooseSaveFile) {
      environment.platform.chooseSaveFile = [this](std::string name) {
        return chooseSaveFile(workspace_.get(), std::move(name));
      };
    }
    if (const auto found = options_.bundle.information.find("CFBundleShortVersionString");
        found != options_.bundle.information.end() && found->second.string() != nullptr) {
      environment.version = *found->second.string();
    }
    store_ = std::make_unique<NativeStore>(inputs_.app, nullptr, nullptr, HttpConfiguration{}, std::move(environment));

    if (const auto tab = argument("--tab", arguments)) {
      if (const auto parsed = nativeWorkbenchTab(*tab)) store_->setWorkbenchTab(*parsed);
    }
    installHostCalls();
    installLifecycle();
    buildWindows();
    followSettingsWithHotkey();
    // After the speech output and the store's quiet callback, which the
    // stage of the windows makes: the first sample may already turn quiet.
    startQuietMonitor();
    previewPhase("windows-built");
    buildMenu();
    store_->onStartupPreparing = [this] {
      if (stopping() || quietStartup_) return;
      presentedStartupProgress_ = true;
      showWorkspace(true);
    };
  } catch (...) {
    launchFailed(std::current_exception());
    return;
  }

  // The autostart entry passes --launch-at-login, which launches quietly.
  quietStartup_ = quietLaunch(arguments);
  requestedPetVisible_ = false;
  store_->setChatSurface("pet", false);
  applyBrannockPresence();
  if (store_->hasAnalytics()) {
    store_->analytics().start(hasFlag("--launch-at-login", arguments) ? "login_item" : "normal");
  }
  startupTask_ = spawn(executor_, startup());
  if (options_.selfChecks.launched) options_.selfChecks.launched(*this);
}

void NativeAppDelegate::startQuietMonitor() {
  // Whether this program's own recorder records, so that its own use of the
  // microphone never quiets it.
  quietMonitor_ = std::make_unique<NativeAppQuiet>(*store_, stage_->windows(), executor_,
                                                   [this] { return devices_ && devices_->isRecording(); });
  quietMonitor_->monitor().start();
  // The window in front for the foreground feed, under the same privacy
  // rules as the screen capture: the shipped list and the user's own.
  store_->onForegroundIdentity = [this]() -> std::optional<JSONValue> {
    if (!stage_ || !store_) return std::nullopt;
    const auto identity = NativeForegroundIdentity::current(capturePrivacy(), stage_->windows());
    if (!identity) return std::nullopt;
    return foregroundIdentityJSON(*identity);
  };
}

NativeQuietMonitor* NativeAppDelegate::quietMonitor() const {
  return quietMonitor_ ? &quietMonitor_->monitor() : nullptr;
}

void NativeAppDelegate::launchFailed(const std::exception_ptr& error) {
  if (store_) {
    store_->diagnostics->write("error", "startup.failed", {{"code", "native_startup_failed"}});
  } else {
    NativeRuntimeLog(inputs_.app.connection.profileRoot, "debug.log")
        .write("error", "startup.failed", {{"code", "native_startup_failed"}});
  }
  const auto& arguments = options_.arguments;
  if (argument("--backend-flow-smoke", arguments)) {
    // The harness reads the run's report; nobody is there for an alert.
    if (options_.selfChecks.backendFlowStartupFailed) options_.selfChecks.backendFlowStartupFailed(arguments, error);
    requestTermination();
    return;
  }
  if (hasFlag("--normal-performance-smoke", arguments)) {
    writeLine("normal-performance-startup-error: " + nativeMessage(error, "startup-failed"));
  }
  // A thrown value that is no std::exception gives no text: the alert shows
  // the sentence alone.
  const std::string informative = readCaught<std::exception>(error, [](const std::exception& caught) {
                                    const auto* native = dynamic_cast<const NativeError*>(&caught);
                                    return native ? native->message() : std::string(caught.what());
                                  }).value_or("");
  const std::string message = L("Kelwick 无法启动");
  if (options_.showAlert) {
    options_.showAlert(message, L(informative));
  } else {
    QMessageBox alert(QMessageBox::Critical, QString::fromStdString(message), QString::fromStdString(message));
    alert.setInformativeText(QString::fromStdString(L(informative)));
    alert.exec();
  }
  NativeRuntimeLog::flush();
  tornDown_ = true;
  if (singleInstance_) singleInstance_->stop();
  QCoreApplication::exit(1);
}

void NativeAppDelegate::installHostCalls() {
  NativeHostCalls::Target target;
  target.setPetVisible = [this](bool visible, bool save) { setPetVisible(visible, save); };
  target.showWorkspace = [this] { showWorkspace(false); };
  target.applyPetMood = [this](const std::string& mood, const std::string& intensity) {
    if (!renderer_) return;
    renderer_->setWeatherScore(std::nullopt);
    renderer_->setMood(mood, intensity);
  };
  target.applyPetSpeechMood = [this](const std::optional<std::string>& mood) {
    if (renderer_) renderer_->setSpeechMood(mood);
  };
  target.applyCharacter = [this] {
    if (!renderer_) return;
    const JSONValue* character = store_->snapshot.get().find("character");
    const std::string mood = character != nullptr ? character->text("mood", "neutral") : "neutral";
    renderer_->setMood(mood, character != nullptr ? character->text("intensity", "medium") : "medium");
  };
  target.requestedPetVisible = [this] { return requestedPetVisible(); };
  target.petPanelVisible = [this] { return pet_ && pet_->isVisible(); };
  target.renderer = [this] { return renderer_.get(); };
  target.recordMoodInput = [this](const std::string& value) { store_->recordPetInput("mood", value, "debug"); };
  target.activeProfileRoot = [this] { return store_->activeProfileRoot; };
  target.requireBusinessProfile = [this] { return store_->requireBusinessProfile(); };
  target.diagnosticSnapshot = [this](std::string level, std::string correlation) -> Task<JSONValue> {
    JSONValue::Object params{{"level", JSONValue(level)}, {"correlationId", JSONValue(correlation)}};
    co_return co_await store_->invoke(command::diagnosticsLogs, std::move(params));
  };
  target.clearLog = [this] { store_->diagnostics->clear(); };
  target.exportDiagnostics = [this](const JSONValue& snapshot) { return store_->exportDiagnostics(snapshot); };
  target.runtimeLogFile = [this] { return store_->profileRoot / "logs" / "debug.log"; };
  target.reveal = revealInFileManager;
  target.chooseFolder = [this](std::string message, std::string prompt) {
    // Over the window that asked (the settings window's export, the
    // workbench's import), so that window stays in front once it closes.
    QWidget* parent = QApplication::activeWindow();
    return chooseFolder(parent != nullptr ? parent : workspace_.get(), std::move(message), std::move(prompt));
  };
  target.rememberSelection = [this](const std::filesystem::path& folder, const std::string& purpose) {
    if (!store_->isConnected.get()) throw NativeError("engine-profile-not-ready");
    store_->directoryAccess.rememberSelection(folder, purpose, false);
  };
  target.canonicalizeWorkspace = [this](const std::string& root, const std::string& intent) {
    return store_->canonicalizeWorkspace(root, intent);
  };
  target.appInfo = [this] {
    JSONValue build;
    if (options_.bundle.packaged()) {
      std::error_code error;
      if (const auto bytes = readCheckedFile(store_->presentationRoot / "build-info.json", 1 << 20, error)) {
        try {
          build = parseJSON(*bytes);
        } catch (const std::exception&) {
        }
      }
    }
    const JSONValue* updater = store_->snapshot.get().find("updater");
    JSONValue info = NativeWindowPolicy::appInfo(options_.bundle.information, build, options_.bundle.packaged(),
                                                 options_.arch, updater != nullptr ? *updater : JSONValue());
    JSONValue::Object object = info.isObject() ? info.dictionary() : JSONValue::Object{};
    object["profilePath"] = store_->profileRoot.string();
    object["engineConnected"] = store_->isConnected.get();
    object["renderer"] = renderer_ ? renderer_->rendererStatus() : std::string();
    return JSONValue(std::move(object));
  };
  target.quit = [this] { terminateSoon(); };
  target.relaunch = [this] { relaunch(); };
  hostCalls_ = std::make_unique<NativeHostCalls>(executor_, std::move(target));

  // Every local command reaches the device host, which answers the device
  // methods itself and hands the host methods to the shell's host calls.
  NativeDevicesStore deviceStore;
  deviceStore.log = [this](std::string_view level, std::string_view event, JSONValue::Object fields) {
    store_->diagnostics->write(level, event, std::move(fields));
  };
  deviceStore.patchSettings = [this](JSONValue::Object patch) { return store_->patchSettings(std::move(patch)); };
  deviceStore.reportVoiceFailure = [this](std::exception_ptr error) { store_->reportVoiceFailure(error); };
  deviceStore.reportPermission = [this](std::string_view permission, std::string_view status) {
    store_->analytics().permission(std::string(permission), status);
  };
  // The push-to-talk cycle's side of the store.
  deviceStore.settings = [this] { return store_->settings.get(); };
  deviceStore.guardian = [this] { return store_->helpers.guardian; };
  deviceStore.transcriptionHelper = [this] { return store_->helpers.transcription; };
  deviceStore.requireBusinessProfile = [this] { return store_->requireBusinessProfile(); };
  deviceStore.sendChat = [this](std::string text, std::string role) -> Task<bool> {
    co_return co_await store_->sendChat(std::move(text), std::move(role), true);
  };
  deviceStore.preserveVoiceDraft = [this](const std::string& text, const std::string& role) {
    store_->preserveVoiceDraft(text, role);
  };
  deviceStore.setRecording = [this](bool recording) { store_->recording.set(recording); };
  deviceStore.showError = [this](std::exception_ptr error, std::string stage) { store_->showError(error, stage); };
  installPushToTalkKeys();
  NativeDevicesPlatform devicePlatform;
  devicePlatform.audio = microphone_.get();
  devicePlatform.keys = keyWatch_.get();
  devicePlatform.permissions = options_.permissions.get();
  devicePlatform.loginItem = options_.loginItem.get();
  devicePlatform.input = &stageInput_;
  devicePlatform.desktop = options_.desktop.get();
  devicePlatform.power = options_.power.get();
  devicePlatform.lifecycle = options_.lifecycle.get();
  devicePlatform.globalHotkey = options_.globalHotkey;
  // Stateless and safe from any thread: one serves every page read.
  static platform::SystemHostResolver pageResolver;
  devicePlatform.resolver = &pageResolver;
  // "browser" reads open the engine's module on the first of them, behind
  // the same address policy.
  if (!inputs_.browserModule.empty()) {
    browserPages_ = std::make_unique<NativeBrowserModule>(inputs_.browserModule,
                                                          NativeLightPageReader::policy(pageResolver));
    devicePlatform.pages = browserPages_.get();
  }
  installScreenProbes();
  devicePlatform.screen = screenProbes_.get();
  devices_ = std::make_unique<NativeDevices>(executor_, ThreadPoolExecutor::shared(), std::move(deviceStore),
                                             std::move(devicePlatform));
  devices_->onHostCall = [this](std::string name, JSONValue::Object params) -> Task<JSONValue> {
    co_return co_await hostCalls_->call(std::move(name), std::move(params));
  };
  store_->onDeviceCall = [this](std::string name, JSONValue::Object params) -> Task<JSONValue> {
    co_return co_await devices_->invoke(std::move(name), std::move(params));
  };
  // The capture sampler's screenshots, with their text, come from the
  // device host's capture probe.
  store_->onCaptureScreen = [this]() -> Task<std::shared_ptr<NativeCapturedScreen>> {
    if (!screenProbes_) throw CancellationError();
    auto observing = screenProbes_->captureObservation(2);
    co_return std::make_shared<NativeCapturedScreen>(co_await observing);
  };
}

void NativeAppDelegate::installScreenProbes() {
  // Captures of the display under the pointer, on a worker, with this
  // program's windows and those the privacy rules name painted over.
  NativeScreenCapturer::Inputs capture;
  platform::Permissions* permissions = options_.permissions.get();
  capture.permission = [permissions] { return permissions == nullptr || permissions->granted("screen"); };
  capture.privacy = [this] { return capturePrivacy(); };
  captureWorker_ = std::make_unique<ThreadPoolExecutor>(1, "kw-capture");
  capture.worker = captureWorker_.get();
  capture.grab = NativeScreenCapturer::systemGrab(std::make_shared<platform::X11ScreenCapture>(),
                                                  std::make_shared<platform::X11WindowSource>(),
                                                  static_cast<std::int32_t>(::getpid()));
  screenCapturer_ = std::make_unique<NativeScreenCapturer>(executor_, std::move(capture));

  // Their text comes from the OCR helper under the guardian, in the
  // languages of the interface the launch chose.
  const NativeHelperInputs& helpers = inputs_.app.helpers;
  const std::filesystem::path& profileRoot = inputs_.app.connection.profileRoot;
  NativeOCRSession::JobFactory jobs;
  if (helpers.bundledOCR && helpers.guardian) {
    jobs = [command = *helpers.bundledOCR, guardian = *helpers.guardian,
            profileRoot](const std::string& png) -> std::shared_ptr<NativeOCRJob> {
      return std::make_shared<NativeTesseractJob>(png, command, guardian, profileRoot);
    };
  }
  ocrSession_ = std::make_unique<NativeOCRSession>(executor_, std::move(jobs));
  ocrSession_->onDiagnostic = [this](const JSONValue& record) {
    const std::string event = record.text("event", "ocr.diagnostic");
    const JSONValue* engine = record.find("engine");
    const JSONValue* reason = record.find("reason");
    store_->diagnostics->write(event == "ocr.failed" ? "error" : "info", event,
                               {{"route", "activity"},
                                {"kind", engine != nullptr ? *engine : JSONValue()},
                                {"code", reason != nullptr ? *reason : JSONValue()}});
  };

  NativeScreenProbes::Inputs probes;
  probes.capture = [this] { return screenCapturer_->capture(); };
  probes.stopCapture = [this] { screenCapturer_->stop(); };
  probes.ocr = ocrSession_.get();
  // Quiet the user did not ask for discards the sample.
  probes.automaticQuiet = [this] { return !store_->quietSignals.empty(); };
  probes.helpers = [this] {
    return NativeScreenProbes::Helpers{store_->helpers.bundledOCR, store_->helpers.guardian, store_->profileRoot};
  };
  // Raw recognitions ("native.screen.ocr") run the OCR helper once, in the
  // languages the caller names.
  if (helpers.bundledOCR && helpers.guardian) {
    probes.rawJob = nativeTesseractRawJob(*helpers.bundledOCR, *helpers.guardian, profileRoot);
  }
  screenProbes_ = std::make_unique<NativeScreenProbes>(std::move(probes));
}

NativeCapturePrivacy NativeAppDelegate::capturePrivacy() const {
  // The shipped list and the user's own.
  return NativeCapturePrivacy(
      nativeExcludedApplicationIDs(store_->settings->find(settingsKey::captureExcludedApplications)),
      ClientData::capturePrivacy());
}

namespace {

// Hands the keys this program's own windows receive to the key watch's
// local monitors, and lets every event through unchanged.
class LocalKeyFilter final : public QObject {
 public:
  explicit LocalKeyFilter(platform::X11KeyWatch& watch) : watch_(watch) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      watch_.localKeyEvent(static_cast<QKeyEvent*>(event)->nativeScanCode());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  platform::X11KeyWatch& watch_;
};

}  // namespace

void NativeAppDelegate::installPushToTalkKeys() {
  microphone_ = std::make_unique<platform::PulseAudioInput>();
  try {
    keyInput_ = std::make_unique<platform::X11InputState>();
  } catch (...) {
    // Without the X input extension the key works in no window.
    return;
  }
  QtMainExecutor& mainExecutor = executor_;
  keyWatch_ = std::make_unique<platform::X11KeyWatch>(
      *keyInput_, [&mainExecutor](std::function<void()> work) { mainExecutor.post(std::move(work)); });
  localKeys_ = std::make_unique<LocalKeyFilter>(*keyWatch_);
  qApp->installEventFilter(localKeys_.get());
}

void NativeAppDelegate::followSettingsWithHotkey() {
  // Every settings document the stage applies configures the push-to-talk
  // key too, starting with the one there is now.
  auto stageSettings = std::move(store_->onSettingsChanged);
  store_->onSettingsChanged = [this, stageSettings](const JSONValue& settings) {
    if (stageSettings) stageSettings(settings);
    if (devices_) devices_->configureHotkey(settings);
  };
  if (devices_) devices_->configureHotkey(store_->settings.get());
}

void NativeAppDelegate::relaunch() {
  if (!options_.executable) throw NativeError(L("无法确定应用启动路径。"));
  // The new process must not meet this one holding the profile: it waits
  // (at most ten seconds) for this process to end, then starts afresh.
  QStringList arguments{"-c",
                        "i=0; while kill -0 \"$0\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; "
                        "exec \"$@\"",
                        QString::number(::getpid()), QString::fromStdString(options_.executable->string())};
  for (std::size_t index = 1; index < options_.arguments.size(); ++index) {
    arguments << QString::fromStdString(options_.arguments[index]);
  }
  if (!QProcess::startDetached("/bin/sh", arguments)) {
    throw NativeError(L("无法确定应用启动路径。"));
  }
  terminateSoon();
}

std::vector<NativeRect> NativeAppDelegate::screens() const {
  std::vector<NativeRect> result;
  for (const QScreen* screen : QGuiApplication::screens()) result.push_back(fromQt(screen->availableGeometry()));
  return result;
}

void NativeAppDelegate::buildWindows() {
  const NativeRect visible = mainVisibleFrame();
  pet_ = std::make_unique<PetWindow>();
  pet_->setWindowTitle("Kelwick");
  pet_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  pet_->setGeometry(toQt({visible.x + visible.width - kPanelWidth - 35, visible.y + 20, kPanelWidth, kPanelHeight}));

  renderer_ = inputs_.renderer({0, 0, kPanelWidth, kPanelHeight}, inputs_.app.helpers.resources);
  if (!renderer_) throw NativeError("renderer_unavailable");
  store_->petBodyContext = [this]() -> std::optional<std::pair<std::string, std::string>> {
    return renderer_ ? renderer_->bodyEventContext() : std::nullopt;
  };
  renderer_->setModelScale(0.5);

  workspace_ = std::make_unique<NativeWorkbenchWindow>();
  workspace_->navigation = &store_->navigation;
  workspace_->setWindowTitle(QString::fromStdString(L("Kelwick")));
  workspace_->setMinimumSize(390, 600);
  setWorkbenchTitleBarSettingReader(platform::readDoubleClickTitleBarAction);
  // Qt Quick draws the workbench on the CPU: its flat, light pages need no
  // GPU, and an OpenGL context in software (llvmpipe) would keep a thread
  // per core alive for the program's whole life.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  auto* workbenchView = new WorkbenchView(*store_, NativeLanguage::shared(), executor_, workspace_.get());
  workbenchView->workbench().root().onShowPermissionGuide = [this] {
    if (menu_) menu_->showPermissionGuide("screen", true);
  };
  workspace_->setContent(workbenchView);
  const NativeRect initial = NativeWorkbenchFrame::initial(visible);
  // The frame as a whole: its top left corner, title bar included, lands
  // where the rectangle begins.
  const QRect frame =
      toQt(NativeWorkbenchFrame::workbench.restore(NativeWorkbenchFrame::workbench.read(store_->profileRoot), initial,
                                                    visible, screens()));
  workspace_->resize(frame.size());
  workspace_->move(frame.topLeft());
  workspace_->onMoveOrResize = [this] {
    if (workspace_->isVisible()) persistWorkbenchFrame();
  };
  workspace_->onClose = [this] { workbenchClosed(); };

  settingsWindow_ = std::make_unique<NativeTitledWindow>();
  settingsWindow_->setWindowTitle(QString::fromStdString(L("设置")));
  settingsWindow_->setMinimumSize(680, 480);
  settingsWindow_->setGeometry(toQt({visible.midX() - 390, visible.midY() - 300, 780, 600}));
  settingsWindow_->setContent([this]() -> QWidget* {
    auto* view = new SettingsView(*store_, executor_, NativeUserDefaults::standard(), settingsWindow_.get());
    // The speech pane's "Allow…" and the general pane's "Open Settings"
    // front the one permission guide window,
    // titled for the permission.
    view->settings().onOpenPermissionGuide = [this](const QString& kind) {
      if (menu_) menu_->showPermissionGuide(kind.toStdString(), false);
    };
    // The general pane's "Open data folder": the profile folder, connected
    // to a backend or not.
    view->settings().onOpenDataFolder = [this] { openFolder(store_->profileRoot); };
    // The account section's sign-in card, in builds with the maker's account.
    if (store_->official) view->offerOfficialSignIn(*store_, executor_);
    // The developer tools' sheets: "diagnostics", "lab" and "logs".
    if (!developerTools_) {
      developerTools_ = std::make_unique<NativeStoreDeveloperTools>(*store_, revealInFileManager, openFolder);
    }
    installDeveloperTools(*view, *developerTools_, executor_);
    // The sharing and capabilities sheets: the first run's card and page.
    if (!settingsSheets_) settingsSheets_ = std::make_unique<NativeStoreSheets>(*store_);
    installGuideSheets(*view, *settingsSheets_, *settingsSheets_, executor_);
    // The records pane's running applications: a window list of its own,
    // kept until the view has gone.
    auto windows = std::make_shared<platform::X11WindowSource>();
    view->settings().windowSource = windows.get();
    QObject::connect(view, &QObject::destroyed, [windows] {});
    return view;
  });
  settingsWindow_->onClose = [this] {
    if (menu_) {
      menu_->settingsDidHide();
    } else {
      store_->setChatSurface("settings", false);
    }
  };
  store_->onOpenReview = [this] {
    if (menu_) menu_->showReview();
  };
  // Inside the workbench, the settings or the review the user looks at fresh
  // data: the store polls and refreshes faster while one of them is shown.
  store_->hasPollingWindow = [this] {
    const auto shown = [](const QWidget* window) { return window && window->isVisible() && !window->isMinimized(); };
    return shown(workspace_.get()) || shown(settingsWindow_.get()) || (menu_ && shown(menu_->reviewWindow()));
  };

  bubble_ = makePanel();
  bubble_->resize(300, 150);
  replySuggestionsPanel_ = makePanel();
  for (QWidget* panel : {static_cast<QWidget*>(pet_.get()), bubble_.get(), replySuggestionsPanel_.get()}) {
    addNetWmStates(panel, panelNetWmStates());
  }
  NativeAppStage::Hooks stageHooks;
  stageHooks.showWorkspace = [this] { showWorkspace(false); };
  stageHooks.showPrivacySettings = [this] {
    settingsWindow_->show();
    settingsWindow_->raise();
    store_->setChatSurface("settings", true);
  };
  stageHooks.showReview = [this] {
    if (menu_) menu_->showReview();
  };
  stageHooks.updateQuickPanel = [this] { updateQuickPanel(); };
  stage_ = std::make_unique<NativeAppStage>(*store_, executor_, *renderer_,
                                            NativeAppStage::Panels{*pet_, *bubble_, *replySuggestionsPanel_},
                                            bodyRules_, std::move(stageHooks));
  stage_->container().onMicrophone = microphoneButtonHandler();
  NativeAmbientPlayback::Stage ambientStage = stage_->ambientStage([this] { return stopping(); });
  // The bubble's agent button, pressed on the main thread, brings the
  // waiting agent's terminal or editor forward.
  if (const auto activation = options_.appActivation) {
    ambientStage.openAgentHost = [activation](const std::string& hostApplication) {
      NativeAgentAppActivation::open(*activation, hostApplication);
    };
  }
  startAmbientPlayback(stage_->speech(), stage_->bubbleModel(), std::move(ambientStage));
  store_->onReadChatText = [this](const std::string& text) {
    if (stage_) stage_->readChatText(text);
  };
  restorePetFrame();

  renderer_->setVisible(false);
  store_->recordPetInput("visible", "off", "presence");
}

void NativeAppDelegate::buildMenu() {
  NativeAppMenu::Delegate hooks;
  hooks.stopping = [this] { return stopping(); };
  hooks.requestedPetVisible = [this] { return requestedPetVisible_; };
  hooks.presentPet = [this](bool visible) { presentPet(visible); };
  hooks.showWorkspace = [this] { showWorkspace(false); };
  hooks.quit = [this] { requestTermination(); };
  hooks.speaking = [this] { return stage_ && stage_->speech().speaking(); };
  hooks.stopSpeech = [this] {
    if (stage_) stage_->speech().stop();
  };
  menu_ = std::make_unique<NativeAppMenu>(executor_, *store_, *settingsWindow_, std::move(hooks));
  menu_->installShortcuts(*workspace_);
}

void NativeAppDelegate::updateQuickPanel() {
  if (menu_) menu_->updateQuickPanel();
}

void NativeAppDelegate::toggleQuickPanel() {
  if (menu_) menu_->toggleQuickPanel();
}

std::function<void(bool)> NativeAppDelegate::microphoneButtonHandler() {
  // Recording is the device host's: until this build has one, the store's
  // device path refuses its commands, and the handler shows that.
  auto invoke = [this](std::string name, JSONValue::Object params) -> Task<JSONValue> {
    if (!store_ || !store_->onDeviceCall) throw NativeError("local_device_unavailable");
    auto call = store_->onDeviceCall(std::move(name), std::move(params));
    co_return co_await call;
  };
  auto showError = [this](std::exception_ptr error, const std::string& stage) {
    if (store_) store_->showError(error, stage);
  };
  auto handler = std::make_shared<NativeHoldToTalk>(executor_, std::move(invoke), std::move(showError));
  return [handler](bool pressed) { (*handler)(pressed); };
}

void NativeAppDelegate::startAmbientPlayback(NativeSpeech& speech, NativeBubbleModel& bubble,
                                             NativeAmbientPlayback::Stage stage) {
  ambientPlayback_ = std::make_unique<NativeAmbientPlayback>(executor_, speech, bubble, ambientPlaybackStore(*store_),
                                                             std::move(stage));
  if (stage_) stage_->connectAmbientPlayback(*ambientPlayback_);
  store_->onAmbientPlayback = [this](BackendDelivery delivery, std::function<bool()> started) -> Task<std::string> {
    // Once the stage is gone nothing can play: the player hears the line
    // was interrupted.
    if (!stage_ || !ambientPlayback_) co_return "cancelled";
    auto playing = ambientPlayback_->playDelivery(std::move(delivery), std::move(started));
    co_return co_await playing;
  };
}

void NativeAppDelegate::persistWorkbenchFrame() {
  if (!workspace_ || workspace_->isMinimized() || workspace_->isFullScreen()) return;
  // Where the frame begins and how large the content is: what the next
  // launch applies.
  NativeWorkbenchFrame::workbench.persist(store_->profileRoot,
                                          fromQt(QRect(workspace_->frameGeometry().topLeft(), workspace_->size())));
}

void NativeAppDelegate::workbenchClosed() {
  persistWorkbenchFrame();
  store_->setChatSurface("workspace", false);
}

void NativeAppDelegate::restorePetFrame() {
  if (stage_) stage_->pet().restorePetFrame();
}

bool NativeAppDelegate::requestedPetVisible() const {
  return stage_ ? stage_->pet().requestedPetVisible : requestedPetVisible_;
}

void NativeAppDelegate::applyBrannockPresence() {
  if (!stage_) return;
  NativePetStage& pet = stage_->pet();
  pet.stopping = pet.stopping || stopping();
  pet.quietStartup = quietStartup_;
  pet.requestedPetVisible = NativeWindowPolicy::renders(requestedPetVisible_, stopping());
  pet.applyBrannockPresence();
}

void NativeAppDelegate::setPetVisible(bool visible, bool save) {
  requestedPetVisible_ = visible;
  if (stage_) {
    stage_->pet().stopping = stage_->pet().stopping || stopping();
    stage_->pet().setPetVisible(visible, save);
    return;
  }
  store_->setChatSurface("pet", visible);
  applyBrannockPresence();
  if (!save) return;
  // Never throws: the store shows its own failures.
  JSONValue::Object patch{{settingsKey::brannockVisible, JSONValue(visible)}};
  spawn(executor_, store_->patchSettings(std::move(patch)));
}

void NativeAppDelegate::presentPet(bool visible) {
  requestedPetVisible_ = visible;
  store_->setChatSurface("pet", visible);
  applyBrannockPresence();
}

void NativeAppDelegate::showWorkspace(bool startupProgress) {
  if (!store_ || !workspace_) return;
  if (store_->starting.get() && !startupProgress) requestedWorkspaceDuringStartup_ = true;
  workspace_->show();
  workspace_->raise();
  workspace_->activateWindow();
  store_->setChatSurface("workspace", workspace_->isVisible());
}

void NativeAppDelegate::presentPetBeforeConnect() {
  if (stopping() || !store_ || !store_->isConnected.get() || presentedPetBeforeConnect_) return;
  const JSONValue settings = store_->settings.get();
  const auto decided = NativeStartupPresentation::decide(
      launchRequests_.pendingShow || requestedWorkspaceDuringStartup_, options_.arguments, settings);
  if (!decided.petVisible) return;
  presentedPetBeforeConnect_ = true;
  restorePetFrame();
  renderer_->setModelScale(NativeStartupPresentation::modelScale(settings));
  presentPet(true);
}

Task<void> NativeAppDelegate::startup() {
  previewPhase("engine-start");
  if (stopping()) co_return;
  if (backendFlow_) {
    auto connecting = failureOf([this] { return backendFlow_->connect(*store_); });
    const std::exception_ptr failure = co_await connecting;
    if (failure) {
      backendFlow_->connectionFailed(failure);
      co_return;
    }
  } else {
    store_->onPresentationReady = [this] { presentPetBeforeConnect(); };
    co_await store_->connectSavedBackend(true);
    store_->onPresentationReady = nullptr;
  }
  if (stopping()) co_return;
  if (store_->isConnected.get()) {
    // Runs on its own after this task; the quit cancels it.
    std::optional<std::string> connected;
    if (store_->backendSession) connected = store_->backendSession->binding().endpoint;
    officialAccountRestore_ =
        spawn(executor_, restoreOfficialAccount(store_->official, options_.bundle.distribution(), connected,
                                                inputs_.app.connection.officialEndpoint));
    const JSONValue settings = store_->settings.get();
    restorePetFrame();
    renderer_->setModelScale(NativeStartupPresentation::modelScale(settings));
    const bool pendingShow = launchRequests_.pendingShow;
    launchRequests_.pendingShow = false;
    const auto decided = NativeStartupPresentation::decide(pendingShow || requestedWorkspaceDuringStartup_,
                                                           options_.arguments, settings);
    quietStartup_ = decided.mode == "quiet";
    if (decided.mode != "workspace" && presentedStartupProgress_ && workspace_) {
      workspace_->hide();
      store_->setChatSurface("workspace", false);
    }
    presentPet(decided.petVisible);
    if (decided.mode == "workspace") showWorkspace(false);
  } else {
    if (presentedPetBeforeConnect_) presentPet(false);
    showWorkspace(false);
  }
  presentedPetBeforeConnect_ = false;
  if (backendFlow_) {
    showWorkspace(false);
    presentPet(true);
    auto running = backendFlow_->run(*store_, stage_->speech(), *workspace_, *renderer_);
    co_await running;
    co_return;
  }
  if (performanceReport_) {
    const auto& error = store_->error().get();
    writeReport(*performanceReport_, {{"phase", JSONValue("engine-start-returned")},
                                      {"connected", JSONValue(store_->isConnected.get())},
                                      {"startupError", JSONValue(error.value_or(""))}});
  }
  previewPhase(store_->isConnected.get() ? "engine-ready" : "engine-failed");
  auto selfChecks = runStartupSelfChecks();
  co_await selfChecks;
}

Task<void> NativeAppDelegate::runStartupSelfChecks() {
  const auto& arguments = options_.arguments;
  const auto& checks = options_.selfChecks;
  const auto request = argument("--directory-smoke", arguments);
  const auto evidence = argument("--directory-smoke-evidence", arguments);
  if (request && evidence) {
    std::function<Task<void>()> check;
    if (checks.directorySmoke) {
      check = [this, &checks, &request, &evidence] { return checks.directorySmoke(*this, *request, *evidence); };
    }
    auto running = failureOf(std::move(check));
    const std::exception_ptr failure = co_await running;
    if (failure) {
      writeReport(std::filesystem::path(*evidence) / "directory-smoke.json",
                  {{"ok", JSONValue(false)}, {"errorCode", JSONValue(nativeMessage(failure, "directory-smoke-failed"))}});
    }
    terminateSoon();
    co_return;
  }
  if (performanceReport_) {
    std::function<Task<void>()> check;
    if (checks.normalPerformance && performanceObservation_) {
      check = [this, &checks] { return checks.normalPerformance(*this, *performanceObservation_, *performanceReport_); };
    }
    auto running = failureOf(std::move(check));
    const std::exception_ptr failure = co_await running;
    if (failure) {
      writeReport(*performanceReport_,
                  {{"phase", JSONValue("error")},
                   {"errorCode", JSONValue(nativeMessage(failure, "performance-observation-failed"))}});
    }
    terminateSoon();
    co_return;
  }
  if (const auto folder = argument("--smoke", arguments)) {
    std::function<Task<void>()> check;
    if (checks.runSmoke) check = [this, &checks, &folder] { return checks.runSmoke(*this, *folder); };
    auto running = failureOf(std::move(check));
    // The program runs on as a launch without the check would; the log
    // tells why nothing was written.
    const std::exception_ptr failure = co_await running;
    if (failure) {
      store_->diagnostics->write("error", "startup.smoke.failed", {{"code", nativeMessage(failure, "smoke_failed")}});
    }
  }
}

void NativeAppDelegate::terminateSoon() {
  // A delegate torn down before the turn (a test's, or one whose launch
  // ended otherwise) has nothing left to quit.
  executor_.post([this, alive = liveness_.token()] {
    if (alive) requestTermination();
  });
}

void NativeAppDelegate::handleRequest(NativeSingleInstance::Request request) {
  if (stopping()) return;
  const auto action = launchRequests_.receive(request, workspace_ != nullptr);
  if (!action) return;
  if (*action == NativeSingleInstance::Request::quit) {
    requestTermination();
    return;
  }
  if (*action == NativeSingleInstance::Request::show) {
    quietStartup_ = false;
    showWorkspace(false);
  }
}

void NativeAppDelegate::requestTermination() {
  if (quit_->request() == NativeQuitController::Reply::terminateNow) {
    applicationWillTerminate();
    QCoreApplication::exit(0);
  }
}

void NativeAppDelegate::watchSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof(bytes)) > 0) {
    }
    requestTermination();
  });
}

void NativeAppDelegate::stopActivity() {
  if (startupTask_) startupTask_->cancel();
  if (officialAccountRestore_) officialAccountRestore_->cancel();
  if (hostCalls_) hostCalls_->cancelPreview();
  if (stage_) stage_->stop();
  setRendererVisible(false);
}

void NativeAppDelegate::restoreAfterRefusal() {
  setRendererVisible(pet_ && pet_->isVisible());
  updateQuickPanel();
  // The program keeps running: the character acts again, with the timers
  // the quit stopped running as the launch started them.
  if (stage_) stage_->pet().resume();
}

void NativeAppDelegate::setRendererVisible(bool visible) {
  if (!renderer_) return;
  renderer_->setVisible(visible);
  if (store_) store_->recordPetInput("visible", visible ? "on" : "off", "presence");
}

void NativeAppDelegate::applicationWillTerminate() {
  if (tornDown_) return;
  tornDown_ = true;
  previewPhase("application-terminated");
  signalNotifier_.reset();
  // Sampling goes on through a quit the store may still refuse, and ends
  // here, before the store does.
  quietMonitor_.reset();
  stopLifecycle();
  stopActivity();
  if (store_) store_->stop();
  if (singleInstance_) singleInstance_->stop();
  NativeRuntimeLog::flush();
}

}  // namespace kw
