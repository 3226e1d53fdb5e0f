#pragma once

#include <filesystem>

#include "selfcheck/NativeSmokeReport.h"
#include "support/async/Task.h"

namespace kw {

class NativeSelfCheckHost;

// The smoke run of --smoke <folder>: after the launch, it drives the
// renderer, the store, the device host and the windows through a fixed
// sequence and writes what it saw into "smoke.json" and a few pictures in
// the folder. It records and never judges; no step's failure ends it.
// Further switches choose a variant instead of the full run: the
// shared-scope run, the voice preview run (on its own test profile only)
// and the controls and typing run.
class NativeSmokeRun {
 public:
  // Never throws; returns once the report is written (and the quit queued
  // when asked).
  static Task<void> run(NativeSelfCheckHost& host, std::filesystem::path folder, NativeSmokeSwitches switches);

  // The report every variant after the start pause begins with: the
  // renderer's diagnostics and the program's connection.
  static smoke::Report baseReport(NativeSelfCheckHost& host);

  // The profile prefixes of the variants' throw-away test profiles.
  static constexpr const char* sharedPreviewPrefix = "brannock-native-shared-preview-";

 private:
  static Task<void> full(NativeSelfCheckHost& host, std::filesystem::path folder, NativeSmokeSwitches switches,
                         smoke::Report report);
};

}  // namespace kw
