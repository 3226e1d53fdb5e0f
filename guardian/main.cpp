// kelwick-engine-guardian <working folder> <program> [arguments...]
//
// Runs one helper program as the leader of a new process group and ends that
// whole group when the lifeline on descriptor 3 closes, when the helper ends,
// or when the guardian is asked to stop. Exits with the helper's status
// (128 + signal when a signal ended it), or 125 when the helper could not be
// started. Prints nothing, writes no file.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "ProcessTable.h"

namespace {

constexpr int kStartFailed = 125;
constexpr int kLifeline = 3;

volatile sig_atomic_t interrupted = 0;

void interrupt(int) { interrupted = 1; }

// The signals that start the stop sequence. SIGHUP and SIGQUIT join SIGTERM
// and SIGINT so that a closing terminal or a quit request never leaves the
// helper's group behind.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

double seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void installHandlers() {
  struct sigaction action {};
  action.sa_handler = interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a signal must cut the lifeline poll short
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

// Starts the helper and returns its pid, or -1 when it could not be started.
// fork and exec instead of posix_spawn because the helper must also die when
// the guardian itself is killed outright (PR_SET_PDEATHSIG), which a spawn
// cannot arrange. The child reports a failed exec through a close-on-exec
// pipe, so a program that cannot run is told apart from one that ran.
pid_t startHelper(const char* path, char* const argv[], const sigset_t& helperMask) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;

  // Hold the stop signals while forking so that the child never runs the
  // guardian's handler; the child then clears the handlers itself.
  sigset_t stops;
  sigset_t previous;
  sigemptyset(&stops);
  for (int signal : kStopSignals) sigaddset(&stops, signal);
  sigprocmask(SIG_BLOCK, &stops, &previous);

  const pid_t guardian = getpid();
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal : kStopSignals) sigaction(signal, &defaults, nullptr);
    int error = 0;
    if (setpgid(0, 0) != 0) error = errno;
    if (error == 0 && prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
    // The guardian may have died before the request above took effect.
    if (error == 0 && getppid() != guardian) _exit(kStartFailed);
    if (error == 0) {
      close(kLifeline);
      sigprocmask(SIG_SETMASK, &helperMask, nullptr);
      execv(path, argv);
      error = errno;
    }
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(kStartFailed);
  }

  const int forkError = child < 0 ? errno : 0;
  if (child > 0) setpgid(child, child);  // the group exists before we signal it
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(report[1]);
  if (forkError != 0) {
    close(report[0]);
    return -1;
  }

  int childError = 0;
  ssize_t got;
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got != 0) {
    // The exec failed (or the report pipe broke): the helper never ran.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return child;
}

// Whether the helper has terminated, without reaping it. Orphans that the
// kernel handed to us as subreaper are reaped here as they end.
bool helperTerminated(pid_t helper) {
  for (;;) {
    siginfo_t info;
    memset(&info, 0, sizeof info);
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    if (info.si_pid == 0) return false;
    if (info.si_pid == helper) return true;
    waitpid(info.si_pid, nullptr, WNOHANG);
  }
}

bool leaderTerminated(pid_t helper) {
  siginfo_t info;
  memset(&info, 0, sizeof info);
  return waitid(P_PID, static_cast<id_t>(helper), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == helper;
}

// The helper, still an unreaped zombie, keeps its pid and so the group id
// reserved while the group is signalled and listed.
bool reservedGroupEmpty(pid_t helper) {
  return leaderTerminated(helper) && kw::guardian::groupHoldsOnlyLeader(helper, helper);
}

void watch(pid_t helper) {
  for (;;) {
    if (helperTerminated(helper)) return;
    if (interrupted) return;
    pollfd lifeline{kLifeline, POLLIN | POLLHUP, 0};
    const int ready = poll(&lifeline, 1, 50);
    if (ready == 0) continue;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (lifeline.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    if (lifeline.revents & POLLIN) {
      // Bytes on the lifeline are consumed and ignored; only its end counts.
      char byte;
      if (read(kLifeline, &byte, 1) <= 0) return;
    }
  }
}

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that the
// pipe reporting a failed start cannot take their place. The guardian links
// nothing of the project, so it keeps this small rule of its own.
bool openClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened;
    do {
      opened = open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return false;
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

int stop(pid_t helper) {
  kill(-helper, SIGTERM);
  const double deadline = seconds() + 2.0;
  while (seconds() < deadline) {
    if (reservedGroupEmpty(helper)) break;
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  kill(-helper, SIGKILL);

  int status = 0;
  while (waitpid(helper, &status, 0) < 0) {
    if (errno != EINTR) return kStartFailed;
  }
  // Whatever stayed in the group was just killed; reap the ones adopted by us
  // so that none is left behind as a zombie.
  while (waitpid(-helper, nullptr, 0) > 0 || errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Started with 0 to 2 closed, the pipe that reports a failed start would
  // take their place and the helper would inherit them closed.
  if (!openClosedStandardStreams()) return kStartFailed;
  if (argc < 3) return kStartFailed;
  if (chdir(argv[1]) != 0) return kStartFailed;
  if (fcntl(kLifeline, F_SETFD, FD_CLOEXEC) != 0) return kStartFailed;
  installHandlers();
  // Processes the helper leaves behind become our children when it ends, so
  // that they are reaped here rather than lingering in the group as zombies.
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  sigset_t helperMask;
  sigemptyset(&helperMask);
  errno = 0;
  if (sigprocmask(SIG_BLOCK, nullptr, &helperMask) != 0 && errno != 0) return kStartFailed;
  sigdelset(&helperMask, SIGTERM);

  const pid_t helper = startHelper(argv[2], argv + 2, helperMask);
  if (helper < 0) return kStartFailed;

  close(0);
  close(1);
  close(2);

  watch(helper);
  return stop(helper);
}
