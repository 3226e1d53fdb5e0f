// The sampler's process is killed with SIGKILL at each point of an upload;
// a new process over the same folder must settle the batch without posting
// it twice and without keeping a screenshot that was never confirmed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {
namespace {

class Probe {
 public:
  explicit Probe(std::vector<std::string> arguments) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv;
      std::string program = KW_CAPTURE_SAMPLER_PROBE;
      argv.push_back(program.data());
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Probe() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
  }
  std::string line() {
    std::string text;
    char c;
    while (::read(out_, &c, 1) == 1) {
      if (c == '\n') return text;
      text += c;
    }
    return text;
  }
  void kill() { ::kill(pid_, SIGKILL); }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

struct KillCase {
  const char* stop;
  bool holdAnswer;
  std::size_t stored;  // batches the backend holds in the end
  friend void PrintTo(const KillCase& c, std::ostream* out) { *out << c.stop; }
};

class CaptureSamplerKill : public ::testing::TestWithParam<KillCase> {
 protected:
  CaptureSamplerKill() : backend(fake::FakeScenario(), fake::FakeBackend::Options{}) {
    backend.withActivity([](fake::FakeActivityPlane& activity) { activity.captureEnabled = true; });
  }
  std::size_t pngs() const {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "artifacts", error)) {
      count += entry.path().extension() == ".png";
    }
    return count;
  }
  fake::FakeBackend backend;
  TemporaryFolder folder;
};

TEST_P(CaptureSamplerKill, TheNextProcessSettlesTheBatchOnce) {
  const KillCase& c = GetParam();
  backend.withActivity([&](fake::FakeActivityPlane& activity) { activity.holdWriteAnswers = c.holdAnswer; });
  {
    Probe submit({"submit", backend.endpoint(), folder.path().string(), c.stop});
    ASSERT_EQ(submit.line(), "buffered");
    if (c.holdAnswer) {
      bool stored = false;
      for (int i = 0; i < 2000 && !stored; ++i) {
        backend.withActivity([&](fake::FakeActivityPlane& activity) { stored = !activity.batches.empty(); });
        if (!stored) ::usleep(10'000);
      }
      ASSERT_TRUE(stored);
    } else {
      ASSERT_EQ(submit.line(), c.stop);
    }
    submit.kill();
    submit.wait();
  }
  backend.withActivity([](fake::FakeActivityPlane& activity) { activity.holdWriteAnswers = false; });
  if (c.holdAnswer) backend.release();
  const kw::JSONValue before = parseJSON(readFile(folder / "capture-operations.json"));
  ASSERT_EQ(before.list("operationIds").size(), 1u);
  const std::string id = before.list("operationIds")[0].text();

  Probe recover({"recover", backend.endpoint(), folder.path().string(), "none"});
  EXPECT_EQ(recover.line(), "left 0");
  EXPECT_EQ(recover.wait(), 0);

  backend.withActivity([&](fake::FakeActivityPlane& activity) {
    EXPECT_EQ(activity.batches.size(), c.stored);
    EXPECT_EQ(activity.batchPosts, static_cast<std::int64_t>(c.stored)) << "posted after the restart";
  });
  EXPECT_EQ(parseJSON(readFile(folder / "capture-operations.json")).list("operationIds").size(), 0u);
  // The screenshot of the killed process was never confirmed; the new step's own
  // screenshot is the only one left.
  EXPECT_EQ(pngs(), 1u);
  std::size_t receiptReads = 0;
  for (const fake::FakeRequest& request : backend.requests()) {
    receiptReads += request.path.find("activity/receipt") != std::string::npos;
  }
  EXPECT_EQ(receiptReads, 1u);
}

INSTANTIATE_TEST_SUITE_P(Points, CaptureSamplerKill,
                         ::testing::Values(KillCase{"journaled", false, 0}, KillCase{"stored", true, 1},
                                           KillCase{"received", false, 1}),
                         [](const ::testing::TestParamInfo<KillCase>& point) { return std::string(point.param.stop); });

}  // namespace
}  // namespace kw::testing
