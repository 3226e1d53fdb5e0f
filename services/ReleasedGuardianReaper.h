#pragma once

#include <sys/types.h>

namespace kw {

// Reaps the guardians of handles released before their guardian was reaped,
// so that none stays a zombie for the life of the program. A guardian exits
// within about two seconds of its lease closing; a background thread polls
// the handed-over pids and ends once none is left.
void reapWhenExited(pid_t guardian);

}  // namespace kw
