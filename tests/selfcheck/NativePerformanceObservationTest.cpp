#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "selfcheck/NativePerformanceObservation.h"
#include "services/ProcessMetrics.h"
#include "services/SharedEngineProcess.h"
#include "support/async/ManualExecutor.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/selfcheck/ScriptedProcessTree.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

class PerformanceObservation : public ::testing::Test {
 protected:
  ManualExecutor executor;
  ScriptedTree* tree = nullptr;
  std::unique_ptr<NativePerformanceObservation> observation;

  void SetUp() override {
    auto scripted = std::make_unique<ScriptedTree>();
    tree = scripted.get();
    tree->table[100] = process(100, 5000, 1000);
    observation = std::make_unique<NativePerformanceObservation>(executor, std::move(scripted));
  }
};

TEST_F(PerformanceObservation, AFinishWithoutStartSamplesOnceAndReportsThisProcessAlone) {
  const JSONValue metrics(observation->finish());
  EXPECT_EQ(metrics.number("sampleCount", -1), 1);
  EXPECT_EQ(metrics.number("sampledOwnedProcessCount", -1), 1);
  EXPECT_EQ(metrics.number("sampleCadenceMs", -1), 100);
  EXPECT_EQ(metrics.number("missedSamples", -1), 0);
  EXPECT_EQ(metrics.text("source", ""), "linux_proc_stat");
  EXPECT_EQ(*metrics["gpu"], JSONValue::object({{"measured", false}}));
  ASSERT_EQ(metrics.list("processes").size(), 1u);
  const JSONValue& entry = metrics.list("processes")[0];
  EXPECT_EQ(entry.number("pid", 0), 100);
  // Tick counts are text, exact beyond what a double holds.
  EXPECT_EQ(entry.text("systemMachTicks", ""), "18446744073709551000");
  EXPECT_EQ(entry.text("startMachTicks", ""), "5000");
  EXPECT_EQ(entry.number("timebaseNumer", 0), 10000000);
  EXPECT_EQ(entry.number("lifetimePeakPhysicalFootprintBytes", 0), 2000);
  EXPECT_EQ(metrics.number("observedCpuMs", -1), 10);
}

TEST_F(PerformanceObservation, SamplesAtOnceThenEvery100MsUntilFinished) {
  observation->start();
  executor.runUntilIdle();
  EXPECT_EQ(observation->sampleCount(), 1);
  executor.advance(250ms);
  EXPECT_EQ(observation->sampleCount(), 3);
  const JSONValue metrics(observation->finish());
  EXPECT_EQ(metrics.number("sampleCount", -1), 4);
  executor.advance(1s);
  EXPECT_EQ(observation->sampleCount(), 4) << "no sampling after finish";
  EXPECT_FALSE(observation->sampling());
}

TEST_F(PerformanceObservation, PeaksAreSumsOfOneMomentAndEndedHelpersKeepTheirEntries) {
  tree->running = {200};
  tree->listing = {100, 200, 201};
  tree->table[200] = process(200, 6000, 300);
  tree->table[201] = process(201, 6001, 700);
  observation->sample();
  // The helper ends: its guardian is no root of the next sample, and this
  // process grows beyond what the three held together before.
  tree->running.clear();
  tree->listing = {100};
  tree->table[100] = process(100, 5000, 1900);
  observation->sample();
  EXPECT_EQ(tree->rootsAsked, (std::vector<std::vector<std::int32_t>>{{200}, {}}));
  const JSONValue metrics(observation->finish());
  EXPECT_EQ(metrics.number("sampledResidentPeakBytes", 0), 2000) << "1000 + 300 + 700 at one moment";
  EXPECT_EQ(metrics.number("sampledPhysicalFootprintPeakBytes", 0), 1000);
  EXPECT_EQ(metrics.number("sampledOwnedProcessCount", 0), 3);
  EXPECT_EQ(metrics.number("observedCpuMs", 0), 30);
}

