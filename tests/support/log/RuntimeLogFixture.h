#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "support/log/NativeRuntimeLog.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {

// A profile folder, a log on it whose clocks the test moves by hand, and
// what the log printed on standard error.
class RuntimeLogFixture : public ::testing::Test {
 protected:
  TemporaryFolder profile;
  std::filesystem::path logs = profile / "logs";
  // Uptime 1000 s at 2026-03-01T09:15:02.481Z.
  VirtualClock clock{Clock::TimePoint(std::chrono::seconds(1000)),
                     Clock::WallTime(std::chrono::milliseconds(1772356502481))};

  // Moves both clocks forward to the given uptime.
  void advanceTo(double uptimeSeconds) {
    clock.advance(Clock::TimePoint(durationFromSeconds(uptimeSeconds)) - clock.now());
  }

  // `files`, when given, must outlive the log's queued writes.
  std::unique_ptr<NativeRuntimeLog> makeLog(const std::string& fileName = "debug.log", FileCalls* files = nullptr) {
    NativeRuntimeLog::Environment environment;
    environment.clock = &clock;
    environment.files = files;
    environment.standardError = [this](std::string_view text) {
      std::lock_guard<std::mutex> lock(mutex_);
      standardError_ += text;
    };
    return std::make_unique<NativeRuntimeLog>(profile.path(), fileName, std::move(environment));
  }

  std::string standardError() {
    NativeRuntimeLog::flush();
    std::lock_guard<std::mutex> lock(mutex_);
    return standardError_;
  }

  // The records of a log file, each line parsed; waits for queued writes.
  std::vector<JSONValue> records(const std::string& fileName = "debug.log") {
    NativeRuntimeLog::flush();
    std::vector<JSONValue> result;
    std::istringstream lines(readFile(logs / fileName));
    for (std::string line; std::getline(lines, line);) result.push_back(parseJSON(line));
    return result;
  }

  // A record line as the log writes it, for files a test lays out by hand.
  static std::string recordLine(const std::string& event, const std::string& extraMembers = "",
                                const std::string& level = "info", int number = 30) {
    return R"({"time":"2026-03-01T09:15:02.481Z","level":)" + std::to_string(number) + R"(,"levelLabel":")" + level +
           R"(","event":")" + event + R"(","runtimeId":"RUN-1","source":"client")" + extraMembers + "}\n";
  }

 private:
  std::mutex mutex_;
  std::string standardError_;
};

}  // namespace kw::testing
