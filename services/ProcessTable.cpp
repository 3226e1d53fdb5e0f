#include "services/ProcessTable.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace kw {

std::optional<ProcessStat> readProcessStat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!file || !std::getline(file, text)) return std::nullopt;
  // The command name is in parentheses and may hold anything, ")" included:
  // the fields start after the last closing parenthesis.
  const auto end = text.rfind(')');
  if (end == std::string::npos || end + 2 > text.size()) return std::nullopt;
  std::istringstream fields(text.substr(end + 2));
  ProcessStat stat;
  stat.pid = pid;
  long long ignored = 0;
  fields >> stat.state >> stat.parent >> stat.group;
  // session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt
  for (int i = 0; i < 8; ++i) fields >> ignored;
  fields >> stat.userTicks >> stat.systemTicks;
  // cutime, cstime, priority, nice, num_threads, itrealvalue
  for (int i = 0; i < 6; ++i) fields >> ignored;
  fields >> stat.startTicks;
  if (!fields) return std::nullopt;
  return stat;
}

std::vector<ProcessStat> listProcesses() {
  std::vector<ProcessStat> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  while (dirent* item = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(item->d_name, &end, 10);
    if (end == item->d_name || *end != '\0' || pid <= 0) continue;
    if (auto stat = readProcessStat(static_cast<pid_t>(pid))) processes.push_back(*stat);
  }
  closedir(proc);
  return processes;
}

}  // namespace kw
