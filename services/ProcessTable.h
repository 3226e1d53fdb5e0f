#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kw {

// One process as /proc/<pid>/stat describes it.
struct ProcessStat {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';
  std::uint64_t userTicks = 0;
  std::uint64_t systemTicks = 0;
  std::uint64_t startTicks = 0;
};

std::optional<ProcessStat> readProcessStat(pid_t pid);

// Every process of the system (thread group leaders), in /proc order.
std::vector<ProcessStat> listProcesses();

}  // namespace kw
