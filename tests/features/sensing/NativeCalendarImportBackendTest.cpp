#include <sys/stat.h>
#include <unicode/timezone.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/sensing/NativeCalendarImportController.h"
#include "features/sensing/NativeCalendarSources.h"
#include "features/sensing/NativeRemoteArtifactCache.h"
#include "platform/linux/IcsCalendarStore.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/Base64.h"
#include "support/base/Digest.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/support/files/TemporaryFolder.h"

// The calendar import and the remote artifact cache against the fake
// backend on loopback: the real session and routes, and the calendar store
// over a real iCalendar file watched with inotify.
namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::writeFile;

std::shared_ptr<NativeBackendSession> sessionOf(fake::FakeBackend& backend, const HttpConfiguration& configuration) {
  fake::FakeAccount account = backend.account();
  BackendBinding binding =
      BackendBinding::make(backend.endpoint(), account.serverId, account.accountId, account.deviceId, account.generation);
  auto client = BackendClient::make(binding, account.tokens.front(), nullptr, configuration, "en-US", nullptr);
  return std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
}

const char* const schedule =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nX-WR-CALNAME:Work\r\n"
    // Mondays and Thursdays from 5 January: Monday the 12th left out,
    // Thursday the 15th moved to Friday afternoon.
    "BEGIN:VEVENT\r\nUID:weekly@test\r\nSUMMARY:Planning\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\nEXDATE:20260112T100000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:weekly@test\r\nSUMMARY:Planning\r\nRECURRENCE-ID:20260115T100000Z\r\n"
    "DTSTART:20260116T140000Z\r\nDTEND:20260116T150000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:cancelled@test\r\nSUMMARY:Dropped\r\nSTATUS:CANCELLED\r\n"
    "DTSTART:20260113T100000Z\r\nDTEND:20260113T110000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:holiday@test\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20260114\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:meeting@test\r\nSUMMARY:Call 555-123-4567\r\nDTSTART:20260115T090000Z\r\n"
    "DTEND:20260115T093000Z\r\nORGANIZER:mailto:me@example.com\r\nATTENDEE:mailto:ann@example.com\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:alone@test\r\nSUMMARY:Focus\r\nDTSTART:20260116T090000Z\r\nDTEND:20260116T120000Z\r\n"
    "ORGANIZER:mailto:me@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class CalendarImportOverLoopback : public testing::FakeBackendTest {
 protected:
  CalendarImportOverLoopback() {
    NativeLocalization::setLanguage("en-US");
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    std::filesystem::create_directories(clientFolder);
    writeFile(calendarFile, schedule);
    NativeCalendarSources::save(sourcesFile, {std::filesystem::canonical(calendarFile)});
    // Saved on in the older form: every calendar is included at the first pass.
    writeFile(clientFolder / "calendar-import.json", R"({"enabled":true})");
  }

  std::shared_ptr<NativeCalendarImportController> make() {
    platform::IcsCalendarStore::Environment environment;
    environment.post = [this](std::function<void()> work) { executor.post(std::move(work)); };
    environment.postAfter = [this](std::chrono::milliseconds delay, std::function<void()> work) {
      executor.postAfter(delay, std::move(work));
    };
    environment.runOnWorker = [](std::function<void()> work) { ThreadPoolExecutor::shared().post(std::move(work)); };
    environment.choose = [](std::function<void(platform::IcsCalendarStore::Paths)> done) { done({}); };
    environment.loadSources = [this] { return NativeCalendarSources::load(sourcesFile); };
    environment.saveSources = [this](const platform::IcsCalendarStore::Paths& paths) {
      NativeCalendarSources::save(sourcesFile, paths);
    };
    auto session = sessionOf(backend, configuration);
    return std::make_shared<NativeCalendarImportController>(
        executor, std::make_shared<platform::IcsCalendarStore>(environment), clientFolder / "calendar-import.json",
        [] { return CalendarTime(std::chrono::sys_days(std::chrono::January / 12 / 2026)); },
        [this, session](std::vector<CalendarSnapshotEvent> events) -> Task<void> {
          ++uploads;
          savedClearPendingAtUpload = parseJSON(readFile(clientFolder / "calendar-import.json")).find("clearPending")->boolean().value_or(false);
          co_await session->replaceCalendarSnapshot(std::move(events));
          ++accepted;
        });
  }

  JSONValue received() {
    JSONValue events;
    backend.withActivity([&](fake::FakeActivityPlane& activity) { events = activity.calendarEvents.value_or(JSONValue()); });
    return events;
  }

  // Waits for the watcher's word of a change (a timer beside the import's
  // own) and lets the burst settle.
  void settle() {
    const std::size_t before = executor.pendingTimers();
    ASSERT_TRUE(executor.runUntil([&] { return executor.pendingTimers() > before; }));
    executor.advance(platform::IcsCalendarStore::settleTime);
  }

  testing::TemporaryFolder folder;
  std::filesystem::path clientFolder = folder / "native-client";
  std::filesystem::path sourcesFile = clientFolder / "calendar-sources.json";
  std::filesystem::path calendarFile = folder / "work.ics";
  int uploads = 0;
  int accepted = 0;
  bool savedClearPendingAtUpload = false;
};

