#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/LoopbackSocket.h"
#include "services/NativeFailureCode.h"
#include "services/NativeSingleInstance.h"
#include "services/NativeStartupRequests.h"
#include "services/PosixError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/files/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using kw::NativeSingleInstance;
using Request = NativeSingleInstance::Request;
using std::chrono::milliseconds;

// Requests the owner's handler received, in order.
struct ReceivedRequests {
  std::mutex mutex;
  std::vector<Request> list;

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

// Counts the work posted to a manual executor, so that a test can wait
// until the listener has taken in what a client just sent.
class CountingExecutor final : public kw::Executor {
 public:
  explicit CountingExecutor(kw::ManualExecutor& inner) : inner_(inner) {}
  void post(Work work) override {
    inner_.post(std::move(work));
    ++posted;  // after the post: a count seen means the work is queued
  }
  TimerId postAt(kw::Clock::TimePoint deadline, Work work) override { return inner_.postAt(deadline, std::move(work)); }
  void cancelTimer(TimerId timer) override { inner_.cancelTimer(timer); }
  const kw::Clock& clock() const override { return inner_.clock(); }

  std::atomic<int> posted{0};

 private:
  kw::ManualExecutor& inner_;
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

  // A client socket connected to the owner (invalid when refused).
  static kw::UniqueFd connectTo(std::uint16_t port) {
    kw::UniqueFd fd(kw::makeLoopbackSocket());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return fd;
  }

  // A client whose connection an owner serving on `executor` has accepted:
  // the deadline of its line runs.
  kw::UniqueFd servedClient(std::uint16_t port) {
    kw::UniqueFd client = connectTo(port);
    if (client && !executor.runUntil([&] { return executor.pendingTimers() == 1; })) client.reset();
    return client;
  }

  // Everything the owner sends until it closes (empty when it closed without
  // an answer, a reset included: it closes with the rest of a refused line
  // unread); none when it kept the connection open for a second.
  static std::optional<std::string> answerOf(int fd) {
    std::string answer;
    char buffer[16];
    for (;;) {
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got == 0 || (got < 0 && errno == ECONNRESET)) return answer;
      if (got < 0) return std::nullopt;
      answer.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // Sends raw bytes to the owner and gives its whole answer.
  static std::optional<std::string> exchange(std::uint16_t port, const std::string& bytes) {
    const kw::UniqueFd fd = connectTo(port);
    EXPECT_TRUE(fd);
    EXPECT_TRUE(kw::sendAll(fd.get(), bytes));
    return answerOf(fd.get());
  }

  // Whether the owner has closed `fd`: false while it is open and silent.
  static bool closedByOwner(int fd) {
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
  }

  static int errorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const kw::PosixError& error) {
      return error.code();
    }
    return 0;
  }

  // The failure of `action` as it is recorded (its code) and shown.
  static std::pair<std::string, std::string> failureOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& error) {
      return {kw::NativeFailureCode::of(error), error.what()};
    }
    return {};
  }

  // Runs a second launch's forwarding on `executor` in virtual time, moving
  // the clock 10 ms at each retry; `beforeRetry(n)` runs before the n-th.
  // Gives the task's error code (0 when it succeeded) and counts the retries.
  template <class T>
  int forwardInVirtualTime(kw::Task<T> forwarding, int& retries, const std::function<void(int)>& beforeRetry = {}) {
    auto handle = kw::spawn(executor, std::move(forwarding));
    retries = 0;
    for (;;) {
      EXPECT_TRUE(executor.runUntil([&] { return handle.isDone() || executor.pendingTimers() > 0; }));
      if (handle.isDone()) break;
      ++retries;
      if (beforeRetry) beforeRetry(retries);
      executor.advance(milliseconds(10));
    }
    return errorOf([&] { handle.get(); });
  }

  fs::path profile;
  // The owner's main executor; the second launch's too where it runs in
  // virtual time.
  kw::ManualExecutor executor;
};

TEST_F(SingleInstance, NoLockFileMeansNobodyOwnsTheProfile) {
  NativeSingleInstance second(profile);
  EXPECT_FALSE(second.forwardIfOwned(Request::show));
}

