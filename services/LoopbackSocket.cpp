#include "services/LoopbackSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "services/PosixError.h"
#include "support/async/Readiness.h"

namespace kw {

namespace {

// Adds one received byte to `line`: true once the line feed came. Throws
// EMSGSIZE when the line has grown past the longest one accepted.
bool takeLineByte(std::string& line, char byte) {
  if (byte == '\n') return true;
  line.push_back(byte);
  if (line.size() > kMaxLineBytes) throw PosixError(EMSGSIZE);
  return false;
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

int setSocketTimeouts(int socket) noexcept {
  const timeval oneSecond{1, 0};
  if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &oneSecond, sizeof oneSecond) != 0) return errno;
  if (setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &oneSecond, sizeof oneSecond) != 0) return errno;
  return 0;
}

int makeLoopbackSocket() noexcept {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (const int failure = setSocketTimeouts(fd); failure != 0) {
    close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

std::string readLine(int socket) {
  std::string line;
  for (;;) {
    char byte;
    ssize_t got;
    do {
      got = recv(socket, &byte, 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got != 1) throw PosixError(EIO);
    if (takeLineByte(line, byte)) return line;
  }
}

bool sendAll(int socket, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 1) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

Task<std::string> readLineBefore(int socket, Clock::TimePoint deadline) {
  std::string line;
  for (;;) {
    char byte;
    const ssize_t got = recv(socket, &byte, 1, MSG_DONTWAIT);
    if (got == 1) {
      if (takeLineByte(line, byte)) co_return line;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && wouldBlock(errno)) {
      // The deadline is the line's, not the byte's: a peer that trickles
      // its bytes gets no more time than one that sends nothing.
      const bool ready = co_await readable(socket, deadline);
      if (ready) continue;
    }
    throw PosixError(EIO);
  }
}

Task<bool> sendAllBefore(int socket, std::string bytes, Clock::TimePoint deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && wouldBlock(errno)) {
      const bool ready = co_await writable(socket, deadline);
      if (ready) continue;
    }
    co_return false;
  }
  co_return true;
}

}  // namespace kw
