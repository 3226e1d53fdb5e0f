#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "services/NativeFailureReport.h"
#include "services/NativeObservability.h"
#include "services/NativeUserDefaults.h"
#include "support/base/LocalFileError.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"

namespace {

using kw::NativeDailyReportCap;
using kw::NativeObservability;
using Date = NativeDailyReportCap::Date;

// A reporter that remembers what it was asked to send.
class RecordingReporter final : public kw::CrashReporter {
 public:
  struct Sent {
    std::string text;
    std::string level;
    std::map<std::string, std::string> tags;
    std::vector<std::string> fingerprint;
  };
  void start(kw::CrashReporterOptions started) override { options = std::move(started); }
  void captureMessage(const std::string& text, const std::string& level, const std::map<std::string, std::string>& tags,
                      const std::vector<std::string>& fingerprint) override {
    sent.push_back({text, level, tags, fingerprint});
  }
  void addBreadcrumb(kw::CrashBreadcrumb) override {}
  kw::CrashReporterOptions options;
  std::vector<Sent> sent;
};

// Log lines as "level event {fields}".
struct RecordingLog {
  std::vector<std::string> lines;
  kw::RuntimeLogSink sink() {
    return [this](std::string_view level, std::string_view event, const kw::JSONValue::Object& fields) {
      lines.push_back(std::string(level) + " " + std::string(event) + " " + kw::writeJSON(kw::JSONValue(fields)));
    };
  }
};

// A calendar in UTC, so that tests do not depend on the machine's zone.
NativeDailyReportCap::CivilDay utcDay(Date date) {
  const auto days = std::chrono::floor<std::chrono::days>(date);
  const std::chrono::year_month_day ymd{days};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

Date utc(int year, unsigned month, unsigned day, int hour = 12) {
  return std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours(hour);
}

class FailureReports : public testing::Test {
 protected:
  FailureReports()
      : defaults(std::make_shared<kw::MemoryUserDefaults>()),
        state(defaults, utcDay, [this] { return now; }),
        reporter(std::make_shared<RecordingReporter>()) {}

  void enable() {
    NativeObservability::Configuration configuration;
    configuration.enabled = true;
    configuration.distribution = "local";
    configuration.edition = "official";
    NativeObservability::start(configuration, false, reporter, state);
  }

  Date now = utc(2024, 3, 5);
  std::shared_ptr<kw::MemoryUserDefaults> defaults;
  NativeObservability::State state;
  std::shared_ptr<RecordingReporter> reporter;
  RecordingLog log;
};

TEST_F(FailureReports, RecordLogsCheckedFieldsAndSendsOneMessageEvent) {
  state.setSink(log.sink());
  enable();
  kw::NativeFailureReport::record("review.load_failed", "backend_unreachable", "load", "warn", true, state);
  kw::NativeFailureReport::record("chat.send_failed", "bad code!", "", "error", true, state);
  kw::NativeFailureReport::record("quiet.only_logged", "x", "s", "info", false, state);

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           R"(warn review.load_failed {"code":"backend_unreachable","stage":"load"})",
                           R"(error chat.send_failed {"code":"unknown:text","stage":"unknown"})",
                           R"(info quiet.only_logged {"code":"x","stage":"s"})",
                       }));
  ASSERT_EQ(reporter->sent.size(), 2u);
  const auto& first = reporter->sent[0];
  EXPECT_EQ(first.text, "review.load_failed:backend_unreachable");
  EXPECT_EQ(first.level, "warning");
  EXPECT_EQ(first.tags, (std::map<std::string, std::string>{{"code", "backend_unreachable"}, {"stage", "load"}}));
  EXPECT_EQ(first.fingerprint, (std::vector<std::string>{"macos", "review.load_failed", "backend_unreachable"}));
  EXPECT_EQ(reporter->sent[1].text, "chat.send_failed:unknown:text");
  EXPECT_EQ(reporter->sent[1].level, "error");
}

TEST_F(FailureReports, AnErrorIsLoggedAndSentByTheCodeItCarries) {
  state.setSink(log.sink());
  enable();
  kw::NativeFailureReport::record("review.load_failed", std::make_exception_ptr(kw::BackendFailure("not_served")),
                                  "load", "warn", true, state);
  NativeObservability::failure(log.sink(), "error", "connection.failed",
                               std::make_exception_ptr(kw::LocalFileError::damaged(
                                   "invalid_local_preferences", "native-client/preferences.json", "line 1, column 2")),
                               "initialization", state);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           R"(warn review.load_failed {"code":"not_served","stage":"load"})",
                           R"(error connection.failed {"code":"invalid_local_preferences","stage":"initialization"})",
                       }));
  ASSERT_EQ(reporter->sent.size(), 2u);
  EXPECT_EQ(reporter->sent[0].text, "review.load_failed:not_served");
  EXPECT_EQ(reporter->sent[1].text, "connection.failed:invalid_local_preferences");
}

TEST_F(FailureReports, CodeAndStageLengthLimits) {
  state.setSink(log.sink());
  kw::NativeFailureReport::record("e", std::string(120, 'c'), std::string(121, 's'), "error", false, state);
  kw::NativeFailureReport::record("e", std::string(121, 'c'), "ok", "error", false, state);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "error e {\"code\":\"" + std::string(120, 'c') + "\",\"stage\":\"unknown\"}");
  EXPECT_EQ(log.lines[1], R"(error e {"code":"unknown:text","stage":"ok"})");
}

