#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/async/Task.h"

namespace kw {

class NativePetRendering;
class NativeSpeech;
class NativeTitledWindow;
class NativeWorkbenchWindow;
class PetWindow;
class NativeAppTray;
class NativeAppDelegate;
class NativeStore;

// One backend-flow self-check run: made at launch from the command line,
// it binds the store itself and then drives the running program.
class NativeBackendAppFlow {
 public:
  virtual ~NativeBackendAppFlow() = default;
  // --backend-flow-cleanup: the launch runs only `cleanup()`.
  virtual bool cleanupRequested() const = 0;
  // Clears what the run left behind, reports and quits.
  virtual Task<void> cleanup() = 0;
  // Binds the store for the run instead of the saved binding.
  virtual Task<void> connect(NativeStore& store) = 0;
  virtual void connectionFailed(std::exception_ptr error) = 0;
  // The run over the live store, speech output, workbench and renderer;
  // it reports and quits.
  virtual Task<void> run(NativeStore& store, NativeSpeech& speech, NativeWorkbenchWindow& window,
                         NativePetRendering& renderer) = 0;
};

// What the performance self-check observes while the program runs.
class NativePerformanceObservation {
 public:
  virtual ~NativePerformanceObservation() = default;
  virtual void start() = 0;
};

// Where the launch and the start-up task hand over to the self-check
// modes. Each hook runs only when its switch asks for its mode; an absent
// hook is a mode this program does not have, which fails with the native
// error "self_check_unavailable" down the mode's own failure path.
struct NativeSelfChecks {
  // The performance run's view of the running program.
  struct PerformanceRun {
    NativeStore& store;
    NativeWorkbenchWindow& workspace;
    NativeTitledWindow& settingsWindow;
    PetWindow& pet;
    NativePetRendering& renderer;
    NativeAppTray* tray;
    NativePerformanceObservation* observation;
    std::filesystem::path reportURL;
    std::function<void(bool visible)> setPetVisible;
  };

  // The backend-flow run for the command line: none without a value for
  // --backend-flow-smoke; throws for bad input. `terminate` quits the
  // program once the run has reported.
  std::function<std::unique_ptr<NativeBackendAppFlow>(
      const std::vector<std::string>& arguments, const std::filesystem::path& profile,
      const std::string& keychainService, std::function<void()> terminate)>
      backendFlow;
  // The backend-flow report of a launch that failed; never throws.
  std::function<void(const std::vector<std::string>& arguments, const std::exception_ptr& error)>
      backendFlowStartupFailed;
  // The granted-folder check with its request file and evidence folder;
  // throws on failure.
  std::function<void(NativeStore& store, const std::filesystem::path& request, const std::filesystem::path& evidence)>
      directorySmoke;
  // The observation the performance run reads, made over the store at
  // launch; none: nothing to observe.
  std::function<std::unique_ptr<NativePerformanceObservation>(NativeStore& store)> performanceObservation;
  std::function<Task<void>(PerformanceRun run)> normalPerformance;
  // The smoke run over the launched program, writing into a folder (as
  // the command line gave it); it reports and, when asked, quits.
  std::function<Task<void>(NativeAppDelegate& delegate, std::filesystem::path folder)> runSmoke;
  // The store edition's start-up self-check, installed at process entry
  // when --mas-startup-smoke is present; throws.
  std::function<void(const std::vector<std::string>& arguments, const std::filesystem::path& profile)>
      installMasStartup;

  // This program's own: no self-check modes. The switches are still
  // checked (a backend-flow command line with bad input fails as such),
  // and a launch that fails under --backend-flow-smoke writes its report.
  static NativeSelfChecks none();
  // The program's self-check modes: none() with the smoke run.
  static NativeSelfChecks program();
};

}  // namespace kw
