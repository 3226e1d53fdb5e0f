// A stand-in helper program for the guardian and helper-process tests.
// Usage: kw_helper_probe MODE [ARG]
//   exit N        exit with code N at once
//   serve         print "ready", then answer every input line "ping" with
//                 "pong" until end of input, then wait for a signal
//   ignore-term   ignore SIGTERM, print "ready", wait forever
//   term-exit MS  print "ready", and on SIGTERM exit 0 after MS milliseconds
//   group         start a child in the same group, print "ready <child>",
//                 wait for a signal
//   orphan N      start a child in the same group, print "ready <child>",
//                 exit N
//   deep-group    from a second thread that stays, start a child in the
//                 same group which starts one of its own, print
//                 "ready <child> <grandchild>", wait for a signal
//   raise N       end itself with signal N
//   inspect       print "fd3=<0|1> term=<0|1> usr1=<0|1> pipe=<0|1>"
//                 (descriptor 3 open, SIGTERM blocked, SIGUSR1 blocked,
//                 SIGPIPE ignored), exit 0
//   env           print each environment entry on its own line, exit 0
//   cwd           print the working folder, exit 0
//   streams PATH  write to the file PATH what descriptors 0 to 2 are (the
//                 target of each, or "closed"), exit 0

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

extern char** environ;

namespace {

void waitForever() {
  for (;;) pause();
}

volatile sig_atomic_t terminationAsked = 0;

void noteTermination(int) { terminationAsked = 1; }

pid_t startGroupChild() {
  const pid_t child = fork();
  if (child == 0) {
    // Close the standard streams so that the test sees end of file when the
    // helper itself has gone.
    close(0);
    close(1);
    close(2);
    waitForever();
  }
  return child;
}

// The child of a thread that is not the main one, with a child of its own
// under it; both ids go through the pipe.
void startDeepGroup(int report) {
  const pid_t child = fork();
  if (child == 0) {
    const pid_t grandchild = startGroupChild();
    pid_t ids[2] = {getpid(), grandchild};
    if (write(report, ids, sizeof ids) != sizeof ids) _exit(1);
    close(0);
    close(1);
    close(2);
    waitForever();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "exit") return argc > 2 ? atoi(argv[2]) : 0;
  if (mode == "serve") {
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "ping") std::cout << "pong" << std::endl;
    }
    waitForever();
  }
  if (mode == "ignore-term") {
    signal(SIGTERM, SIG_IGN);
    std::cout << "ready" << std::endl;
    waitForever();
  }
  if (mode == "term-exit") {
    const long milliseconds = argc > 2 ? atol(argv[2]) : 0;
    // SIGTERM stays blocked except inside sigsuspend, so that one arriving
    // between the check and the wait is not missed.
    sigset_t term;
    sigset_t waiting;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &waiting);
    sigdelset(&waiting, SIGTERM);
    signal(SIGTERM, noteTermination);
    std::cout << "ready" << std::endl;
    while (!terminationAsked) sigsuspend(&waiting);
    timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
    while (nanosleep(&delay, &delay) != 0) {
    }
    return 0;
  }
  if (mode == "group" || mode == "orphan") {
    const pid_t child = startGroupChild();
    std::cout << "ready " << child << std::endl;
    if (mode == "orphan") return argc > 2 ? atoi(argv[2]) : 0;
    waitForever();
  }
  if (mode == "deep-group") {
    int report[2];
    if (pipe(report) != 0) return 2;
    std::thread([fd = report[1]] {
      startDeepGroup(fd);
      waitForever();
    }).detach();
    pid_t ids[2] = {0, 0};
    if (read(report[0], ids, sizeof ids) != sizeof ids) return 2;
    std::cout << "ready " << ids[0] << " " << ids[1] << std::endl;
    waitForever();
  }
  if (mode == "raise") {
    const int number = argc > 2 ? atoi(argv[2]) : SIGTERM;
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    return 2;
  }
  if (mode == "inspect") {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    struct sigaction pipeAction {};
    sigaction(SIGPIPE, nullptr, &pipeAction);
    std::cout << "fd3=" << (fcntl(3, F_GETFD) != -1 ? 1 : 0) << " term=" << sigismember(&mask, SIGTERM)
              << " usr1=" << sigismember(&mask, SIGUSR1) << " pipe=" << (pipeAction.sa_handler == SIG_IGN ? 1 : 0)
              << std::endl;
    return 0;
  }
  if (mode == "env") {
    for (char** entry = environ; *entry; ++entry) std::cout << *entry << "\n";
    return 0;
  }
  if (mode == "streams") {
    if (argc < 3) return 2;
    std::string report;
    for (int fd = 0; fd <= 2; ++fd) {
      char link[64];
      char target[4096];
      snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
      const ssize_t length = readlink(link, target, sizeof target - 1);
      report += fd == 0 ? "" : " ";
      report += length < 0 ? std::string("closed") : std::string(target, static_cast<std::size_t>(length));
    }
    const int file = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || write(file, report.data(), report.size()) != static_cast<ssize_t>(report.size())) return 3;
    close(file);
    return 0;
  }
  if (mode == "cwd") {
    char buffer[4096];
    std::cout << (getcwd(buffer, sizeof buffer) ? buffer : "") << std::endl;
    return 0;
  }
  return 2;
}
