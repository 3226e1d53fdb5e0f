#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/async/ManualExecutor.h"
#include "support/net/LoopbackListener.h"

namespace kw {
namespace {

int connectTo(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int failure = errno;
    close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

// Reads to the end of the stream, blocking: only for a connection the
// listener's side has closed already, or from a thread of its own.
std::string readToEnd(int fd) {
  std::string all;
  char chunk[65536];
  for (;;) {
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return all;
    all.append(chunk, static_cast<std::size_t>(got));
  }
}

class LoopbackListenerTest : public ::testing::Test {
 protected:
  std::shared_ptr<LoopbackConnection> acceptOne(LoopbackListener& listener, int& client) {
    client = connectTo(listener.port());
    EXPECT_GE(client, 0);
    EXPECT_TRUE(executor.runUntil([&] { return !accepted.empty(); }));
    auto connection = accepted.back();
    accepted.clear();
    return connection;
  }

  ManualExecutor executor;
  std::vector<std::shared_ptr<LoopbackConnection>> accepted;
  LoopbackListener::AcceptCallback take = [this](std::shared_ptr<LoopbackConnection> c) {
    accepted.push_back(std::move(c));
  };
};

TEST_F(LoopbackListenerTest, ReceivesSendsAndSeesTheEndOfThePeersStream) {
  LoopbackListener listener(executor, take);
  ASSERT_NE(listener.port(), 0);
  int client = -1;
  auto connection = acceptOne(listener, client);

  std::vector<LoopbackConnection::Received> got;
  auto collect = [&](LoopbackConnection::Received r) { got.push_back(std::move(r)); };
  connection->receive(4, collect);
  ASSERT_EQ(send(client, "hello", 5, 0), 5);
  ASSERT_TRUE(executor.runUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0].bytes, "hell");  // no more than asked for
  connection->receive(100, collect);
  ASSERT_TRUE(executor.runUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1].bytes, "o");

  shutdown(client, SHUT_WR);
  connection->receive(100, collect);
  ASSERT_TRUE(executor.runUntil([&] { return got.size() == 3; }));
  EXPECT_TRUE(got[2].peerDone);
  EXPECT_EQ(got[2].bytes, "");

  bool sent = false;
  connection->send("reply", [&](bool ok) { sent = ok; });
  ASSERT_TRUE(executor.runUntil([&] { return sent; }));
  connection->close();
  EXPECT_EQ(readToEnd(client), "reply");
  close(client);
}

// A send larger than the socket's buffers goes out in parts as the peer
// reads, without blocking the executor's thread.
TEST_F(LoopbackListenerTest, ALargeSendWaitsForThePeerToRead) {
  LoopbackListener listener(executor, take);
  int client = -1;
  auto connection = acceptOne(listener, client);
  std::string big(8 << 20, 'b');
  for (std::size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  std::optional<bool> sent;
  connection->send(big, [&](bool ok) { sent = ok; });
  EXPECT_FALSE(sent);
  std::string read;
  std::thread reader([&] { read = readToEnd(client); });
  ASSERT_TRUE(executor.runUntil([&] { return sent.has_value(); }));
  EXPECT_TRUE(*sent);
  connection->close();
  reader.join();
  EXPECT_EQ(read, big);
  close(client);
}

// Closing drops the outstanding receive: its callback never runs, and the
// peer sees the connection end at once.
TEST_F(LoopbackListenerTest, CloseEndsAnOutstandingReceiveSilently) {
  LoopbackListener listener(executor, take);
  int client = -1;
  auto connection = acceptOne(listener, client);
  bool called = false;
  connection->receive(100, [&](LoopbackConnection::Received) { called = true; });
  connection->close();
  ASSERT_EQ(send(client, "late", 4, MSG_NOSIGNAL), 4);
  executor.runUntilIdle();
  EXPECT_FALSE(called);
  EXPECT_EQ(readToEnd(client), "");
  close(client);

  // A send to a peer that has gone reports failure instead of raising SIGPIPE.
  auto second = acceptOne(listener, client);
  close(client);
  std::optional<bool> sent;
  auto sendAgain = [&] { second->send(std::string(1 << 20, 'x'), [&](bool ok) { sent = ok; }); };
  sendAgain();
  ASSERT_TRUE(executor.runUntil([&] { return sent.has_value(); }));
  if (*sent) {  // the first send may still fit before the reset arrives
    sent.reset();
    sendAgain();
    ASSERT_TRUE(executor.runUntil([&] { return sent.has_value(); }));
  }
  EXPECT_FALSE(*sent);
}

TEST_F(LoopbackListenerTest, AClosedListenerRefusesConnections) {
  auto listener = std::make_unique<LoopbackListener>(executor, take);
  const std::uint16_t port = listener->port();
  listener->close();
  EXPECT_EQ(connectTo(port), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  executor.runUntilIdle();
  EXPECT_TRUE(accepted.empty());
}

}  // namespace
}  // namespace kw
