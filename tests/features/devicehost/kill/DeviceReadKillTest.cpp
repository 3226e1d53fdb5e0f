// The device-read runner's process is killed with SIGKILL at each step of
// a poll; a new process over the same folder settles and submits what the
// journal holds: no outcome is lost and no task is read twice.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/records/BackendDeviceReadTask.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"

namespace kw::testing {
namespace {

using kwtest::ProgramRun;
constexpr int kLimitMs = 30000;

JSONValue queued(const std::string& taskId, std::int64_t index) {
  const double deadline = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      600'000);
  return BackendDeviceReadTask{"gen_1", "op-" + taskId, taskId, index, "browser.read", "light",
                               "https://pages.example/" + taskId, deadline}
      .json();
}

struct KillPoint {
  const char* stop;
  const char* firstOutcome;  // "status code" of the outcome the backend kept for t1
};
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.stop; }

class DeviceReadKill : public ::testing::TestWithParam<KillPoint> {
 protected:
  DeviceReadKill() : backend(fake::FakeScenario(), fake::FakeBackend::Options{}) {
    backend.withDevices([](fake::FakeDevicePlane& devices) {
      devices.reads.push_back(queued("t1", 0));
      devices.reads.push_back(queued("t2", 1));
    });
  }
  std::vector<std::string> probe(const char* stop) const {
    return {KW_DEVICE_READ_KILL_PROBE, "poll", backend.endpoint(), folder.path().string(), stop};
  }
  std::vector<std::string> readsLogged() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(folder / "reads.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fake::FakeBackend backend;
  TemporaryFolder folder;
};

TEST_P(DeviceReadKill, TheNextStartSubmitsEveryOutcomeAndReadsNothingTwice) {
  const KillPoint& point = GetParam();
  {
    ProgramRun first(probe(point.stop));
    ASSERT_EQ(first.line(kLimitMs), point.stop);
    ::kill(first.pid(), SIGKILL);
    first.wait(kLimitMs);
  }
  const std::filesystem::path journal = folder / "device" / "device-reads.json";
  ASSERT_TRUE(std::filesystem::exists(journal));
  EXPECT_EQ(modeOf(journal), 0600u);
  EXPECT_EQ(modeOf(folder / "device"), 0700u);

  ProgramRun recover(probe("none"));
  EXPECT_EQ(recover.line(kLimitMs), "left 0");
  EXPECT_EQ(recover.wait(kLimitMs), 0);

  EXPECT_EQ(readsLogged(), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(parseJSON(readFile(journal)).find("records")->array()->size(), 0u);
  for (const auto& entry : std::filesystem::directory_iterator(folder / "device")) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  backend.withDevices([&](fake::FakeDevicePlane& devices) {
    EXPECT_TRUE(devices.reads.empty());
    ASSERT_EQ(devices.outcomes.size(), 2u);
    const JSONValue& first = devices.outcomes.at("t1");
    EXPECT_EQ(first.text("status", "") + " " + first.text("code", "-"), point.firstOutcome);
    EXPECT_EQ(devices.outcomes.at("t2").text("status", ""), "complete");
  });
}

INSTANTIATE_TEST_SUITE_P(Points, DeviceReadKill,
                         ::testing::Values(KillPoint{"pending", "failed execution_unknown"},
                                           KillPoint{"outcome", "complete -"},
                                           KillPoint{"submitted", "complete -"}),
                         [](const ::testing::TestParamInfo<KillPoint>& point) {
                           return std::string(point.param.stop);
                         });

}  // namespace
}  // namespace kw::testing