TEST_F(SingleInstance, ForwardsShowAndQuitAndAnswersQuietWithoutTheHandler) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile, &executor);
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
  // The handler is scheduled on the main executor before the answer is
  // written, so it is queued there by now.
  EXPECT_TRUE(received.taken().empty());
  executor.runUntilIdle();
  EXPECT_EQ(received.taken(), (std::vector<Request>{Request::show, Request::quit}));

  // A second owner cannot take the held lock.
  NativeSingleInstance rival(profile);
  EXPECT_FALSE(rival.acquire(received.handler()));
}

TEST_F(SingleInstance, WrongTokenIsRefusedWithoutAnswer) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile);
  ASSERT_TRUE(owner.acquire(received.handler()));
  const auto endpoint = *owner.endpoint();
  std::string lastDiffers = endpoint.token;
  lastDiffers.back() = lastDiffers.back() == 'A' ? 'B' : 'A';
  for (const std::string& wrong :
       {std::string(72, 'A'), lastDiffers, endpoint.token.substr(0, 71), endpoint.token + "A"}) {
    EXPECT_EQ(exchange(endpoint.port, NativeSingleInstance::encode({wrong, Request::show}) + "\n"), "") << wrong;
  }

  // A launch that read a wrong token from the file fails with EIO.
  writeLock(NativeSingleInstance::encode(NativeSingleInstance::Endpoint{endpoint.port, lastDiffers}));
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
  NativeSingleInstance owner(profile);
  ASSERT_TRUE(owner.acquire(received.handler()));
  const auto endpoint = *owner.endpoint();
  std::string line = NativeSingleInstance::encode({endpoint.token, Request::show});
  line.resize(1023, ' ');  // JSON allows trailing white space
  EXPECT_EQ(exchange(endpoint.port, line + "\n"), "ok\n");
  EXPECT_EQ(exchange(endpoint.port, line + " \n"), "");
  EXPECT_EQ(received.taken(), (std::vector<Request>{Request::show}));
}

