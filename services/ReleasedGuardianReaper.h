#pragma once

#include <sys/types.h>

namespace kw {

// Reaps the guardians of handles released before their guardian was reaped,
// so that none stays a zombie for the life of the program. A guardian exits
// within about two seconds of its lease closing; it is reaped when its pidfd
// turns readable, by the program's descriptor watcher, with no thread or
// timer of its own.
void reapWhenExited(pid_t guardian);

}  // namespace kw
