#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kelwick/NativeSelfChecks.h"
#include "app/shell/NativeHostCalls.h"
#include "app/shell/NativeOfficialComposition.h"
#include "app/shell/NativeQuitController.h"
#include "app/stage/NativeAmbientPlayback.h"
#include "app/surface/NativePetPolicyRules.h"
#include "features/device/NativeDeviceLifecycle.h"
#include "features/devicehost/NativeDevices.h"
#include "features/devicehost/NativeBrowserModule.h"
#include "features/devicehost/NativeScreenProbes.h"
#include "features/sensing/NativeCapturePrivacy.h"
#include "platform/AppActivation.h"
#include "platform/ItemStore.h"
#include "platform/Lifecycle.h"
#include "services/NativeSingleInstance.h"
#include "services/NativeStartupRequests.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

class QSocketNotifier;

namespace kw {

class NativeQuietMonitor;
class PetWindow;
class NativeWorkbenchWindow;
class NativeTitledWindow;
class NativeAppMenu;
class NativeAppQuiet;
class NativeAppStage;
class NativeStore;
class NativeStoreDeveloperTools;
class NativeStoreSheets;
class NativeRuntimeLog;
class NativeScreenCapturer;
class ThreadPoolExecutor;
class QtMainExecutor;
namespace platform {
class X11InputState;
class X11KeyWatch;
}  // namespace platform

// The application controller: it builds every long-lived object of the
// running program in one fixed order at launch, owns the windows, the
// character renderer and the store, decides the first presentation, answers
// the shell's host commands and runs the one quit sequence. Main thread
// only. Made before the event loop starts; builds nothing until launched.
class NativeAppDelegate {
 public:
  struct Options {
    std::vector<std::string> arguments;
    NativeBundle bundle;
    std::string arch;
    // A failed start's alert; a modal message box when absent.
    std::function<void(const std::string& message, const std::string& informative)> showAlert;
    // The program's own executable, for a relaunch.
    std::optional<std::filesystem::path> executable;
    // The autostart entry behind the settings' login-item switch; without
    // one its methods are unavailable.
    std::shared_ptr<platform::LoginItem> loginItem;
    // The edition has the global hotkey, which the accessibility permission
    // is asked for.
    bool globalHotkey = false;
    // The system's secret store, which holds the saved backend binding's
    // credential; without one no saved binding connects.
    std::shared_ptr<platform::ItemStore> keychain;
    // Where the user saves a file the program proposes; a save dialog when
    // absent.
    std::function<Task<std::optional<std::filesystem::path>>(std::string proposedName)> chooseSaveFile;
    // Where the machine's lock and sleep come from; none: not followed.
    std::shared_ptr<platform::Lifecycle> lifecycle;
    // The device host's view of the machine: the guarded permissions, the
    // desktop's link opener and file manager, the power supplies. Absent:
    // the permissions read "unknown", links open nowhere, no battery.
    std::shared_ptr<platform::Permissions> permissions;
    std::shared_ptr<platform::Desktop> desktop;
    std::shared_ptr<platform::Power> power;
    // The desktop's applications by desktop-file id: the frontmost one, which
    // a coding agent's wait is compared with, and bringing an agent's host
    // forward. Absent: no application is ever frontmost and none comes
    // forward.
    std::shared_ptr<platform::AppActivation> appActivation;
    // The self-check modes the launch hands over to.
    NativeSelfChecks selfChecks = NativeSelfChecks::none();
  };

  NativeAppDelegate(NativeShellInputs inputs, Options options, QtMainExecutor& executor);
  ~NativeAppDelegate();
  NativeAppDelegate(const NativeAppDelegate&) = delete;
  NativeAppDelegate& operator=(const NativeAppDelegate&) = delete;

  // The launch sequence; starts the start-up task and returns. A launch
  // that ends (handed over, quit, failed) leaves the event loop with its
  // status.
  void applicationDidFinishLaunching();

