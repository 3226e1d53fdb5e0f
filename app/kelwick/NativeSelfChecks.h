#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/async/Task.h"

namespace kw {

class NativePetRendering;
class NativeSpeech;
class NativeWorkbenchWindow;
class NativeAppDelegate;
class NativeStore;
class NativePerformanceObservation;
class Executor;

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

// Where the launch and the start-up task hand over to the self-check
// modes. Each hook runs only when its switch asks for its mode; an absent
// hook is a mode this program does not have, which fails with the native
// error "self_check_unavailable" down the mode's own failure path.
struct NativeSelfChecks {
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
  // The granted-folder check over the launched program, with its request
  // file and evidence folder; throws on failure.
  std::function<Task<void>(NativeAppDelegate& delegate, std::filesystem::path request, std::filesystem::path evidence)>
      directorySmoke;
  // The observation the performance run reads, made at launch on the main
  // executor and not yet started; none: nothing to observe.
  std::function<std::shared_ptr<NativePerformanceObservation>(Executor& main)> performanceObservation;
  // The performance run over the launched program and the observation,
  // writing the report; throws its failures.
  std::function<Task<void>(NativeAppDelegate& delegate, NativePerformanceObservation& observation,
                           std::filesystem::path report)>
      normalPerformance;
  // The smoke run over the launched program, writing into a folder (as
  // the command line gave it); it reports and, when asked, quits.
  std::function<Task<void>(NativeAppDelegate& delegate, std::filesystem::path folder)> runSmoke;
  // The store edition's start-up self-check, installed at process entry
  // (before the composition) when --mas-startup-smoke is present, for the
  // build's application id and the edition's official profile area;
  // throws.
  std::function<void(const std::vector<std::string>& arguments, const std::filesystem::path& profile,
                     const std::optional<std::string>& bundleIdentifier, const std::filesystem::path& officialArea)>
      installMasStartup;
  // Called once the program has finished launching; starts what the
  // installed check left waiting for that moment.
  std::function<void(NativeAppDelegate& delegate)> launched;

  // This program's own: no self-check modes. The switches are still
  // checked (a backend-flow command line with bad input fails as such),
  // and a launch that fails under --backend-flow-smoke writes its report.
  static NativeSelfChecks none();
  // The program's self-check modes: none() with the smoke run and the
  // performance run.
  static NativeSelfChecks program();
};

}  // namespace kw