TEST_F(FailureReports, NothingIsSentBeforeReportingStartsAndNothingLoggedWithoutSink) {
  kw::NativeFailureReport::record("e", "c", "s", "error", true, state);
  EXPECT_TRUE(reporter->sent.empty());
  EXPECT_TRUE(log.lines.empty());
  // The explicit log of `failure` is written whatever the sink.
  NativeObservability::failure(log.sink(), "error", "e",
                               std::make_exception_ptr(kw::NativeError("backend_not_connected")), "connect", state);
  EXPECT_EQ(log.lines, (std::vector<std::string>{R"(error e {"code":"backend_not_connected","stage":"connect"})"}));
  EXPECT_TRUE(reporter->sent.empty());
}

TEST_F(FailureReports, PerRunLimitCountsEachEventAndCode) {
  enable();
  for (int i = 0; i < 5; ++i) NativeObservability::failure({}, "error", "a", {}, "s", state);
  EXPECT_EQ(reporter->sent.size(), 3u);
  state.report("a", "other_code", "s", "error");
  state.report("b", "unknown:none", "s", "error");
  EXPECT_EQ(reporter->sent.size(), 5u);
  // The separator keeps pairs that run together apart.
  kw::NativeReportLimiter limiter(1);
  EXPECT_TRUE(limiter.admit("ab", "c"));
  EXPECT_TRUE(limiter.admit("a", "bc"));
  EXPECT_FALSE(limiter.admit("ab", "c"));
  // A new run starts counting again.
  kw::NativeReportLimiter nextRun(3);
  EXPECT_TRUE(nextRun.admit("ab", "c"));
}

TEST_F(FailureReports, DailyCapOfTenLogsItsFirstRefusalOnce) {
  state.setSink(log.sink());
  enable();
  for (int i = 0; i < 12; ++i) state.report("event", "code_" + std::to_string(i), "s", "error");
  EXPECT_EQ(reporter->sent.size(), 10u);
  EXPECT_EQ(log.lines, (std::vector<std::string>{R"(info crash_report.daily_cap_reached {"count":10})"}));
  EXPECT_EQ(defaults->integer(NativeDailyReportCap::kCountKey), 10);
  EXPECT_EQ(defaults->string(NativeDailyReportCap::kDayKey), "2024-03-05");

  // The next local day counts from one again.
  now = utc(2024, 3, 6, 0);
  state.report("event", "tomorrow", "s", "error");
  EXPECT_EQ(reporter->sent.size(), 11u);
  EXPECT_EQ(defaults->integer(NativeDailyReportCap::kCountKey), 1);
  EXPECT_EQ(defaults->boolean(NativeDailyReportCap::kBlockedLoggedKey), false);
}

TEST_F(FailureReports, DailyCountSurvivesARestartAndPerRunRefusalsDoNotCount) {
  enable();
  for (int i = 0; i < 5; ++i) state.report("same", "code", "s", "error");
  EXPECT_EQ(defaults->integer(NativeDailyReportCap::kCountKey), 3);

  // Another run on the same day shares the defaults.
  NativeObservability::State nextRun(defaults, utcDay, [this] { return now; });
  auto nextReporter = std::make_shared<RecordingReporter>();
  NativeObservability::Configuration configuration;
  configuration.enabled = true;
  NativeObservability::start(configuration, false, nextReporter, nextRun);
  for (int i = 0; i < 10; ++i) nextRun.report("other", "code_" + std::to_string(i), "s", "error");
  EXPECT_EQ(nextReporter->sent.size(), 7u);
}

TEST(NativeDailyReportCap, DayStampIsZeroPadded) {
  NativeDailyReportCap cap(10, std::make_shared<kw::MemoryUserDefaults>(), utcDay, [] { return Date(); });
  EXPECT_EQ(cap.dayStamp(utc(2024, 3, 5)), "2024-03-05");
  NativeDailyReportCap early(
      10, std::make_shared<kw::MemoryUserDefaults>(),
      [](Date) {
        return NativeDailyReportCap::CivilDay{987, 1, 2};
      },
      [] { return Date(); });
  EXPECT_EQ(early.dayStamp(Date()), "0987-01-02");
  NativeDailyReportCap missing(
      10, std::make_shared<kw::MemoryUserDefaults>(), [](Date) { return NativeDailyReportCap::CivilDay{}; },
      [] { return Date(); });
  EXPECT_EQ(missing.dayStamp(Date()), "0000-00-00");
}

TEST(NativeDailyReportCap, CurrentCalendarFollowsTheTimeZone) {
  // 2024-03-05T23:30Z is already the 6th east of UTC.
  const Date lateEvening = utc(2024, 3, 5, 23) + std::chrono::minutes(30);
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  const auto tokyo = NativeDailyReportCap::currentCalendar();
  setenv("TZ", "UTC", 1);
  tzset();
  const auto utcCalendar = NativeDailyReportCap::currentCalendar();
  unsetenv("TZ");
  EXPECT_EQ(tokyo(lateEvening).day, 6);
  EXPECT_EQ(utcCalendar(lateEvening).day, 5);
}

}  // namespace