TEST_F(CalendarImportOverLoopback, AChosenFileBecomesOneHashedRedactedSnapshot) {
  auto import = make();
  testing::runToEnd(executor, import->start());
  ASSERT_EQ(accepted, 1);
  ASSERT_EQ(import->calendars().size(), 1u);
  EXPECT_EQ(import->calendars()[0].title, "Work");

  const JSONValue events = received();
  std::multiset<std::string> keys;
  std::set<std::string> titles, withOthers;
  std::set<double> weeklyStarts;
  for (const JSONValue& event : *events.array()) {
    keys.insert(event.text("sourceKey", ""));
    if (event.text("sourceKey", "") == sha256Hex("weekly@test")) weeklyStarts.insert(event.find("start")->number().value_or(0));
    titles.insert(event.text("title", ""));
    if (event.find("withOthers")->boolean().value_or(false)) withOthers.insert(event.text("title", ""));
  }
  // The window of 11 January 22:00 to 20 January 00:00: of the series,
  // the moved occurrence and Monday the 19th, under one key.
  EXPECT_EQ(keys, (std::multiset<std::string>{sha256Hex("weekly@test"), sha256Hex("weekly@test"),
                                               sha256Hex("holiday@test"), sha256Hex("meeting@test"),
                                               sha256Hex("alone@test")}));
  EXPECT_EQ(weeklyStarts, (std::set<double>{1'768'572'000'000.0, 1'768'816'800'000.0}));
  EXPECT_EQ(titles, (std::set<std::string>{"Planning", "Holiday", "Call [REDACTED_PHONE]", "Focus"}));
  EXPECT_EQ(withOthers, std::set<std::string>{"Call [REDACTED_PHONE]"});
  import->stop();
}

TEST_F(CalendarImportOverLoopback, AnEditorsSaveIsOnePassAndDeletingTheFileClearsTheBackend) {
  auto import = make();
  testing::runToEnd(executor, import->start());
  ASSERT_EQ(accepted, 1);

  writeFile(folder / "work.ics.tmp", std::string(schedule).replace(std::string(schedule).find("Focus"), 5, "Deep work"));
  std::filesystem::rename(folder / "work.ics.tmp", calendarFile);
  settle();
  ASSERT_TRUE(executor.runUntil([&] { return accepted == 2; }));
  executor.runUntilIdle();
  EXPECT_EQ(uploads, 2);
  EXPECT_NE(writeJSON(received()).find("Deep work"), std::string::npos);

  std::filesystem::remove(calendarFile);
  settle();
  ASSERT_TRUE(executor.runUntil([&] { return accepted == 3; }));
  executor.runUntilIdle();
  EXPECT_FALSE(import->enabled());
  EXPECT_EQ(import->notice(), NativeCalendarImportController::accessOffNotice);
  EXPECT_TRUE(savedClearPendingAtUpload);
  EXPECT_EQ(received(), JSONValue(JSONValue::Array{}));
  EXPECT_EQ(parseJSON(readFile(clientFolder / "calendar-import.json")).find("clearPending")->boolean(), false);
  import->stop();
}

TEST_F(CalendarImportOverLoopback, ARuleRepeatingEverySecondSendsNothing) {
  writeFile(calendarFile,
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:flood@test\r\n"
            "DTSTART:20260112T000000Z\r\nDURATION:PT1S\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  auto import = make();
  testing::runToEnd(executor, import->start());
  EXPECT_EQ(uploads, 1);
  EXPECT_EQ(accepted, 0);
  EXPECT_FALSE(received().array());
  EXPECT_EQ(import->notice(), NativeCalendarImportController::syncPendingNotice);
  import->stop();
}

// A PNG of three parts kept by the backend.
class RemoteArtifactOverLoopback : public testing::FakeBackendTest {
 protected:
  static fake::FakeScenario scenario() {
    fake::FakeScenario made;
    std::string png = "\x89PNG\r\n\x1a\n";
    png.resize(2 * BackendArtifactPart::partSize + 5000, 'p');
    made.domain = JSONValue::object({{"artifacts", JSONValue::array({JSONValue::object({{"artifactId", "art-1"},
                                                                                         {"attachmentId", "att-1"},
                                                                                         {"mimeType", "image/png"},
                                                                                         {"base64", encodeBase64(png)}})})}});
    return made;
  }
  RemoteArtifactOverLoopback() : FakeBackendTest(scenario()) {}

  testing::TemporaryFolder folder;
};

TEST_F(RemoteArtifactOverLoopback, ThePartsBecomeOnePrivateFileAndAChangeMidwayFails) {
  auto session = sessionOf(backend, configuration);
  const auto directory = folder / "remote-artifacts";
  bool changeAfterDescriptor = false;
  NativeRemoteArtifactCache cache(directory, [&, session](std::string id, std::optional<std::int64_t> part) -> Task<BackendArtifactPart> {
    if (changeAfterDescriptor && part == 1) {
      backend.withDomain([](fake::FakeDomainPlane& domain) { domain.artifacts["art-1"].bytes[10] ^= 1; });
    }
    co_return co_await session->artifact(std::move(id), part);
  });
  const std::filesystem::path file = testing::runToEnd(executor, cache.download("art-1"));
  EXPECT_EQ(file.extension(), ".png");
  EXPECT_EQ(readFile(file).size(), 2 * BackendArtifactPart::partSize + 5000);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  changeAfterDescriptor = true;
  const auto failure = testing::failureOf<BackendFailure>(executor, cache.download("art-1"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), "artifact_changed");
  // Only the earlier download is left: no partial file.
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<std::filesystem::path>{file});
}

}  // namespace
}  // namespace kw
