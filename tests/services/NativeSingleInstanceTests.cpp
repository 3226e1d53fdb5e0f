#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/LoopbackSocket.h"
#include "services/NativeSingleInstance.h"
#include "services/NativeStartupRequests.h"
#include "services/PosixError.h"
#include "services/UptimeClock.h"

namespace {

namespace fs = std::filesystem;
using kw::NativeSingleInstance;
using Request = NativeSingleInstance::Request;

// Requests the owner received, in order; stands in for the main queue.
struct ReceivedRequests {
  std::mutex mutex;
  std::vector<Request> list;

  NativeSingleInstance::MainPoster poster() {
    return [this](std::function<void()> work) { work(); };
  }
  NativeSingleInstance::RequestHandler handler() {
    return [this](Request request) {
      std::lock_guard<std::mutex> guard(mutex);
      list.push_back(request);
    };
  }
  std::vector<Request> taken() {
    std::lock_guard<std::mutex> guard(mutex);
    return list;
  }
};

// Time that passes only when slept, with a hook on every sleep.
class VirtualUptime final : public kw::UptimeClock {
 public:
  double uptime() override { return now; }
  void sleep(double seconds) override {
    now += seconds;
    ++sleeps;
    if (onSleep) onSleep(sleeps);
  }
  double now = 100.0;
  int sleeps = 0;
  std::function<void(int)> onSleep;
};

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kw-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    profile = pattern;
  }
  void TearDown() override { fs::remove_all(profile); }

  fs::path lockPath() const { return profile / "native.lock"; }
  std::string lockContent() const {
    std::ifstream file(lockPath());
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  void writeLock(const std::string& content) const {
    const int fd = open(lockPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }

  // Sends raw bytes to the owner and gives its whole answer (empty when it
  // closed without one).
  static std::string exchange(std::uint16_t port, const std::string& bytes) {
    const int fd = kw::makeLoopbackSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(kw::sendAll(fd, bytes));
    std::string answer;
    char buffer[16];
    ssize_t got;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return answer;
  }

  static int errorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const kw::PosixError& error) {
      return error.code();
    }
    return 0;
  }

  fs::path profile;
};

TEST_F(SingleInstance, NoLockFileMeansNobodyOwnsTheProfile) {
  NativeSingleInstance second(profile);
  EXPECT_FALSE(second.forwardIfOwned(Request::show));
}

TEST_F(SingleInstance, ForwardsShowAndQuitAndAnswersQuietWithoutTheHandler) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile, received.poster());
  ASSERT_TRUE(owner.acquire(received.handler()));

  const auto endpoint = NativeSingleInstance::decodeEndpoint(lockContent());
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(endpoint, owner.endpoint());
  EXPECT_NE(endpoint->port, 0);
  EXPECT_EQ(endpoint->token.size(), 72u);
  struct stat info;
  ASSERT_EQ(stat(lockPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  NativeSingleInstance second(profile);
  EXPECT_TRUE(second.forwardIfOwned(Request::show));
  EXPECT_TRUE(second.forwardIfOwned(Request::quiet));
  EXPECT_TRUE(second.forwardIfOwned(Request::quit));
  // The handler is scheduled before the answer is written.
  EXPECT_EQ(received.taken(), (std::vector<Request>{Request::show, Request::quit}));

  // A second owner cannot take the held lock.
  NativeSingleInstance rival(profile);
  EXPECT_FALSE(rival.acquire(received.handler()));
}

TEST_F(SingleInstance, WrongTokenIsRefusedWithoutAnswer) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile, received.poster());
  ASSERT_TRUE(owner.acquire(received.handler()));
  const auto endpoint = *owner.endpoint();
  const std::string wrong(72, 'A');
  EXPECT_EQ(exchange(endpoint.port, NativeSingleInstance::encode({wrong, Request::show}) + "\n"), "");

  // A launch that read a wrong token from the file fails with EIO.
  writeLock(NativeSingleInstance::encode(NativeSingleInstance::Endpoint{endpoint.port, wrong}));
  NativeSingleInstance second(profile);
  EXPECT_EQ(errorOf([&] { second.forwardIfOwned(Request::show); }), EIO);
  EXPECT_TRUE(received.taken().empty());

  // Bad connections do not stop the listener.
  EXPECT_EQ(exchange(endpoint.port, "not json\n"), "");
  EXPECT_EQ(exchange(endpoint.port, NativeSingleInstance::encode({endpoint.token, Request::quit}) + "\n"), "ok\n");
  EXPECT_EQ(received.taken(), (std::vector<Request>{Request::quit}));
}

TEST_F(SingleInstance, LineOf1023BytesIsReadAndOf1024Refused) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile, received.poster());
  ASSERT_TRUE(owner.acquire(received.handler()));
  const auto endpoint = *owner.endpoint();
  std::string line = NativeSingleInstance::encode({endpoint.token, Request::show});
  line.resize(1023, ' ');  // JSON allows trailing white space
  EXPECT_EQ(exchange(endpoint.port, line + "\n"), "ok\n");
  EXPECT_EQ(exchange(endpoint.port, line + " \n"), "");
  EXPECT_EQ(received.taken(), (std::vector<Request>{Request::show}));
}

