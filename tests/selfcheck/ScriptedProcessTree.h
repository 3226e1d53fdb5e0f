#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <vector>

#include "selfcheck/NativePerformanceObservation.h"
#include "services/ProcessMetrics.h"

namespace kw::testing {

// A process tree the test writes: the listing it gives (with its result)
// and each process's figures; a pid missing from the table has ended.
class ScriptedTree final : public NativeProcessTree {
 public:
  std::vector<std::int32_t> running;
  std::vector<std::int32_t> owned;
  std::vector<std::int32_t> listing{100};
  int listResult = 0;
  std::map<std::int32_t, KWProcessMetrics> table;
  std::vector<std::vector<std::int32_t>> rootsAsked;

  std::vector<std::int32_t> runningGuardians() override { return running; }
  std::vector<std::int32_t> ownedGuardians() override { return owned; }
  int list(const std::int32_t* roots, int rootCount, std::int32_t* output, int capacity, int* count) override {
    rootsAsked.emplace_back(roots, roots + rootCount);
    *count = 0;
    for (const std::int32_t pid : listing) {
      if (*count == capacity) break;
      output[(*count)++] = pid;
    }
    return listResult;
  }
  int read(std::int32_t pid, KWProcessMetrics& metrics) override {
    const auto found = table.find(pid);
    if (found == table.end()) return ESRCH;
    metrics = found->second;
    return 0;
  }
};

inline KWProcessMetrics process(std::int32_t pid, std::uint64_t start, std::uint64_t resident, double cpuMs = 10) {
  KWProcessMetrics metrics{};
  metrics.pid = pid;
  metrics.parentPid = 1;
  metrics.pgid = pid;
  metrics.startTicks = start;
  metrics.userTicks = 3;
  metrics.systemTicks = 18446744073709551000ull;
  metrics.residentBytes = resident;
  metrics.physicalFootprintBytes = resident / 2;
  metrics.lifetimePeakPhysicalFootprintBytes = resident * 2;
  metrics.nanosecondsPerTickNumerator = 10000000;
  metrics.nanosecondsPerTickDenominator = 1;
  metrics.cpuMs = cpuMs;
  return metrics;
}

}  // namespace kw::testing
