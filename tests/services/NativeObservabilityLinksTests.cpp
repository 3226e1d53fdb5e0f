#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "services/NativeFailureReport.h"
#include "services/NativeObservability.h"
#include "services/NativeUserDefaults.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/log/NativeRuntimeLog.h"

namespace {

using kw::NativeObservability;

TEST(ObservabilityLinks, EditionFactsComeFromTheRegistry) {
  const auto editions = NativeObservability::registryEditions();
  const auto local = editions("local");
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->selfHosted);
  const auto store = editions("mas");
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->selfHosted);
  EXPECT_TRUE(store->sandboxed);
  EXPECT_FALSE(editions("no-such-word"));

  const auto official = NativeObservability::configuration({{"KelwickDistribution", "direct"}}, kw::JSONValue(), {},
                                                           false, editions, "https://k@h/1");
  EXPECT_TRUE(official.enabled);
  EXPECT_EQ(official.edition, "official");
}

TEST(ObservabilityLinks, FailureLinesReachTheRuntimeLog) {
  char pattern[] = "/tmp/kw-failure-log-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path profile = pattern;
  auto log = std::make_shared<kw::NativeRuntimeLog>(profile, "debug.log");
  NativeObservability::State state(
      std::make_shared<kw::MemoryUserDefaults>(),
      [](auto) {
        return kw::NativeDailyReportCap::CivilDay{2024, 1, 1};
      },
      [] { return kw::NativeDailyReportCap::Date(); });
  state.setSink(NativeObservability::sinkFor(log));
  kw::NativeFailureReport::record("review.load_failed", "backend_unreachable", "load", "warn", false, state);
  NativeObservability::failure(*log, "error", "chat.send_failed",
                               std::make_exception_ptr(kw::NativeError("backend_not_connected")), "send");
  kw::NativeRuntimeLog::flush();

  std::ifstream file(log->fileURL());
  std::string line;
  std::vector<kw::JSONValue> records;
  while (std::getline(file, line)) records.push_back(kw::parseJSON(line));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text("event", ""), "review.load_failed");
  EXPECT_EQ(records[1].text("event", ""), "chat.send_failed");
  const std::string last = kw::writeJSON(records[1]);
  EXPECT_NE(last.find(R"("code":"backend_not_connected")"), std::string::npos) << last;
  EXPECT_NE(last.find(R"("stage":"send")"), std::string::npos) << last;
  std::filesystem::remove_all(profile);
}

}  // namespace
