#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "character/render/NativePetGeometry.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

struct KWProcessMetrics;

namespace kw {

// The program's own process tree as the observation reads it: the helper
// handles and the process figures of services/ProcessMetrics in the
// program, a script in tests.
class NativeProcessTree {
 public:
  virtual ~NativeProcessTree() = default;
  // The guardians of the live helper handles that still run; asking
  // reaps a guardian that has ended.
  virtual std::vector<std::int32_t> runningGuardians() = 0;
  // The guardian of every live helper handle, running or not.
  virtual std::vector<std::int32_t> ownedGuardians() = 0;
  // KWOwnedProcessIDs.
  virtual int list(const std::int32_t* roots, int rootCount, std::int32_t* output, int capacity, int* count) = 0;
  // KWReadProcessMetrics.
  virtual int read(std::int32_t pid, KWProcessMetrics& metrics) = 0;

  // This process's tree, read from /proc.
  static std::unique_ptr<NativeProcessTree> system();
};

// A control a performance run clicks, as the view that shows it registered
// it: which window it lies in and where.
class NativePerformanceControl {
 public:
  virtual ~NativePerformanceControl() = default;
  // The window, as an identity the host compares; null once the control
  // has gone or lies in no window.
  virtual const void* window() const = 0;
  // Its frame in the window's coordinates (top-left origin).
  virtual NativeRect frame() const = 0;
};

// The measuring side of the normal-application performance run: it samples
// the CPU time and memory of this program and its helpers every 100 ms,
// and keeps what the views report: the latest contents of each named page
// and the latest control registered under each name. Main executor only;
// made only for a launch that runs the performance check.
class NativePerformanceObservation {
 public:
  static constexpr std::chrono::milliseconds cadence{100};

  NativePerformanceObservation(Executor& main, std::unique_ptr<NativeProcessTree> tree);
  ~NativePerformanceObservation();
  NativePerformanceObservation(const NativePerformanceObservation&) = delete;
  NativePerformanceObservation& operator=(const NativePerformanceObservation&) = delete;

  // Samples now and then every 100 ms until `finish()`.
  void start();
  void sample();
  // Stops sampling, takes a last sample and gives the metrics.
  JSONValue::Object finish();

  // A page's latest contents replace its earlier ones.
  void reportPage(const std::string& page, JSONValue contents);
  // The latest registration of a name wins.
  void registerControl(const std::string& name, std::shared_ptr<NativePerformanceControl> control);
  const JSONValue* page(const std::string& name) const;
  std::shared_ptr<NativePerformanceControl> control(const std::string& name) const;
  // The guardians of every live helper handle.
  std::vector<std::int32_t> ownedGuardians() { return tree_->ownedGuardians(); }

  bool sampling() const { return task_.has_value(); }
  std::int64_t sampleCount() const { return sampleCount_; }
  std::int64_t missedSamples() const { return missedSamples_; }

 private:
  Executor& main_;
  std::unique_ptr<NativeProcessTree> tree_;
  std::map<std::string, std::shared_ptr<NativePerformanceControl>, std::less<>> controls_;
  std::map<std::string, JSONValue, std::less<>> pages_;
  std::optional<TaskHandle<void>> task_;
  // By "pid:start ticks": a reused pid is another process.
  std::map<std::string, JSONValue::Object> processes_;
  std::int64_t sampleCount_ = 0;
  std::int64_t missedSamples_ = 0;
  std::uint64_t residentPeak_ = 0;
  std::uint64_t footprintPeak_ = 0;
  std::vector<std::int32_t> buffer_;
  Liveness liveness_;
};

}  // namespace kw
