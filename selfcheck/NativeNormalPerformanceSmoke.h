#pragma once

#include <filesystem>

#include "support/async/Task.h"
#include "support/files/FileCalls.h"

namespace kw {

class NativePerformanceHost;
class NativePerformanceObservation;

// The normal-application performance run (--normal-performance-smoke):
// once the program is up (connected, the character drawing, the workbench
// and the tray item shown) it clicks the workbench's tabs and settings gear
// as a user would and times each navigation until the target page really
// shows, once cold and then 30 times retained, hides and shows the
// character once, and writes what it measured, with the observation's
// process figures, into the report, rewritten whole at every phase.
class NativeNormalPerformanceSmoke {
 public:
  // Throws the run's own failures as NativeError ("performance-...") and
  // a failed write of the "ready" or "complete" phase as it came.
  // `equivalentSizes`: the fixed window sizes and frame rate that make
  // runs on different machines comparable.
  static Task<void> run(NativePerformanceHost& host, NativePerformanceObservation& observation,
                        std::filesystem::path report, bool equivalentSizes,
                        FileCalls& files = FileCalls::system());

  // Every wait gives up after this many seconds; the retained navigation
  // after `workloadLimit`.
  static constexpr double waitLimit = 20;
  static constexpr double workloadLimit = 120;
  static constexpr int retainedPasses = 30;
  // The chat history the fixture profile holds.
  static constexpr int fixtureMessages = 30;
};

}  // namespace kw