  // Every quit request arrives here (menu, host call, forwarded quit,
  // SIGTERM and SIGINT through `watchSignals`).
  void requestTermination();
  // Turns SIGTERM and SIGINT into quit requests through a self-pipe.
  void watchSignals();

  void showWorkspace(bool startupProgress);
  void setPetVisible(bool visible, bool save);
  void applyBrannockPresence();
  void restorePetFrame();

  // The menu's shortcuts, the tray item and the quick panel; once, after
  // the windows.
  void buildMenu();
  void updateQuickPanel();
  // What the tray item's buttons do.
  void toggleQuickPanel();
  // The character container's microphone button: held, it records speech.
  std::function<void(bool pressed)> microphoneButtonHandler();
  // The microphone and the push-to-talk key's watch, before the device
  // host; the key then follows the settings the stage applies.
  void installPushToTalkKeys();
  // The capture kit, the OCR session and the screen probes over them.
  void installScreenProbes();
  // The privacy rules of screenshots and the window in front now.
  NativeCapturePrivacy capturePrivacy() const;
  void followSettingsWithHotkey();
  // Plays the store's ambient deliveries on the character through the
  // speech output and the bubble, with the stage's part given by `stage`.
  void startAmbientPlayback(NativeSpeech& speech, NativeBubbleModel& bubble, NativeAmbientPlayback::Stage stage);
  NativeAmbientPlayback* ambientPlayback() const { return ambientPlayback_.get(); }

  // State read by tests and the start-up task.
  NativeStore* store() const { return store_.get(); }
  NativePetRendering* renderer() const { return renderer_.get(); }
  PetWindow* pet() const { return pet_.get(); }
  NativeWorkbenchWindow* workspace() const { return workspace_.get(); }
  NativeAppMenu* menu() const { return menu_.get(); }
  NativeQuitController& quitController() { return *quit_; }
  bool stopping() const { return quit_->stopping() || tornDown_; }
  bool quietStartup() const { return quietStartup_; }
  bool requestedPetVisible() const;
  NativeAppStage* stage() const { return stage_.get(); }
  const std::optional<NativePetPolicyRules>& bodyRules() const { return bodyRules_; }
  const std::vector<JSONValue::Object>& previewPhases() const { return previewPhases_; }
  const std::vector<std::string>& arguments() const { return options_.arguments; }
  QtMainExecutor& mainExecutor() const { return executor_; }
  // Completes when the start-up task has ended.
  const std::optional<TaskHandle<void>>& startupTask() const { return startupTask_; }
  NativeDeviceLifecycleGate* deviceLifecycle() const { return deviceLifecycle_.get(); }
  // Sampling from the launch until the final teardown; none before or after.
  NativeQuietMonitor* quietMonitor() const;

 private:
  // The self-check runs drive the delegate's own windows and objects.
  friend class NativeAppSelfCheckHost;
  friend class NativeAppPerformanceHost;

  void previewPhase(const std::string& phase);
  void launchFailed(const std::exception_ptr& error);
  void buildWindows();
  void installHostCalls();
  void installLifecycle();
  void startQuietMonitor();
  void stopLifecycle();
  Task<void> startup();
  // The start-up task's last steps: the self-checks that run once the
  // store has tried its connection, the first one asked for taking over.
  Task<void> runStartupSelfChecks();
  // The quit, once the running task has returned to the event loop.
  void terminateSoon();
  void presentPetBeforeConnect();
  void presentPet(bool visible);
  void handleRequest(NativeSingleInstance::Request request);
  void stopActivity();
  void restoreAfterRefusal();
  // The renderer drawing or not, and the store's presence input with it.
  void setRendererVisible(bool visible);
  void applicationWillTerminate();
  void persistWorkbenchFrame();
  void workbenchClosed();
  void relaunch();
  std::vector<NativeRect> screens() const;

  NativeShellInputs inputs_;
  Options options_;
  QtMainExecutor& executor_;
  const double previewStarted_;

