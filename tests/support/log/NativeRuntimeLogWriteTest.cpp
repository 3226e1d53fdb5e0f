#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/base/UUID.h"
#include "support/log/RuntimeLogRules.h"
#include "support/log/UTCTimestamp.h"
#include "tests/support/files/FaultyFileCalls.h"
#include "tests/support/log/RuntimeLogFixture.h"

namespace fs = std::filesystem;
using kw::JSONValue;
using kw::NativeRuntimeLog;
using kw::testing::FaultyFileCalls;
using kw::testing::modeOf;
using kw::testing::readFile;
using kw::testing::writeFile;

namespace {

using RuntimeLogWrite = kw::testing::RuntimeLogFixture;

std::vector<std::string> keysOf(const JSONValue& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.dictionary()) keys.push_back(key);
  return keys;
}

void makeSizedFile(const fs::path& path, off_t size) {
  writeFile(path, "");
  ::chmod(path.c_str(), 0600);
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

std::vector<std::string> eventsOf(const std::vector<JSONValue>& records) {
  std::vector<std::string> events;
  for (const JSONValue& record : records) events.push_back(record.text("event", ""));
  return events;
}

}  // namespace

TEST(UTCTimestamp, FormatsMillisecondsInUTC) {
  EXPECT_EQ(kw::formatUTCTimestamp(1772356502481), "2026-03-01T09:15:02.481Z");
  EXPECT_EQ(kw::formatUTCTimestamp(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(kw::formatUTCTimestamp(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(kw::formatUTCTimestamp(951782400000), "2000-02-29T00:00:00.000Z");
  // Without the fraction the second below is kept, also before 1970.
  EXPECT_EQ(kw::formatUTCDateTime(1772356502999), "2026-03-01T09:15:02Z");
  EXPECT_EQ(kw::formatUTCDateTime(-1), "1969-12-31T23:59:59Z");
}

TEST(RuntimeLogRules, FieldAllowList) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* key;
    JSONValue value;
    bool survives;
  } cases[] = {
      {"entry", "tap", true},
      {"entry", "Tap", false},
      {"outcome", "network_error", true},
      {"outcome", "network-error", false},
      {"route", std::string(120, 'r'), true},
      {"route", std::string(121, 'r'), false},
      {"route", "v1/chat", false},
      {"route", "chat.send\n", false},
      {"route", "", false},
      {"causeCode", "a_b.c:d-E9", true},
      {"reason", "two words", false},
      {"status", 200, false},
      {"operationId", std::string(128, 'o'), true},
      {"operationId", std::string(129, 'o'), false},
      {"operationId", "op.1", false},
      {"runtimeId", "0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {"requestId", "0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"requestId", "0f8fad5bd9cb469fa16570867728950e", false},
      {"method", "GET", true},
      {"method", "get", false},
      {"durationMs", 0, true},
      {"durationMs", 12.5, true},
      {"durationMs", -0.5, false},
      {"durationMs", inf, false},
      {"durationMs", "12", false},
      {"maxDurationMs", nan, false},
      {"count", 1, true},
      {"count", 0, false},
      {"count", 1.5, false},
      {"count", inf, false},
      {"httpStatus", 100, true},
      {"httpStatus", 599, true},
      {"httpStatus", 600, false},
      {"httpStatus", 200.5, false},
      {"decision", "expire", true},
      {"decision", "later", false},
      {"idempotencyKey", std::string(512, 'k'), true},
      {"idempotencyKey", std::string(513, 'k'), false},
      {"outcomeUnknown", false, true},
      {"outcomeUnknown", "false", false},
      {"message", "anything", false},
      {"token", "secret", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kw::runtimelog::fieldSurvives(c.key, c.value), c.survives) << c.key << " " << kw::writeJSON(c.value);
  }
}

TEST_F(RuntimeLogWrite, RecordIsOneCompactLineOfCleanedFieldsUnderTheFixedMembers) {
  auto log = makeLog();
  log->write("info", "http.completed",
             {{"count", 0},
              {"httpStatus", 200},
              {"token", "secret"},
              {"event", "spoofed"},
              {"runtimeId", "SPOOF"},
              {"source", "backend"}});
  NativeRuntimeLog::flush();
  const std::string written = readFile(logs / "debug.log");
  ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
  EXPECT_EQ(written.back(), '\n');
  EXPECT_EQ(written.find(' '), std::string::npos);

  auto lines = records();
  ASSERT_EQ(lines.size(), 1u);
  const JSONValue& record = lines[0];
  EXPECT_EQ(keysOf(record),
            (std::vector<std::string>{"event", "httpStatus", "level", "levelLabel", "runtimeId", "source", "time"}));
  EXPECT_EQ(record.text("time", ""), "2026-03-01T09:15:02.481Z");
  EXPECT_EQ(record.number("level", 0), 30);
  EXPECT_EQ(record.text("levelLabel", ""), "info");
  EXPECT_EQ(record.text("event", ""), "http.completed");
  EXPECT_EQ(record.text("runtimeId", ""), log->runtimeID());
  EXPECT_EQ(record.text("source", ""), "client");
  EXPECT_EQ(record.number("httpStatus", 0), 200);

  EXPECT_TRUE(kw::isUUIDText(log->runtimeID()));
  EXPECT_TRUE(NativeRuntimeLog::safeID(log->runtimeID()));
  EXPECT_EQ(log->runtimeID(), [&] {
    std::string upper = log->runtimeID();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }());
}

TEST_F(RuntimeLogWrite, OnlyTheFourLevelsAndWellFormedEventNamesAreWritten) {
  auto log = makeLog();
  struct Case {
    const char* level;
    std::string event;
    int number;  // 0: not written
  } cases[] = {
      {"debug", "a.debug", 20},
      {"info", "a.info", 30},
      {"warn", "a.warn", 40},
      {"error", "a.error", 50},
      {"warning", "a.warning", 0},
      {"fatal", "a.fatal", 0},
      {"INFO", "a.upper", 0},
      {"info", "two words", 0},
      {"info", std::string(121, 'e'), 0},
      {"info", std::string(120, 'e'), 30},
      {"info", "ends.with.feed\n", 0},
      {"info", "", 0},
  };
  for (const Case& c : cases) log->write(c.level, c.event, {});
  auto lines = records();
  std::vector<std::pair<std::string, int>> written;
  for (const JSONValue& record : lines) {
    written.emplace_back(record.text("event", ""), static_cast<int>(record.number("level", 0)));
  }
  std::vector<std::pair<std::string, int>> expected;
  for (const Case& c : cases) {
    if (c.number != 0) expected.emplace_back(c.event, c.number);
  }
  EXPECT_EQ(written, expected);
  EXPECT_FALSE(log->writeFailed());
  EXPECT_EQ(standardError(), "");
}

TEST_F(RuntimeLogWrite, FastEventsFoldIntoOneSummaryPerKeyAndMinute) {
  auto log = makeLog();
  log->write("info", "http.summary", {{"route", "chat.send"}, {"durationMs", 12}, {"method", "POST"}});
  advanceTo(1010);
  log->write("info", "http.summary", {{"route", "chat.send"}, {"durationMs", 80}, {"httpStatus", 200}});
  log->write("info", "device.summary", {{"stage", "read"}, {"durationMs", 5}});
  advanceTo(1030);
  log->write("info", "http.summary", {{"route", "chat.send"}, {"durationMs", 40}});
  log->write("info", "http.summary", {{"route", "other"}, {"durationMs", 1}});
  EXPECT_TRUE(records().empty());

  advanceTo(1059.999);
  log->write("info", "tick", {});
  ASSERT_EQ(records().size(), 1u);  // nothing due yet

  advanceTo(1060);  // exactly 60 s after the first chat.send
  log->write("warn", "after", {});
  auto lines = records();
  ASSERT_EQ(lines.size(), 3u);
  const JSONValue& http = lines[1];
  EXPECT_EQ(http.text("event", ""), "http.summary");
  EXPECT_EQ(http.number("level", 0), 30);
  EXPECT_EQ(http.text("route", ""), "chat.send");
  EXPECT_EQ(http.number("count", 0), 3);
  EXPECT_EQ(http.number("maxDurationMs", 0), 80);
  EXPECT_EQ(http.text("time", ""), "2026-03-01T09:16:02.481Z");  // the time of the write that closed it
  EXPECT_EQ(keysOf(http), (std::vector<std::string>{"count", "event", "level", "levelLabel", "maxDurationMs", "route",
                                                    "runtimeId", "source", "time"}));
  EXPECT_EQ(lines[2].text("event", ""), "after");

  // The device read (opened at 1010) and the other route (opened at 1030)
  // are both due at 1090 and come out before the record that closed them.
  advanceTo(1090);
  log->write("info", "later", {});
  lines = records();
  ASSERT_EQ(lines.size(), 6u);
  JSONValue::Object closed;
  for (std::size_t i = 3; i < 5; ++i) closed.emplace(lines[i].text("event", ""), lines[i]);
  EXPECT_EQ(closed.at("device.summary").text("stage", ""), "read");
  EXPECT_EQ(closed.at("device.summary").number("count", 0), 1);
  EXPECT_EQ(closed.at("http.summary").text("route", ""), "other");
  EXPECT_EQ(lines[5].text("event", ""), "later");

  // A new summary for a closed key opens afresh.
  log->write("info", "http.summary", {{"route", "chat.send"}, {"durationMs", 7}});
  advanceTo(1150);
  log->write("info", "flush.me", {});
  lines = records();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[6].number("count", 0), 1);
  EXPECT_EQ(lines[6].number("maxDurationMs", 0), 7);
}

TEST_F(RuntimeLogWrite, SummaryEventsThatDoNotQualifyAreWrittenAsTheyAre) {
  auto log = makeLog();
  log->write("debug", "http.summary", {{"route", "a"}, {"durationMs", 1}});
  log->write("info", "http.summary", {{"route", "a"}});
  log->write("info", "http.summary", {{"route", "a"}, {"durationMs", -1}});
  log->write("info", "http.summary", {{"route", "two words"}, {"durationMs", 1}});
  log->write("info", "http.summary", {{"stage", "a"}, {"durationMs", 1}});
  log->write("info", "device.summary", {{"route", "a"}, {"durationMs", 1}});
  log->write("info", "http.summary", {});
  auto lines = records();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].text("route", ""), "a");
  EXPECT_EQ(lines[0].number("durationMs", -1), 1);
  EXPECT_EQ(lines[3].find("route"), nullptr);  // dropped by the field rule
  EXPECT_EQ(lines[3].number("durationMs", -1), 1);
}

