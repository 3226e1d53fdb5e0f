#include "ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kw::guardian {

namespace {

bool parsePid(const char* name, pid_t& pid) {
  if (*name == '\0') return false;
  long value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 0x7fffffff) return false;
  }
  pid = static_cast<pid_t>(value);
  return pid > 0;
}

}  // namespace

bool readProcessEntry(pid_t pid, ProcessEntry& entry) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  ssize_t n;
  do {
    n = read(fd, buffer, sizeof buffer - 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return false;
  buffer[n] = '\0';
  // The command name sits in parentheses and may itself hold ") ", so the
  // fields start after the last closing parenthesis.
  char* end = strrchr(buffer, ')');
  if (end == nullptr || end[1] != ' ') return false;
  char state = '?';
  int parent = 0;
  int group = 0;
  if (sscanf(end + 2, "%c %d %d", &state, &parent, &group) != 3) return false;
  entry.pid = pid;
  entry.parent = parent;
  entry.group = group;
  entry.state = state;
  return true;
}

bool groupHoldsOnlyLeader(pid_t group, pid_t leader) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  const pid_t self = getpid();
  int members = 0;
  bool leaderSeen = false;
  while (dirent* item = readdir(proc)) {
    pid_t pid = 0;
    if (!parsePid(item->d_name, pid)) continue;
    ProcessEntry entry;
    if (!readProcessEntry(pid, entry)) continue;
    if (entry.parent == self && pid != leader && entry.state == 'Z') {
      // An orphan adopted by us has ended: reap it so that it leaves the
      // group instead of staying there as a zombie.
      if (waitpid(pid, nullptr, WNOHANG) == pid) continue;
    }
    if (entry.group != group) continue;
    ++members;
    if (pid == leader) leaderSeen = true;
  }
  closedir(proc);
  return members == 1 && leaderSeen;
}

}  // namespace kw::guardian
