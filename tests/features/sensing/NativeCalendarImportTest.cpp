#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/sensing/NativeCalendarImportController.h"
#include "features/sensing/NativeCalendarSources.h"
#include "platform/fake/FakeCalendarStore.h"
#include "support/async/ManualExecutor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Spawn.h"
#include "support/base/Digest.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using platform::FakeCalendarStore;
using testing::TemporaryFolder;
using Snapshot = std::vector<CalendarSnapshotEvent>;

const CalendarTime now = CalendarTime(std::chrono::seconds(1'780'000'000));

NativeCalendarEvent event(std::string identifier, std::string calendarId, CalendarTime start, CalendarTime end,
                          std::string title = "Meeting") {
  return {std::move(identifier), std::move(calendarId), std::move(title), start, end, false, false};
}

std::set<std::string> keysOf(const Snapshot& snapshot) {
  std::set<std::string> keys;
  for (const auto& e : snapshot) keys.insert(e.sourceKey);
  return keys;
}

class NativeCalendarImportTest : public ::testing::Test {
 protected:
  NativeCalendarImportTest() {
    NativeLocalization::setLanguage("en-US");
    store->calendarList = {{"A", "Work", "#FF0000"}, {"B", "Home", std::nullopt}};
    store->eventList = {event("a", "A", now, now + 1h), event("b", "B", now + 2h, now + 3h)};
  }
  ~NativeCalendarImportTest() override { executor.runUntilIdle(); }

  std::shared_ptr<NativeCalendarImportController> make() {
    return std::make_shared<NativeCalendarImportController>(
        executor, store, preferences, [this] { return clock; },
        [this](Snapshot snapshot) -> Task<void> {
          auto gate = gates.empty() ? nullptr : gates.front();
          if (!gates.empty()) gates.erase(gates.begin());
          if (gate) co_await NativeAsyncResult<bool>::Awaiter(*gate);
          if (failUploads > 0) {
            --failUploads;
            throw std::runtime_error("offline");
          }
          uploads.push_back(std::move(snapshot));
        });
  }
  void run(Task<void> task) {
    spawn(executor, std::move(task));
    executor.runUntilIdle();
  }
  void savePreferences(const std::string& text) {
    std::filesystem::create_directories(preferences.parent_path());
    testing::writeFile(preferences, text);
  }
  JSONValue saved() { return parseJSON(testing::readFile(preferences)); }

  TemporaryFolder folder;
  std::filesystem::path preferences = folder / "native-client" / "calendar-import.json";
  ManualExecutor executor;
  std::shared_ptr<FakeCalendarStore> store = std::make_shared<FakeCalendarStore>();
  CalendarTime clock = now;
  std::vector<Snapshot> uploads;
  // Each upload waits for the next gate, when one is queued.
  std::vector<std::shared_ptr<NativeAsyncResult<bool>>> gates;
  int failUploads = 0;
};

TEST_F(NativeCalendarImportTest, StartFollowsThePreferences) {
  const std::string keyA = sha256Hex("a"), keyB = sha256Hex("b");
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool access;
    std::vector<std::set<std::string>> uploads;  // the keys of each snapshot sent
    bool enabled;
    std::optional<std::string> notice;
    std::string savedAfter;  // empty: the file is as it was
  };
  const std::vector<Case> cases = {
      {"nothing saved", std::nullopt, true, {}, false, std::nullopt, ""},
      {"without \"enabled\" the file is ignored whole", R"({"included":["A"],"clearPending":true})", true, {}, false,
       std::nullopt, ""},
      {"on with the calendars chosen", R"({"enabled":true,"included":["A","gone"]})", true, {{keyA}}, true,
       std::nullopt, ""},
      {"the older form: every calendar but the excluded", R"({"enabled":true,"excluded":["A"]})", true, {{keyB}},
       true, std::nullopt, R"({"clearPending":false,"enabled":true,"included":["B"]})"},
      {"the older form without a list includes all", R"({"enabled":true})", true, {{keyA, keyB}}, true,
       std::nullopt, R"({"clearPending":false,"enabled":true,"included":["A","B"]})"},
      {"on, but access withdrawn before launch", R"({"enabled":true,"included":["A"]})", false, {{}}, false,
       NativeCalendarImportController::accessOffNotice, R"({"clearPending":false,"enabled":false,"included":["A"]})"},
      {"off with the backend's copy still to clear", R"({"enabled":false,"clearPending":true})", true, {{}}, false,
       std::nullopt, R"({"clearPending":false,"enabled":false,"excluded":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(preferences.parent_path());
    if (c.file) savePreferences(*c.file);
    uploads.clear();
    store->access = c.access;
    auto import = make();
    run(import->start());
    std::vector<std::set<std::string>> sent;
    for (const auto& snapshot : uploads) sent.push_back(keysOf(snapshot));
    EXPECT_EQ(sent, c.uploads);
    EXPECT_EQ(import->enabled(), c.enabled);
    EXPECT_EQ(import->notice(), c.notice);
    EXPECT_EQ(store->observed(), c.enabled);
    if (!c.savedAfter.empty()) {
      EXPECT_EQ(saved(), parseJSON(c.savedAfter));
    } else if (c.file) {
      EXPECT_EQ(testing::readFile(preferences), *c.file);
    } else {
      EXPECT_FALSE(std::filesystem::exists(preferences));
    }
    import->stop();
  }
}

TEST_F(NativeCalendarImportTest, SwitchingOnWithNothingSavedListsCalendarsAndSendsAnEmptySnapshot) {
  store->autoGrant = true;
  auto import = make();
  run(import->start());
  run(import->setEnabled(true));
  EXPECT_TRUE(import->enabled());
  EXPECT_EQ(import->calendars(), store->calendarList);
  EXPECT_TRUE(import->included().empty());
  EXPECT_EQ(uploads, std::vector<Snapshot>{{}});
  EXPECT_EQ(saved(), parseJSON(R"({"enabled":true,"included":[],"clearPending":false})"));
  EXPECT_EQ(std::filesystem::status(preferences).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Including a calendar saves and sends at once; excluding it too.
  run(import->selectCalendar("B", true));
  EXPECT_EQ(saved(), parseJSON(R"({"enabled":true,"included":["B"],"clearPending":false})"));
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(keysOf(uploads[1]), std::set<std::string>{sha256Hex("b")});

  // Off: cleared on the backend, the choice kept; choosing while off does
  // nothing.
  run(import->setEnabled(false));
  EXPECT_EQ(uploads.size(), 3u);
  EXPECT_TRUE(uploads[2].empty());
  EXPECT_EQ(saved(), parseJSON(R"({"enabled":false,"included":["B"],"clearPending":false})"));
  EXPECT_FALSE(store->observed());
  run(import->selectCalendar("A", true));
  EXPECT_EQ(uploads.size(), 3u);
  EXPECT_EQ(import->included(), std::set<std::string>{"B"});
}

TEST_F(NativeCalendarImportTest, SnapshotEventsAreHashedRedactedAndRoundedDown) {
  const CalendarTime start = now + 999'900us;  // 0.9999 s past a whole second
  std::string long130;
  for (int i = 0; i < 130; ++i) long130 += "é";
  const Snapshot snapshot = NativeCalendarImportController::snapshot({
      event("r", "A", start, start + 1h, "Call 555-123-4567"),
      event("r", "A", start, start + 1h, "the same start again"),
      event("r", "A", start + 24h, start + 25h, "  \n "),
      event("long", "A", now, now + 1h, long130),
  });
  ASSERT_EQ(snapshot.size(), 3u);
  const double startMs = 1'780'000'000'999.0;
  EXPECT_EQ(snapshot[0], (CalendarSnapshotEvent{sha256Hex("r"), "Call [REDACTED_PHONE]", startMs,
                                                startMs + 3'600'000, false, false}));
  EXPECT_EQ(snapshot[1].sourceKey, sha256Hex("r"));
  EXPECT_EQ(snapshot[1].title, "Calendar event");
  EXPECT_EQ(snapshot[1].start, startMs + 86'400'000);
  std::string long120;
  for (int i = 0; i < 120; ++i) long120 += "é";
  EXPECT_EQ(snapshot[2].title, long120);

  EXPECT_THROW(NativeCalendarImportController::snapshot({event("big", "A", now, now + 1h, std::string(1'048'577, 'x'))}),
               NativeError);
}

TEST_F(NativeCalendarImportTest, APassSendsWhatOverlapsTheWindowOfTheChosenCalendars) {
  savePreferences(R"({"enabled":true,"included":["A"]})");
  store->access = true;
  store->eventList = {
      event("ends-at-edge", "A", now - 3h, now - 2h),
      event("starts-at-edge", "A", now + 192h, now + 193h),
      event("ended-before", "A", now - 3h, now - 2h - 1ms),
      event("starts-after", "A", now + 192h + 1ms, now + 193h),
      event("no-length", "A", now, now),
      event("other-calendar", "B", now, now + 1h),
  };
  auto import = make();
  run(import->start());
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(keysOf(uploads[0]), (std::set<std::string>{sha256Hex("ends-at-edge"), sha256Hex("starts-at-edge")}));
  ASSERT_EQ(store->queries.size(), 1u);
  EXPECT_EQ(store->queries[0].from, now - 2h);
  EXPECT_EQ(store->queries[0].to, now + 192h);
  EXPECT_EQ(store->queries[0].calendarIds, std::set<std::string>{"A"});

  // A title too large to redact: nothing is sent and the pass says so.
  store->eventList = {event("big", "A", now, now + 1h, std::string(1'048'577, 'x'))};
  run(import->refresh());
  EXPECT_EQ(uploads.size(), 1u);
  EXPECT_EQ(import->notice(), NativeCalendarImportController::syncPendingNotice);
}

TEST_F(NativeCalendarImportTest, ChangesAndTheTimerEachRunOnePassUntilStopped) {
  savePreferences(R"({"enabled":true,"included":["A"]})");
  store->access = true;
  auto import = make();
  run(import->start());
  ASSERT_EQ(uploads.size(), 1u);
  store->notifyChange();
  store->notifyChange();
  executor.runUntilIdle();
  EXPECT_EQ(uploads.size(), 3u);
  executor.advance(899s);
  EXPECT_EQ(uploads.size(), 3u);
  executor.advance(1s);
  EXPECT_EQ(uploads.size(), 4u);

  // Access withdrawn: the next pass switches off and clears the backend.
  store->access = false;
  store->notifyChange();
  executor.runUntilIdle();
  ASSERT_EQ(uploads.size(), 5u);
  EXPECT_TRUE(uploads[4].empty());
  EXPECT_FALSE(import->enabled());
  EXPECT_EQ(import->notice(), NativeCalendarImportController::accessOffNotice);
  EXPECT_FALSE(store->observed());

  // After a stop, and once dropped, nothing runs.
  store->autoGrant = true;
  run(import->setEnabled(true));
  EXPECT_EQ(uploads.size(), 6u);
  import->stop();
  store->notifyChange();
  executor.advance(1800s);
  EXPECT_EQ(uploads.size(), 6u);
}

TEST_F(NativeCalendarImportTest, AnAnswerAfterSwitchingOffIsIgnored) {
  auto import = make();
  run(import->start());
  spawn(executor, import->setEnabled(true));
  executor.runUntilIdle();
  ASSERT_TRUE(store->requestWaiting());
  run(import->setEnabled(false));
  store->answer(true);
  executor.runUntilIdle();
  EXPECT_FALSE(import->enabled());
  EXPECT_FALSE(store->observed());
  EXPECT_EQ(uploads, std::vector<Snapshot>{{}});

  // A refusal, or a failed request, takes the access-off path.
  spawn(executor, import->setEnabled(true));
  executor.runUntilIdle();
  store->answer(false, std::make_exception_ptr(std::runtime_error("denied")));
  executor.runUntilIdle();
  EXPECT_FALSE(import->enabled());
  EXPECT_EQ(import->notice(), NativeCalendarImportController::accessOffNotice);
  EXPECT_EQ(uploads.size(), 2u);
}

TEST_F(NativeCalendarImportTest, UploadsStayInOrderWhenPassesOverlap) {
  savePreferences(R"({"enabled":true,"included":["A"]})");
  store->access = true;
  auto first = std::make_shared<NativeAsyncResult<bool>>();
  gates = {first};
  auto import = make();
  spawn(executor, import->start());
  executor.runUntilIdle();
  EXPECT_TRUE(uploads.empty());
  // A second pass, built from other events, while the first waits.
  store->eventList = {event("later", "A", now, now + 1h)};
  failUploads = 0;
  store->notifyChange();
  executor.runUntilIdle();
  EXPECT_TRUE(uploads.empty());
  first->finish(true);
  executor.runUntilIdle();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(keysOf(uploads[0]), std::set<std::string>{sha256Hex("a")});
  EXPECT_EQ(keysOf(uploads[1]), std::set<std::string>{sha256Hex("later")});
}

TEST_F(NativeCalendarImportTest, AFailedUploadLeavesTheNoticeAndKeepsTheClearingOwed) {
  savePreferences(R"({"enabled":true,"included":["A"]})");
  store->access = true;
  failUploads = 1;
  auto import = make();
  run(import->start());
  EXPECT_EQ(import->notice(), NativeCalendarImportController::syncPendingNotice);
  run(import->refresh());
  EXPECT_EQ(uploads.size(), 1u);
  EXPECT_EQ(import->notice(), NativeCalendarImportController::syncPendingNotice);

  failUploads = 1;
  run(import->setEnabled(false));
  EXPECT_TRUE(import->clearPending());
  EXPECT_EQ(saved().find("clearPending")->boolean(), true);
  // The next launch sends the empty snapshot once more, and only that.
  import->stop();
  auto next = make();
  run(next->start());
  EXPECT_EQ(uploads.size(), 2u);
  EXPECT_TRUE(uploads[1].empty());
  EXPECT_EQ(saved().find("clearPending")->boolean(), false);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST(NativeCalendarSourcesTest, TheChoiceIsKeptPrivatelyAndReadBackOnlyWhole) {
  testing::TemporaryFolder folder;
  const auto file = folder / "native-client" / "calendar-sources.json";
  EXPECT_TRUE(NativeCalendarSources::load(file).empty());
  const std::vector<std::filesystem::path> chosen = {"/home/u/work.ics", "/home/u/Calendars"};
  NativeCalendarSources::save(file, chosen);
  EXPECT_EQ(NativeCalendarSources::load(file), chosen);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const char* text : {R"({"sources":["relative.ics"]})", R"({"sources":"/a.ics"})", R"(["/a.ics"])", "{"}) {
    SCOPED_TRACE(text);
    testing::writeFile(file, text);
    EXPECT_TRUE(NativeCalendarSources::load(file).empty());
  }
}

}  // namespace
}  // namespace kw
