#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// The small socket toolkit of the single-instance hand-off. Every socket it
// makes or accepts is close-on-exec and has one-second receive and send
// timeouts, so a silent peer cannot hold either side for longer. Sends use
// MSG_NOSIGNAL: a peer that has gone gives EPIPE, never SIGPIPE.

// The longest line accepted, line feed not included.
constexpr std::size_t kMaxLineBytes = 1023;

// Gives `socket` the one-second timeouts. Returns 0 or errno.
int setSocketTimeouts(int socket) noexcept;

// A new IPv4 stream socket with the options above; -1 with errno on failure.
int makeLoopbackSocket() noexcept;

// Reads one line, one byte at a time, up to its line feed (not included).
// Throws PosixError: EMSGSIZE once more than kMaxLineBytes bytes came without
// a line feed, EIO when a read gives anything but one byte (end of stream,
// error or time-out).
std::string readLine(int socket);

// Sends all of `bytes`; false when a send gives less than one byte.
bool sendAll(int socket, std::string_view bytes) noexcept;

}  // namespace kw