TEST_F(RuntimeLogWrite, RotatesOnlyAboveTwentyMebibytes) {
  auto log = makeLog();
  fs::create_directories(logs);
  makeSizedFile(logs / "debug.log", 20971520);
  log->write("info", "at.limit", {});
  NativeRuntimeLog::flush();
  EXPECT_FALSE(fs::exists(logs / "debug.log.1"));
  EXPECT_GT(fs::file_size(logs / "debug.log"), 20971520u);

  log->write("info", "over.limit", {});
  NativeRuntimeLog::flush();
  ASSERT_TRUE(fs::exists(logs / "debug.log.1"));
  EXPECT_GT(fs::file_size(logs / "debug.log.1"), 20971520u);
  auto lines = records();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text("event", ""), "over.limit");
}

TEST_F(RuntimeLogWrite, RotationKeepsFiveGenerations) {
  auto log = makeLog();
  fs::create_directories(logs);
  for (int n = 1; n <= 5; ++n) writeFile(logs / ("debug.log." + std::to_string(n)), "generation " + std::to_string(n));
  makeSizedFile(logs / "debug.log", 20971521);
  log->write("info", "fresh", {});
  NativeRuntimeLog::flush();

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(logs)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"debug.log", "debug.log.1", "debug.log.2", "debug.log.3", "debug.log.4",
                                             "debug.log.5"}));
  EXPECT_EQ(fs::file_size(logs / "debug.log.1"), 20971521u);
  for (int n = 2; n <= 5; ++n) {
    EXPECT_EQ(readFile(logs / ("debug.log." + std::to_string(n))), "generation " + std::to_string(n - 1));
  }
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(RuntimeLogWrite, CreatesAPrivateFolderAndAPrivateFile) {
  auto log = makeLog("pet.log");
  log->write("info", "first", {});
  NativeRuntimeLog::flush();
  EXPECT_EQ(modeOf(logs), 0700u);
  EXPECT_EQ(modeOf(logs / "pet.log"), 0600u);

  ::chmod((logs / "pet.log").c_str(), 0644);
  log->write("info", "second", {});
  NativeRuntimeLog::flush();
  EXPECT_EQ(modeOf(logs / "pet.log"), 0600u);
  EXPECT_EQ(records("pet.log").size(), 2u);
}

