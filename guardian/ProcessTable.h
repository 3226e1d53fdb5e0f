#pragma once

#include <sys/types.h>

namespace kw::guardian {

// What the guardian needs to know about one process, read from
// /proc/<pid>/stat.
struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';
};

// Reads one process's entry; false when it is gone or unreadable.
bool readProcessEntry(pid_t pid, ProcessEntry& entry);

// Walks every process of the system once and reports:
// - how many processes belong to process group `group` and whether the only
//   one is `leader` (a zombie still counts as a member);
// - and reaps, on the way, every terminated process whose parent is this
//   guardian other than `leader` (orphans of the helper that were handed to
//   us as their subreaper).
// Returns true when the group's only member is its leader.
bool groupHoldsOnlyLeader(pid_t group, pid_t leader);

}  // namespace kw::guardian
