#include "services/ProcessMetrics.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ProcessTable.h"

namespace {

// The most ids one helper's group may list, as the buffer of one group
// listing holds.
constexpr std::size_t kGroupCapacity = 4096;

class IdList {
 public:
  IdList(std::int32_t* output, int capacity, int* count) : output_(output), capacity_(capacity), count_(count) {
    *count_ = 0;
  }
  // False when the id is new and no room is left.
  bool add(std::int32_t id) {
    for (int i = 0; i < *count_; ++i) {
      if (output_[i] == id) return true;
    }
    if (*count_ >= capacity_) return false;
    output_[(*count_)++] = id;
    return true;
  }

 private:
  std::int32_t* output_;
  int capacity_;
  int* count_;
};

// The whole of a small /proc file, or none when it cannot be read.
std::optional<std::string> readProcFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      if (got < 0) return std::nullopt;
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Reads "<name>: <n> kB" lines of /proc/<pid>/status into bytes.
bool readStatusBytes(pid_t pid, std::uint64_t& resident, std::uint64_t& peak, std::uint64_t& footprint) {
  const auto text = readProcFile("/proc/" + std::to_string(pid) + "/status");
  if (!text) return false;
  bool sawResident = false;
  std::uint64_t anonymous = 0;
  std::uint64_t swapped = 0;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view line(text->data() + start, end - start);
    start = end + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    std::uint64_t* target = nullptr;
    if (name == "VmRSS") {
      target = &resident;
      sawResident = true;
    } else if (name == "VmHWM") {
      target = &peak;
    } else if (name == "RssAnon") {
      target = &anonymous;
    } else if (name == "VmSwap") {
      target = &swapped;
    } else {
      continue;
    }
    std::size_t digits = colon + 1;
    while (digits < line.size() && (line[digits] == ' ' || line[digits] == '\t')) ++digits;
    std::uint64_t kilobytes = 0;
    std::from_chars(line.data() + digits, line.data() + line.size(), kilobytes);
    *target = kilobytes * 1024;
  }
  footprint = anonymous + swapped;
  // A process that has ended (a zombie) has no memory lines any more.
  return sawResident;
}

// The children of one process: the lists /proc keeps for each of its
// threads (a child belongs to the thread that started it). None when this
// kernel keeps no such lists; empty when the process has ended.
std::optional<std::vector<pid_t>> childrenOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return std::vector<pid_t>{};
  std::vector<pid_t> children;
  bool listed = true;
  while (dirent* task = readdir(folder)) {
    if (task->d_name[0] == '.') continue;
    const std::string thread = tasks + "/" + task->d_name;
    const auto list = readProcFile(thread + "/children");
    if (!list) {
      // A thread that ended while we read is no loss; a missing list on a
      // live thread means the kernel keeps none.
      if (access(thread.c_str(), F_OK) == 0 && access((thread + "/children").c_str(), F_OK) != 0) listed = false;
      continue;
    }
    const char* at = list->data();
    const char* const end = at + list->size();
    while (at < end) {
      long child = 0;
      const auto [next, error] = std::from_chars(at, end, child);
      if (error == std::errc() && child > 0) children.push_back(static_cast<pid_t>(child));
      at = next == at ? at + 1 : next;
    }
  }
  closedir(folder);
  if (!listed) return std::nullopt;
  return children;
}

// A guardian and every process below it, the guardian first; only the
// guardian when it is not a child of `self`. A helper's group lies wholly
// below its guardian: the guardian adopts what an ended member leaves
// behind. None when the kernel keeps no child lists.
std::optional<std::vector<kw::ProcessStat>> treeBelow(pid_t root, pid_t self) {
  std::vector<kw::ProcessStat> processes;
  const auto rootStat = kw::readProcessStat(root);
  if (!rootStat) return processes;
  processes.push_back(*rootStat);
  if (rootStat->parent != self) return processes;
  for (std::size_t next = 0; next < processes.size(); ++next) {
    const auto children = childrenOf(processes[next].pid);
    if (!children) return std::nullopt;
    for (const pid_t child : *children) {
      // A process that ended between the two reads is not listed.
      if (auto stat = kw::readProcessStat(child)) processes.push_back(*stat);
    }
  }
  return processes;
}

}  // namespace

