#include "support/base/ProcessEntry.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include <gtest/gtest.h>

namespace {

// What the child found wrong, as its exit code.
enum ChildResult { ok = 0, helperFailed = 10, notDevNull = 20, openStreamChanged = 30, pipeTookAStream = 40 };

bool isDevNull(int fd) {
  struct stat stream {};
  struct stat null {};
  return ::fstat(fd, &stream) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(stream.st_mode) &&
         stream.st_rdev == null.st_rdev;
}

// Runs in a forked child, so only plain system calls: closes the chosen
// standard streams, runs the entry, and checks each stream and where the
// next pipe lands.
int childChecks(std::initializer_list<int> closed) {
  struct stat before[3]{};
  for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &before[fd]);
  for (int fd : closed) ::close(fd);
  if (!kw::openClosedStandardStreams()) return helperFailed;
  for (int fd = 0; fd <= 2; ++fd) {
    bool wasClosed = false;
    for (int c : closed) wasClosed = wasClosed || c == fd;
    struct stat now {};
    if (wasClosed && !isDevNull(fd)) return notDevNull + fd;
    if (!wasClosed && (::fstat(fd, &now) != 0 || now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev)) {
      return openStreamChanged + fd;
    }
  }
  int ends[2];
  if (::pipe(ends) != 0 || ends[0] <= 2 || ends[1] <= 2) return pipeTookAStream;
  return ok;
}

TEST(ProcessEntry, ClosedStandardStreamsGetDevNullAndOpenOnesStay) {
  const std::initializer_list<int> cases[] = {{0, 1, 2}, {1}, {0, 2}, {}};
  for (const auto& closed : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(childChecks(closed));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ok) << "closed " << closed.size() << " streams starting at "
                                       << (closed.size() ? *closed.begin() : -1);
  }
}

}  // namespace