TEST_F(SingleInstance, TricklingPeerGetsOneSecondForItsWholeLineAndGenuineLaunchesGoNext) {
  CountingExecutor serving(executor);
  ReceivedRequests received;
  NativeSingleInstance owner(profile, &executor, &serving);
  ASSERT_TRUE(owner.acquire(received.handler()));
  const auto endpoint = *owner.endpoint();
  const auto start = executor.now();

  const kw::UniqueFd trickler = servedClient(endpoint.port);
  ASSERT_TRUE(trickler);
  const kw::UniqueFd genuine = connectTo(endpoint.port);
  ASSERT_TRUE(genuine);
  ASSERT_TRUE(kw::sendAll(genuine.get(), NativeSingleInstance::encode({endpoint.token, Request::show}) + "\n"));

  // A valid line, one byte every 0.4 s: never a second between two bytes.
  const std::string slow = NativeSingleInstance::encode({endpoint.token, Request::quit}) + "\n";
  const milliseconds pauses[] = {milliseconds(400), milliseconds(400), milliseconds(199)};
  for (std::size_t i = 0; i < std::size(pauses); ++i) {
    const int before = serving.posted;
    ASSERT_TRUE(kw::sendAll(trickler.get(), slow.substr(i, 1)));
    ASSERT_TRUE(executor.runUntil([&] { return serving.posted > before; }));  // the listener took the byte
    executor.advance(pauses[i]);
    EXPECT_FALSE(closedByOwner(trickler.get())) << "after byte " << i;
  }
  executor.advance(milliseconds(1));
  EXPECT_EQ(executor.now() - start, std::chrono::seconds(1));
  EXPECT_EQ(answerOf(trickler.get()), "") << "a second after its accept the slow line is dropped unanswered";

  // The launch queued behind it is served next, without the clock moving.
  ASSERT_TRUE(executor.runUntil(
      [&] {
        pollfd item{genuine.get(), POLLIN, 0};
        return poll(&item, 1, 0) == 1;
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(answerOf(genuine.get()), "ok\n");
  EXPECT_EQ(executor.now() - start, std::chrono::seconds(1));
  executor.runUntilIdle();
  EXPECT_EQ(received.taken(), (std::vector<Request>{Request::show}));
}

TEST_F(SingleInstance, StopDuringASlowLineReturnsAtOnceAndFreesTheProfile) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile, &executor, &executor);
  ASSERT_TRUE(owner.acquire(received.handler()));
  const auto endpoint = *owner.endpoint();
  const auto start = executor.now();
  const kw::UniqueFd trickler = servedClient(endpoint.port);
  ASSERT_TRUE(trickler);
  ASSERT_TRUE(kw::sendAll(trickler.get(), "{"));

  owner.stop();
  EXPECT_EQ(fs::file_size(lockPath()), 0u);
  NativeSingleInstance next(profile);
  EXPECT_FALSE(next.forwardIfOwned(Request::show));

  // The listener ends as soon as its executor runs, with no time passing:
  // the slow peer is dropped unanswered and the port is closed.
  executor.runUntilIdle();
  EXPECT_EQ(executor.now(), start);
  EXPECT_EQ(executor.pendingTimers(), 0u);
  EXPECT_EQ(answerOf(trickler.get()), "");
  EXPECT_FALSE(connectTo(endpoint.port));
  EXPECT_TRUE(received.taken().empty());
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
  auto withMode = [&](mode_t mode) {
    return [this, mode] {
      writeLock("");
      chmod(lockPath().c_str(), mode);
    };
  };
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
      {"mode 0644", withMode(0644)},
      {"mode 0640", withMode(0640)},
      {"mode 0604", withMode(0604)},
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
    // Nothing starts on the profile until the file goes: the failure names
    // it, as recorded and as shown.
    for (const auto& [code, message] : {failureOf([&] { instance.forwardIfOwned(Request::show); }),
                                        failureOf([&] { instance.acquire([](Request) {}); })}) {
      EXPECT_EQ(code, "unsafe_native_lock") << item.name;
      EXPECT_NE(message.find(lockPath().string()), std::string::npos) << item.name << ": " << message;
      EXPECT_TRUE(message.ends_with(": remove it and start again")) << item.name << ": " << message;
    }
  }
}

TEST_F(SingleInstance, LaunchRacingTheOwnersStartWaitsForTheEndpoint) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile, &executor);
  ASSERT_TRUE(owner.acquire(received.handler()));
  const std::string written = lockContent();
  // The lock is held but the endpoint is not written yet.
  ASSERT_EQ(truncate(lockPath().c_str(), 0), 0);

  NativeSingleInstance second(profile);
  int retries = 0;
  const int error = forwardInVirtualTime(second.forwardIfOwnedAsync(Request::show), retries, [&](int retry) {
    if (retry == 3) writeLock(written);
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(retries, 3);
  EXPECT_EQ(received.taken(), (std::vector<Request>{Request::show}));
}

TEST_F(SingleInstance, LaunchGivesUpAfterTwoSecondsWithoutAUsableEndpoint) {
  ReceivedRequests received;
  NativeSingleInstance owner(profile);
  ASSERT_TRUE(owner.acquire(received.handler()));
  const auto endpoint = *owner.endpoint();
  struct Case {
    const char* name;
    std::string content;
  };
  // A token one character short is never sent: the owner would refuse it,
  // and the launch would fail at once instead of waiting for the endpoint.
  const std::vector<Case> cases = {
      {"not written yet", ""},
      {"token one short",
       NativeSingleInstance::encode(NativeSingleInstance::Endpoint{endpoint.port, endpoint.token.substr(0, 71)})},
  };
  for (const auto& item : cases) {
    writeLock(item.content);
    NativeSingleInstance second(profile);
    int retries = 0;
    EXPECT_EQ(forwardInVirtualTime(second.forwardIfOwnedAsync(Request::show), retries), ETIMEDOUT) << item.name;
    // Retried every 10 ms for the two seconds.
    EXPECT_NEAR(retries, 200, 1) << item.name;
  }
  EXPECT_TRUE(received.taken().empty());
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
