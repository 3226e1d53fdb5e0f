#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "selfcheck/NativeSmokeRun.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "tests/selfcheck/FakeSelfCheckHost.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {

// One smoke run over the fake host in virtual time.
class SmokeRunFixture : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeSelfCheckHost host{executor};
  TemporaryFolder folder;
  NativeSmokeSwitches switches;
  // Virtual seconds from the start of the run to its end.
  double took = 0;

  std::filesystem::path reportFolder() const { return folder.path() / "report"; }

  // Runs to the end (at most `limit` of virtual time) and reads the report;
  // null when none was written.
  JSONValue run(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const double start = host.uptime();
    auto handle = spawn(executor, NativeSmokeRun::run(host, reportFolder(), switches));
    executor.runUntilIdle();
    for (auto waited = std::chrono::milliseconds(0); !handle.isDone() && waited < limit;
         waited += std::chrono::milliseconds(5)) {
      executor.advance(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(handle.isDone());
    took = host.uptime() - start;
    const auto file = reportFolder() / "smoke.json";
    if (!std::filesystem::exists(file)) return JSONValue();
    return parseJSON(readFile(file));
  }
};

}  // namespace kw::testing