TEST_F(PerformanceObservation, FailedListingsAndReadsCountAsMissedWhileTheSampleCounts) {
  // The listing overflows after two ids; one of them has already ended.
  tree->listing = {100, 300};
  tree->listResult = EOVERFLOW;
  observation->sample();
  EXPECT_EQ(observation->missedSamples(), 2) << "one for the listing, one for the read";
  EXPECT_EQ(observation->sampleCount(), 1);
  const JSONValue metrics(observation->finish());
  EXPECT_EQ(metrics.number("missedSamples", 0), 4);
  EXPECT_EQ(metrics.number("sampledOwnedProcessCount", 0), 1);
}

TEST_F(PerformanceObservation, AReusedPidIsASecondProcessAndEntriesSortByPid) {
  tree->listing = {100, 400};
  tree->table[400] = process(400, 7000, 10);
  observation->sample();
  tree->table[400] = process(400, 9000, 10);
  tree->listing = {100, 400, 50};
  tree->table[50] = process(50, 9500, 10);
  const JSONValue metrics(observation->finish());
  std::vector<std::pair<double, std::string>> order;
  for (const JSONValue& entry : metrics.list("processes")) {
    order.emplace_back(entry.number("pid", 0), entry.text("startMachTicks", ""));
  }
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], (std::pair<double, std::string>{50, "9500"}));
  EXPECT_EQ(order[1], (std::pair<double, std::string>{100, "5000"}));
  EXPECT_EQ(std::set<std::string>({order[2].second, order[3].second}), (std::set<std::string>{"7000", "9000"}));
}

struct FixedControl final : NativePerformanceControl {
  explicit FixedControl(double left) : x(left) {}
  const void* window() const override { return this; }
  NativeRect frame() const override { return {x, 0, 10, 10}; }
  double x;
};

TEST_F(PerformanceObservation, PagesAndControlsKeepTheirLatestReport) {
  EXPECT_EQ(observation->page("brannock"), nullptr);
  observation->reportPage("brannock", JSONValue::object({{"loading", true}}));
  observation->reportPage("brannock", JSONValue::object({{"loading", false}}));
  ASSERT_NE(observation->page("brannock"), nullptr);
  EXPECT_EQ(*observation->page("brannock"), JSONValue::object({{"loading", false}}));
  observation->registerControl("tab-todo", std::make_shared<FixedControl>(1));
  observation->registerControl("tab-todo", std::make_shared<FixedControl>(2));
  EXPECT_EQ(observation->control("tab-todo")->frame().x, 2);
  EXPECT_EQ(observation->control("settings-gear"), nullptr);
  // What was registered outlives the sampling.
  observation->finish();
  EXPECT_NE(observation->page("brannock"), nullptr);
}

TEST(PerformanceObservationOfThisProcess, AHelperUnderItsGuardianAddsItsWholeGroup) {
  ManualExecutor executor;
  NativePerformanceObservation observation(executor, NativeProcessTree::system());
  observation.sample();
  auto helper = SharedEngineProcess::start(kwtest::guardianPath(), "/", {kwtest::probePath(), "group"}, {},
                                           SharedEngineProcess::Purpose::ocr);
  const auto ready = kwtest::readLine(helper->output().get());
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0);
  observation.sample();
  EXPECT_EQ(observation.ownedGuardians(), std::vector<std::int32_t>{helper->processIdentifier()});
  const JSONValue metrics(observation.finish());
  std::set<double> pids;
  for (const JSONValue& entry : metrics.list("processes")) pids.insert(entry.number("pid", 0));
  EXPECT_EQ(pids.count(getpid()), 1u);
  EXPECT_EQ(pids.count(helper->processIdentifier()), 1u);
  EXPECT_EQ(pids.count(std::stoi(ready->substr(6))), 1u) << "the helper's child, in the helper's group";
  EXPECT_EQ(pids.size(), 4u);
  EXPECT_GT(metrics.number("sampledResidentPeakBytes", 0), 0);
  helper->terminate();
}

}  // namespace
}  // namespace kw::testing