int KWOwnedProcessIDs(const std::int32_t* guardians, int guardianCount, std::int32_t* output, int capacity,
                      int* count) {
  if (guardianCount < 0 || capacity < 1 || output == nullptr || count == nullptr) return EINVAL;
  if (guardianCount > 0 && guardians == nullptr) return EINVAL;
  IdList ids(output, capacity, count);
  const pid_t self = getpid();
  if (self <= 0) return ESRCH;
  ids.add(self);
  // A sample without helpers, the usual case, reads nothing more.
  if (guardianCount == 0) return 0;

  // Each guardian's tree is read from the child lists the kernel keeps,
  // a few files per helper; a kernel without them has the whole machine's
  // process table read once instead.
  std::optional<std::vector<kw::ProcessStat>> machine;
  std::vector<kw::ProcessStat> tree;
  for (int g = 0; g < guardianCount; ++g) {
    const pid_t guardian = guardians[g];
    if (guardian <= 0) return EINVAL;
    if (!machine) {
      if (auto below = treeBelow(guardian, self)) {
        tree = std::move(*below);
      } else {
        machine = kw::listProcesses();
      }
    }
    const std::vector<kw::ProcessStat>& processes = machine ? *machine : tree;
    auto find = [&](pid_t pid) -> const kw::ProcessStat* {
      for (const auto& process : processes) {
        if (process.pid == pid) return &process;
      }
      return nullptr;
    };
    const kw::ProcessStat* info = find(guardian);
    if (info == nullptr) return ESRCH;
    if (info->parent != self) return EPERM;
    const bool guardianFits = ids.add(guardian);

    // The helper is the guardian's child that leads its own group. Processes
    // the guardian adopted from an ended helper (it is their subreaper) are
    // its children too but stay in the helper's group, so they do not count.
    const kw::ProcessStat* helper = nullptr;
    int leaders = 0;
    for (const auto& process : processes) {
      if (process.parent == guardian && process.group == process.pid) {
        helper = &process;
        ++leaders;
      }
    }
    if (leaders > 1) return EOVERFLOW;
    if (leaders == 1) {
      // The helper itself is a member, so the count is at least one.
      std::size_t members = 0;
      for (const auto& process : processes) {
        if (process.group == helper->pid) ++members;
      }
      if (members >= kGroupCapacity) return EOVERFLOW;
      for (const auto& process : processes) {
        if (process.group == helper->pid && !ids.add(process.pid)) return EOVERFLOW;
      }
    }
    if (!guardianFits) return EOVERFLOW;
  }
  return 0;
}

int KWReadProcessMetrics(std::int32_t pid, KWProcessMetrics* metrics) {
  if (metrics == nullptr) return EINVAL;
  const auto stat = kw::readProcessStat(pid);
  if (!stat || stat->state == 'Z' || stat->state == 'X') return ESRCH;
  std::uint64_t resident = 0, peak = 0, footprint = 0;
  if (!readStatusBytes(pid, resident, peak, footprint)) return ESRCH;
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (ticksPerSecond <= 0 || 1'000'000'000 % ticksPerSecond != 0) return EIO;

  std::memset(metrics, 0, sizeof *metrics);
  metrics->pid = pid;
  metrics->parentPid = stat->parent;
  metrics->pgid = stat->group;
  metrics->startTicks = stat->startTicks;
  metrics->userTicks = stat->userTicks;
  metrics->systemTicks = stat->systemTicks;
  metrics->residentBytes = resident;
  metrics->physicalFootprintBytes = footprint;
  metrics->lifetimePeakPhysicalFootprintBytes = peak;
  metrics->nanosecondsPerTickNumerator = static_cast<std::uint32_t>(1'000'000'000 / ticksPerSecond);
  metrics->nanosecondsPerTickDenominator = 1;
  metrics->cpuMs = (static_cast<double>(stat->userTicks) + static_cast<double>(stat->systemTicks)) *
                   metrics->nanosecondsPerTickNumerator / metrics->nanosecondsPerTickDenominator / 1e6;
  return 0;
}
