#include "services/LoopbackSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "services/PosixError.h"

namespace kw {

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
    if (byte == '\n') return line;
    line.push_back(byte);
    if (line.size() > kMaxLineBytes) throw PosixError(EMSGSIZE);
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

}  // namespace kw