  // Windows before the renderer: the renderer's view lives in the
  // character panel, so the renderer handle goes first.
  std::unique_ptr<PetWindow> pet_;
  std::unique_ptr<NativeWorkbenchWindow> workspace_;
  std::unique_ptr<NativeTitledWindow> settingsWindow_;
  std::unique_ptr<QWidget> bubble_;
  std::unique_ptr<QWidget> replySuggestionsPanel_;
  std::shared_ptr<NativePetRendering> renderer_;

  std::unique_ptr<NativeStore> store_;
  // The developer tools' view of the store, for the settings window's
  // sheets; made with the window's content.
  std::unique_ptr<NativeStoreDeveloperTools> developerTools_;
  // The store as the sharing and capabilities sheets see it; made with
  // the window's content.
  std::unique_ptr<NativeStoreSheets> settingsSheets_;
  // The self-check runs over the store: go before it.
  std::unique_ptr<NativeBackendAppFlow> backendFlow_;
  std::shared_ptr<NativePerformanceObservation> performanceObservation_;
  // The performance run's report, once its fixture is accepted.
  std::optional<std::filesystem::path> performanceReport_;
  // The character stage over the panels, the renderer and the store: goes
  // before all of them.
  std::unique_ptr<NativeAppStage> stage_;
  // Reports to the store: goes before it.
  std::unique_ptr<NativeAppQuiet> quietMonitor_;
  std::unique_ptr<NativeSingleInstance> singleInstance_;
  std::unique_ptr<NativeHostCalls> hostCalls_;
  // The stage's input state, which the stage makes after the device host.
  struct StageInput final : platform::InputState {
    explicit StageInput(const NativeAppDelegate& owner) : delegate(&owner) {}
    const NativeAppDelegate* delegate;
    double lastKeyDownUptime() const override;
    double lastInputUptime() const override;
  };
  StageInput stageInput_{*this};
  // The push-to-talk key's watch (with the application's filter of the
  // keys its own windows get) and the microphone: made before the device
  // host, which uses them, and gone after it.
  std::unique_ptr<platform::X11InputState> keyInput_;
  std::unique_ptr<platform::X11KeyWatch> keyWatch_;
  std::unique_ptr<QObject> localKeys_;
  std::unique_ptr<platform::AudioInput> microphone_;
  // The screenshots and their text behind the screen probes, which go
  // first. The grabs run on a thread of their own, after the capturer goes:
  // the pixels each frame keeps are then taken from one allocator arena
  // and reused, not cached anew by whichever pool thread took the grab.
  std::unique_ptr<ThreadPoolExecutor> captureWorker_;
  std::unique_ptr<NativeScreenCapturer> screenCapturer_;
  std::unique_ptr<NativeOCRSession> ocrSession_;
  // Before the device host, which uses it until it goes.
  std::unique_ptr<NativeScreenProbes> screenProbes_;
  std::unique_ptr<NativeBrowserModule> browserPages_;
  std::unique_ptr<NativeDevices> devices_;
  std::shared_ptr<NativeDeviceLifecycleGate> deviceLifecycle_;
  std::unique_ptr<NativeQuitController> quit_;
  // After the store and the windows, which they refer to.
  std::unique_ptr<NativeAppMenu> menu_;
  std::unique_ptr<NativeAmbientPlayback> ambientPlayback_;
  std::optional<NativePetPolicyRules> bodyRules_;
  NativeStartupRequests launchRequests_;
  std::optional<TaskHandle<void>> startupTask_;
  std::optional<TaskHandle<void>> cleanupTask_;
  std::optional<TaskHandle<void>> officialAccountRestore_;
  std::vector<JSONValue::Object> previewPhases_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;

  bool quietStartup_ = false;
  bool requestedPetVisible_ = false;
  bool presentedStartupProgress_ = false;
  bool requestedWorkspaceDuringStartup_ = false;
  bool presentedPetBeforeConnect_ = false;
  bool tornDown_ = false;
  bool launched_ = false;
  // Last, so that it ends first: work posted for later checks it.
  Liveness liveness_;
};

}  // namespace kw
