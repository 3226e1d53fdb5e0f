#pragma once

#include <cstdint>

// Resource figures of one process. The tick fields count the kernel's clock
// ticks (USER_HZ, as /proc reports them); ticks × nanosecondsPerTickNumerator
// ÷ nanosecondsPerTickDenominator gives nanoseconds.
struct KWProcessMetrics {
  std::int32_t pid;
  std::int32_t parentPid;
  std::int32_t pgid;
  std::uint64_t startTicks;   // start time, ticks since boot
  std::uint64_t userTicks;    // user CPU time
  std::uint64_t systemTicks;  // system CPU time
  std::uint64_t residentBytes;
  std::uint64_t physicalFootprintBytes;              // private anonymous memory plus swap
  std::uint64_t lifetimePeakPhysicalFootprintBytes;  // peak resident size
  std::uint32_t nanosecondsPerTickNumerator;
  std::uint32_t nanosecondsPerTickDenominator;
  double cpuMs;
};

// Lists the processes this program owns: itself, then for each guardian in
// `guardians` its id and the members of its helper's process group, each id
// once. Returns 0 or an errno value (EINVAL, ESRCH, EPERM, EOVERFLOW).
int KWOwnedProcessIDs(const std::int32_t* guardians, int guardianCount, std::int32_t* output, int capacity, int* count);

// Reads the figures of one running process. Returns 0, EINVAL for a null
// record, ESRCH when the process has ended, EIO when the tick length is
// unknown.
int KWReadProcessMetrics(std::int32_t pid, KWProcessMetrics* metrics);