TEST(LoopbackLine, ReadsUpTo1023BytesAndReportsLongOrCutLines) {
  struct Case {
    std::string sent;
    bool closeAfter;
    int error;
  };
  const std::vector<Case> cases = {
      {std::string(1023, 'x') + "\n", false, 0},
      {std::string(1024, 'x') + "\n", false, EMSGSIZE},
      {"partial", true, EIO},
      {"", true, EIO},
  };
  for (const auto& item : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_TRUE(kw::sendAll(pair[1], item.sent));
    if (item.closeAfter) close(pair[1]);
    int error = 0;
    try {
      EXPECT_EQ(kw::readLine(pair[0]), std::string(1023, 'x'));
    } catch (const kw::PosixError& failure) {
      error = failure.code();
    }
    EXPECT_EQ(error, item.error) << item.sent.size() << " bytes";
    close(pair[0]);
    if (!item.closeAfter) close(pair[1]);
  }
}

TEST_F(SingleInstance, StaleLockIsTakenOver) {
  writeLock(NativeSingleInstance::encode(NativeSingleInstance::Endpoint{9, std::string(72, 'B')}));
  const std::string stale = lockContent();
  NativeSingleInstance second(profile);
  EXPECT_FALSE(second.forwardIfOwned(Request::show));
  ASSERT_TRUE(second.acquire([](Request) {}));
  EXPECT_NE(lockContent(), stale);
  EXPECT_EQ(NativeSingleInstance::decodeEndpoint(lockContent()), second.endpoint());
}

TEST_F(SingleInstance, StopEmptiesTheFileAndReleasesTheLock) {
  NativeSingleInstance owner(profile);
  ASSERT_TRUE(owner.acquire([](Request) {}));
  owner.stop();
  owner.stop();
  ASSERT_TRUE(fs::exists(lockPath()));
  EXPECT_EQ(fs::file_size(lockPath()), 0u);
  EXPECT_FALSE(owner.endpoint());
  NativeSingleInstance next(profile);
  EXPECT_FALSE(next.forwardIfOwned(Request::show));
  EXPECT_TRUE(next.acquire([](Request) {}));
}

TEST_F(SingleInstance, UnsafeLockFilesAreRefused) {
  const fs::path elsewhere = profile / "elsewhere";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"symbolic link",
       [&] {
         writeLock("");
         fs::rename(lockPath(), elsewhere);
         fs::create_symlink(elsewhere, lockPath());
       }},
      {"mode 0644",
       [&] {
         writeLock("");
         chmod(lockPath().c_str(), 0644);
       }},
      {"second hard link",
       [&] {
         writeLock("");
         fs::create_hard_link(lockPath(), elsewhere);
       }},
  };
  for (const auto& item : cases) {
    fs::remove(lockPath());
    fs::remove(elsewhere);
    item.make();
    NativeSingleInstance instance(profile);
    EXPECT_EQ(errorOf([&] { instance.forwardIfOwned(Request::show); }), EACCES) << item.name;
    EXPECT_EQ(errorOf([&] { instance.acquire([](Request) {}); }), EACCES) << item.name;
    EXPECT_FALSE(instance.endpoint()) << item.name;
  }
}

TEST_F(SingleInstance, LaunchRacingTheOwnersStartWaitsForTheEndpoint) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile, received.poster());
  ASSERT_TRUE(owner.acquire(received.handler()));
  const std::string written = lockContent();
  // The lock is held but the endpoint is not written yet.
  ASSERT_EQ(truncate(lockPath().c_str(), 0), 0);

  VirtualUptime clock;
  clock.onSleep = [&](int sleeps) {
    if (sleeps == 3) writeLock(written);
  };
  NativeSingleInstance second(profile);
  EXPECT_TRUE(second.forwardIfOwned(Request::show, clock));
  EXPECT_EQ(clock.sleeps, 3);
  EXPECT_EQ(received.taken(), (std::vector<Request>{Request::show}));
}

TEST_F(SingleInstance, LaunchGivesUpAfterTwoSecondsWithoutEndpoint) {
  writeLock("");
  const int holder = open(lockPath().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  VirtualUptime clock;
  NativeSingleInstance second(profile);
  EXPECT_EQ(errorOf([&] { second.forwardIfOwned(Request::show, clock); }), ETIMEDOUT);
  // Polled every 10 ms for the two seconds.
  EXPECT_NEAR(clock.sleeps, 200, 1);
  close(holder);
}

TEST(NativeStartupRequests, HoldsShowUntilTheWorkspaceIsReady) {
  struct Case {
    Request request;
    bool ready;
    std::optional<Request> result;
    bool pendingShow;
  };
  const std::vector<Case> cases = {
      {Request::show, true, Request::show, false}, {Request::show, false, std::nullopt, true},
      {Request::quiet, true, std::nullopt, false}, {Request::quiet, false, std::nullopt, false},
      {Request::quit, true, Request::quit, false}, {Request::quit, false, Request::quit, false},
  };
  for (const auto& item : cases) {
    kw::NativeStartupRequests requests;
    EXPECT_EQ(requests.receive(item.request, item.ready), item.result);
    EXPECT_EQ(requests.pendingShow, item.pendingShow);
  }
}

TEST(NativeSingleInstanceCoding, MessagesAndEndpointsRoundTrip) {
  EXPECT_EQ(NativeSingleInstance::encode(NativeSingleInstance::Message{"T", Request::quiet}),
            R"({"token":"T","request":"quiet"})");
  EXPECT_EQ(NativeSingleInstance::encode(NativeSingleInstance::Endpoint{8080, "T"}), R"({"port":8080,"token":"T"})");
  EXPECT_FALSE(NativeSingleInstance::decodeMessage(R"({"token":"T","request":"hide"})"));
  EXPECT_FALSE(NativeSingleInstance::decodeEndpoint(R"({"port":70000,"token":"T"})"));
  EXPECT_FALSE(NativeSingleInstance::decodeEndpoint(R"({"port":1.5,"token":"T"})"));
}

}  // namespace