// Every way of planting something under the log's name is refused, nothing
// is written through it, and the failure line appears once however many
// writes fail.
TEST_F(RuntimeLogWrite, RefusesLinkedFoldersAndFiles) {
  struct Case {
    const char* name;
    void (*plant)(const fs::path& profile, const fs::path& elsewhere);
  } cases[] = {
      {"logs folder is a link to a folder",
       [](const fs::path& root, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, root / "logs"); }},
      {"log file is a link",
       [](const fs::path& root, const fs::path& elsewhere) {
         fs::create_directory(root / "logs");
         writeFile(elsewhere / "target", "");
         fs::create_symlink(elsewhere / "target", root / "logs" / "debug.log");
       }},
      {"log file is a dangling link",
       [](const fs::path& root, const fs::path& elsewhere) {
         fs::create_directory(root / "logs");
         fs::create_symlink(elsewhere / "target", root / "logs" / "debug.log");
       }},
      {"log file has a second hard link",
       [](const fs::path& root, const fs::path& elsewhere) {
         fs::create_directory(root / "logs");
         writeFile(root / "logs" / "debug.log", "");
         fs::create_hard_link(root / "logs" / "debug.log", root / "logs" / "other-name");
       }},
      {"log file is a folder",
       [](const fs::path& root, const fs::path&) { fs::create_directories(root / "logs" / "debug.log"); }},
      {"logs is a file", [](const fs::path& root, const fs::path&) { writeFile(root / "logs", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kw::testing::TemporaryFolder profileDir;
    kw::testing::TemporaryFolder elsewhere;
    c.plant(profileDir.path(), elsewhere.path());

    std::string printed;
    NativeRuntimeLog::Environment environment;
    environment.standardError = [&printed](std::string_view text) { printed += text; };
    NativeRuntimeLog log(profileDir.path(), "debug.log", environment);
    for (int i = 0; i < 3; ++i) log.write("error", "attempt", {});
    EXPECT_TRUE(log.writeFailed());
    EXPECT_EQ(printed, "runtime_log_write_failed\n");

    for (const auto& entry : fs::recursive_directory_iterator(elsewhere.path())) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
      }
    }
    if (fs::is_regular_file(profileDir.path() / "logs" / "debug.log")) {
      EXPECT_EQ(fs::file_size(profileDir.path() / "logs" / "debug.log"), 0u);
    }
  }
}

