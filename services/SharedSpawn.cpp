#include "services/SharedSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

extern char** environ;

namespace {

// The descriptors of one attempt; whatever is still open when it ends is
// closed.
struct SpawnDescriptors {
  int pipes[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // in r/w, out r/w, err r/w, lifeline r/w
  int lifelineCopy = -1;

  ~SpawnDescriptors() {
    for (int& fd : pipes) closeOne(fd);
    closeOne(lifelineCopy);
  }
  static void closeOne(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

}  // namespace

int KWSharedSpawn(const char* guardian, const char* directory, char* const* arguments, char* const* environment,
                  KWSharedSpawnResult* result) {
  SpawnDescriptors fds;
  for (int i = 0; i < 4; ++i) {
    // Close-on-exec from the start, so that a helper started at the same time
    // from another thread never inherits these ends.
    if (pipe2(&fds.pipes[i * 2], O_CLOEXEC) != 0) return errno;
  }
  // The lifeline's read end moves out of the way of descriptors 0 to 3 so
  // that the mappings below cannot overwrite one another.
  fds.lifelineCopy = fcntl(fds.pipes[6], F_DUPFD_CLOEXEC, 16);
  if (fds.lifelineCopy < 0) return errno;

  std::vector<char*> argv;
  try {
    argv.push_back(const_cast<char*>(guardian));
    argv.push_back(const_cast<char*>(directory));
    for (char* const* argument = arguments; argument && *argument; ++argument) argv.push_back(*argument);
    argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }

  posix_spawn_file_actions_t actions;
  int failure = posix_spawn_file_actions_init(&actions);
  if (failure != 0) return failure;
  posix_spawnattr_t attributes;
  failure = posix_spawnattr_init(&attributes);
  if (failure != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return failure;
  }

  const int mapping[4][2] = {{fds.pipes[0], 0}, {fds.pipes[3], 1}, {fds.pipes[5], 2}, {fds.lifelineCopy, 3}};
  for (const auto& map : mapping) {
    if (failure == 0) failure = posix_spawn_file_actions_adddup2(&actions, map[0], map[1]);
  }
  for (int fd : fds.pipes) {
    if (failure == 0 && fd >= 4) failure = posix_spawn_file_actions_addclose(&actions, fd);
  }
  if (failure == 0) failure = posix_spawn_file_actions_addclose(&actions, fds.lifelineCopy);

  // The program's entry ignores SIGPIPE (so that writing to a helper that has
  // gone fails with EPIPE), and an ignored signal stays ignored across exec:
  // give the guardian, and through it the helper, the default action back.
  // Everything else (group, mask, other dispositions) is shared.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  if (failure == 0) failure = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (failure == 0) failure = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  if (failure == 0) {
    failure = posix_spawn(&pid, guardian, &actions, &attributes, argv.data(), environment ? environment : environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) return failure;

  result->pid = pid;
  result->input = fds.pipes[1];
  result->output = fds.pipes[2];
  result->errors = fds.pipes[4];
  result->lease = fds.pipes[7];
  // The kept ends now belong to the result; the rest close with `fds`.
  fds.pipes[1] = fds.pipes[2] = fds.pipes[4] = fds.pipes[7] = -1;
  return 0;
}
