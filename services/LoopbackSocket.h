#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/async/Task.h"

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

// The same two for a non-blocking socket served by a task: readable and
// writable waits on the task's executor instead of blocking, all of them
// bounded by one `deadline` for the whole line, however slowly its bytes
// come. A line not complete by then fails with EIO like a read that timed
// out. Throw CancellationError when the task is cancelled.
Task<std::string> readLineBefore(int socket, Clock::TimePoint deadline);
Task<bool> sendAllBefore(int socket, std::string bytes, Clock::TimePoint deadline);

}  // namespace kw
