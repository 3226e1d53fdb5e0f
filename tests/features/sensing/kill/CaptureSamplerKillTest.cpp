// The sampler's process is killed with SIGKILL at each point of an upload;
// a new process over the same folder must settle the batch without posting
// it twice and without keeping a screenshot that was never confirmed.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"

namespace kw::testing {
namespace {

using kwtest::ProgramRun;
constexpr int kLimitMs = 30000;

// The probe program run with `arguments`.
std::vector<std::string> probe(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), KW_CAPTURE_SAMPLER_PROBE);
  return arguments;
}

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
    ProgramRun submit(probe({"submit", backend.endpoint(), folder.path().string(), c.stop}));
    ASSERT_EQ(submit.line(kLimitMs), "buffered");
    if (c.holdAnswer) {
      bool stored = false;
      for (int i = 0; i < 2000 && !stored; ++i) {
        backend.withActivity([&](fake::FakeActivityPlane& activity) { stored = !activity.batches.empty(); });
        if (!stored) ::usleep(10'000);
      }
      ASSERT_TRUE(stored);
    } else {
      ASSERT_EQ(submit.line(kLimitMs), c.stop);
    }
    ::kill(submit.pid(), SIGKILL);
    submit.wait(kLimitMs);
  }
  backend.withActivity([](fake::FakeActivityPlane& activity) { activity.holdWriteAnswers = false; });
  if (c.holdAnswer) backend.release();
  const kw::JSONValue before = parseJSON(readFile(folder / "capture-operations.json"));
  ASSERT_EQ(before.list("operationIds").size(), 1u);
  const std::string id = before.list("operationIds")[0].text();

  ProgramRun recover(probe({"recover", backend.endpoint(), folder.path().string(), "none"}));
  EXPECT_EQ(recover.line(kLimitMs), "left 0");
  EXPECT_EQ(recover.wait(kLimitMs), 0);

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