TEST_F(RuntimeLogWrite, FailureLineReturnsOnlyAfterASuccess) {
  auto log = makeLog();
  fs::create_directory(logs);
  fs::create_directory(logs / "debug.log");  // blocks the file
  log->write("info", "one", {});
  log->write("info", "two", {});
  EXPECT_EQ(standardError(), "runtime_log_write_failed\n");

  fs::remove(logs / "debug.log");
  log->write("info", "three", {});
  EXPECT_FALSE(log->writeFailed());

  fs::remove(logs / "debug.log");
  fs::create_directory(logs / "debug.log");
  log->write("info", "four", {});
  EXPECT_TRUE(log->writeFailed());
  EXPECT_EQ(standardError(), "runtime_log_write_failed\nruntime_log_write_failed\n");
}

// Records written while the disk is full are lost, the loss is reported
// once, and the log goes on by itself when there is room again.
TEST_F(RuntimeLogWrite, FullDiskIsReportedOnceAndTheLogGoesOnAfterwards) {
  FaultyFileCalls disk;
  auto log = makeLog("debug.log", &disk);
  log->write("info", "before", {});
  NativeRuntimeLog::flush();
  disk.failWhileNamed({"write"}, ENOSPC);
  for (const char* event : {"lost.one", "lost.two", "lost.three"}) log->write("info", event, {});
  EXPECT_TRUE(log->writeFailed());
  EXPECT_EQ(standardError(), "runtime_log_write_failed\n");

  disk.heal();
  log->write("info", "after", {});
  EXPECT_FALSE(log->writeFailed());
  EXPECT_EQ(eventsOf(records()), (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(standardError(), "runtime_log_write_failed\n");
}

// Each file call of an append broken in turn, for a plain append and for
// one that first rotates a full file away.
TEST_F(RuntimeLogWrite, EachBrokenCallOfAnAppend) {
  struct Case {
    const char* name;
    bool full;  // the current file is past the rotation limit
    std::vector<std::string> calls;
    std::size_t broken;
    bool failed;
  } cases[] = {
      {"open", false, {"open file", "write", "close file"}, 0, true},
      {"write", false, {"open file", "write", "close file"}, 1, true},
      // A failed close after the write loses nothing that can be helped.
      {"close after writing", false, {"open file", "write", "close file"}, 2, false},
      {"close before rotating",
       true,
       {"open file", "close file", "rename", "open file", "write", "close file"},
       1,
       true},
      {"rotating rename", true, {"open file", "close file", "rename", "open file", "write", "close file"}, 2, true},
      {"open after rotating", true, {"open file", "close file", "rename", "open file", "write", "close file"}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kw::testing::TemporaryFolder profileDir;
    const fs::path folder = profileDir / "logs";
    fs::create_directory(folder);
    if (c.full) makeSizedFile(folder / "debug.log", 20971521);

    FaultyFileCalls disk;
    std::string printed;
    NativeRuntimeLog::Environment environment;
    environment.files = &disk;
    environment.standardError = [&printed](std::string_view text) { printed += text; };
    NativeRuntimeLog log(profileDir.path(), "debug.log", environment);
    log.write("info", "first", {});
    NativeRuntimeLog::flush();
    EXPECT_EQ(disk.calls(), c.calls);

    fs::remove_all(folder);
    fs::create_directory(folder);
    if (c.full) makeSizedFile(folder / "debug.log", 20971521);
    disk.failAt(disk.calls().size() + c.broken, EIO);
    log.write("info", "second", {});
    EXPECT_EQ(log.writeFailed(), c.failed);
    EXPECT_EQ(printed, c.failed ? "runtime_log_write_failed\n" : "");

    // A record is written whole or not at all, and a broken rotation leaves
    // the full file where it was.
    const std::string written = readFile(folder / "debug.log");
    const bool recorded = written.find("\"second\"") != std::string::npos;
    EXPECT_EQ(recorded, !c.failed);
    if (c.full && c.broken < 3) {
      EXPECT_EQ(fs::file_size(folder / "debug.log"), 20971521u);
      EXPECT_FALSE(fs::exists(folder / "debug.log.1"));
    }
  }
}

TEST_F(RuntimeLogWrite, RecordsOfAllLogsKeepTheOrderOfTheirCalls) {
  auto debug = makeLog("debug.log");
  auto pet = makeLog("pet.log");
  for (int i = 0; i < 20; ++i) {
    (i % 2 ? pet : debug)->write("info", "n" + std::to_string(i), {});
  }
  debug.reset();  // pending writes outlive the log object
  auto lines = records("debug.log");
  ASSERT_EQ(lines.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i].text("event", ""), "n" + std::to_string(2 * i));
  EXPECT_EQ(records("pet.log").size(), 10u);
}

TEST(NativeRuntimeLog, RefusesFileNamesThatCouldLeaveTheFolder) {
  kw::testing::TemporaryFolder profile;
  for (const char* name : {"", ".", "..", "a/b", "../debug.log", "debug log"}) {
    EXPECT_THROW(NativeRuntimeLog(profile.path(), name), std::invalid_argument) << name;
  }
  NativeRuntimeLog log(profile.path(), "debug.log");
  EXPECT_EQ(log.fileURL(), profile.path() / "logs" / "debug.log");
  EXPECT_FALSE(fs::exists(profile.path() / "logs"));  // touches nothing until the first record
}
