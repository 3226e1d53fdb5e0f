#pragma once

// What each program of ours does first in main(), before it opens anything.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kw {

// Opens /dev/null on each of descriptors 0 to 2 that is closed. A program
// started with one of them closed would otherwise get it back from its first
// open or pipe, and then read its input from that file or write its output
// into it (or hand a pipe meant for a helper on as the helper's standard
// stream). Descriptors that are open are left alone. Returns false when
// /dev/null cannot be opened; the program should then exit.
inline bool openClosedStandardStreams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Not close-on-exec: these are the standard streams the programs we
    // start inherit.
    int opened;
    do {
      opened = ::open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return false;
    // The lowest free number is `fd`, since the ones below it are open now;
    // another thread could only have taken it if the program had started one.
    if (opened != fd) {
      const bool moved = ::dup2(opened, fd) == fd;
      ::close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

// Makes a write to a pipe or socket whose reader has gone fail with EPIPE
// instead of ending the program. Process-wide: only a program's entry calls
// it, once. The helper programs it starts get the default action back.
inline void ignoreBrokenPipeSignal() noexcept {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace kw
