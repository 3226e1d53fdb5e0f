#include <unicode/timezone.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/IcsCalendar.h"
#include "platform/linux/IcsCalendarStore.h"
#include "support/async/ManualExecutor.h"
#include "support/async/ThreadPoolExecutor.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::platform {
namespace {

using namespace std::chrono_literals;
using kw::testing::TemporaryFolder;
using kw::testing::writeFile;

// Seconds since 1970 of a UTC time written as in iCalendar.
std::int64_t utc(const char* text) {
  std::tm parts{};
  std::sscanf(text, "%4d%2d%2dT%2d%2d%2d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
              &parts.tm_min, &parts.tm_sec);
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&parts));
}

CalendarTime at(const char* text) { return CalendarTime(std::chrono::seconds(utc(text))); }

std::int64_t seconds(CalendarTime time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::string calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& lines) { return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n"; }

// Floating times and dates follow the process's default zone; the tests
// pin it so that their expectations do not depend on the machine.
class DefaultZoneScope {
 public:
  explicit DefaultZoneScope(const char* id) : saved_(icu::TimeZone::createDefault()) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
  }
  ~DefaultZoneScope() { icu::TimeZone::adoptDefault(saved_); }

 private:
  icu::TimeZone* saved_;
};

std::vector<NativeCalendarEvent> expand(const std::string& text, const char* from, const char* to,
                                        std::size_t limit = IcsCalendarStore::eventLimit) {
  std::vector<NativeCalendarEvent> events;
  IcsCalendar::Budget budget{limit, 0};
  IcsCalendar::parse(text)->expand(at(from), at(to), "cal", budget, events);
  return events;
}

struct Occurrence {
  std::string identifier;
  std::int64_t start;
  std::int64_t end;
  bool allDay;
  bool withOthers;
  friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

std::vector<Occurrence> occurrences(const std::vector<NativeCalendarEvent>& events) {
  std::vector<Occurrence> list;
  for (const auto& e : events) list.push_back({e.identifier, seconds(e.start), seconds(e.end), e.allDay, e.withOthers});
  return list;
}

void PrintTo(const Occurrence& o, std::ostream* out) {
  *out << o.identifier << " " << o.start << ".." << o.end << (o.allDay ? " all-day" : "")
       << (o.withOthers ? " with-others" : "");
}

const char* const customZone =
    "BEGIN:VTIMEZONE\r\nTZID:Custom Plus Three\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
    "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nTZNAME:P3\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

struct ExpansionCase {
  const char* name;
  std::string text;
  const char* from;
  const char* to;
  std::vector<Occurrence> expected;
};

TEST(IcsCalendarTest, ExpandsEventsInTheWindowByTheFilesRules) {
  const DefaultZoneScope zone("Asia/Tokyo");  // +09:00, no daylight saving
  const std::vector<ExpansionCase> cases = {
      {"weekly series with an excluded and a moved occurrence",
       calendar(event("UID:weekly\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n"
                      "RRULE:FREQ=WEEKLY\r\nEXDATE:20260112T100000Z\r\n") +
                event("UID:weekly\r\nRECURRENCE-ID:20260119T100000Z\r\nDTSTART:20260120T150000Z\r\n"
                      "DTEND:20260120T160000Z\r\n")),
       "20260104T000000Z",
       "20260127T000000Z",
       {{"weekly", utc("20260105T100000"), utc("20260105T110000"), false, false},
        {"weekly", utc("20260126T100000"), utc("20260126T110000"), false, false},
        {"weekly", utc("20260120T150000"), utc("20260120T160000"), false, false}}},
      {"a cancelled occurrence is left out, and so is a cancelled series",
       calendar(event("UID:s\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n") +
                event("UID:s\r\nRECURRENCE-ID:20260106T100000Z\r\nSTATUS:CANCELLED\r\n"
                      "DTSTART:20260106T100000Z\r\nDTEND:20260106T110000Z\r\n") +
                event("UID:gone\r\nSTATUS:CANCELLED\r\nDTSTART:20260105T120000Z\r\nDTEND:20260105T130000Z\r\n")),
       "20260101T000000Z",
       "20260110T000000Z",
       {{"s", utc("20260105T100000"), utc("20260105T110000"), false, false},
        {"s", utc("20260107T100000"), utc("20260107T110000"), false, false}}},
      {"an event without UID or DTSTART is left out; RDATE adds an occurrence",
       calendar(event("DTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n") +
                event("UID:nostart\r\nDTEND:20260105T110000Z\r\n") +
                event("UID:r\r\nDTSTART:20260105T100000Z\r\nDURATION:PT30M\r\nRDATE:20260108T090000Z\r\n")),
       "20260101T000000Z",
       "20260110T000000Z",
       {{"r", utc("20260105T100000"), utc("20260105T103000"), false, false},
        {"r", utc("20260108T090000"), utc("20260108T093000"), false, false}}},
      {"dates and floating times are in the default zone; a missing DTEND follows RFC 5545",
       calendar(event("UID:day\r\nDTSTART;VALUE=DATE:20260106\r\n") +
                event("UID:float\r\nDTSTART:20260106T090000\r\n")),
       "20260101T000000Z",
       "20260110T000000Z",
       {{"day", utc("20260105T150000"), utc("20260106T150000"), true, false},
        {"float", utc("20260106T000000"), utc("20260106T000000"), false, false}}},
      {"a zone of the file's own, and one of the system database",
       calendar(std::string(customZone) +
                event("UID:own\r\nDTSTART;TZID=Custom Plus Three:20260706T120000\r\n"
                      "DTEND;TZID=Custom Plus Three:20260706T130000\r\n") +
                event("UID:paris\r\nDTSTART;TZID=Europe/Paris:20260706T120000\r\n"
                      "DTEND;TZID=Europe/Paris:20260706T130000\r\n")),
       "20260701T000000Z",
       "20260710T000000Z",
       {{"own", utc("20260706T090000"), utc("20260706T100000"), false, false},
        {"paris", utc("20260706T100000"), utc("20260706T110000"), false, false}}},
      {"with others: two different addresses among organizer and attendees",
       calendar(event("UID:meeting\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n"
                      "ORGANIZER:mailto:me@example.com\r\nATTENDEE;CN=Ann:mailto:ann@example.com\r\n") +
                event("UID:alone\r\nDTSTART:20260105T120000Z\r\nDTEND:20260105T130000Z\r\n"
                      "ORGANIZER:mailto:me@example.com\r\nATTENDEE:MAILTO:ME@example.com\r\n")),
       "20260101T000000Z",
       "20260110T000000Z",
       {{"meeting", utc("20260105T100000"), utc("20260105T110000"), false, true},
        {"alone", utc("20260105T120000"), utc("20260105T130000"), false, false}}},
      {"window edges: ending at the start and starting at the end count, just outside does not",
       calendar(event("UID:ends\r\nDTSTART:20260105T080000Z\r\nDTEND:20260105T100000Z\r\n") +
                event("UID:starts\r\nDTSTART:20260106T100000Z\r\nDTEND:20260106T110000Z\r\n") +
                event("UID:before\r\nDTSTART:20260105T080000Z\r\nDTEND:20260105T095959Z\r\n") +
                event("UID:after\r\nDTSTART:20260106T100001Z\r\nDTEND:20260106T110000Z\r\n")),
       "20260105T100000Z",
       "20260106T100000Z",
       {{"ends", utc("20260105T080000"), utc("20260105T100000"), false, false},
        {"starts", utc("20260106T100000"), utc("20260106T110000"), false, false}}},
      {"a long-running daily series is read near the window",
       calendar(event("UID:old\r\nDTSTART:20000105T100000Z\r\nDTEND:20000105T110000Z\r\nRRULE:FREQ=DAILY\r\n")),
       "20260105T120000Z",
       "20260106T120000Z",
       {{"old", utc("20260106T100000"), utc("20260106T110000"), false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(occurrences(expand(c.text, c.from, c.to)), c.expected);
  }
}

TEST(IcsCalendarTest, ARuleRepeatingEverySecondStopsAtTheLimit) {
  // Starting in the window, and years before it.
  for (const char* start : {"20260105T100000Z", "20200105T100000Z"}) {
    SCOPED_TRACE(start);
    const auto events = expand(calendar(event(std::string("UID:flood\r\nDTSTART:") + start +
                                              "\r\nDURATION:PT1S\r\nRRULE:FREQ=SECONDLY\r\n")),
                               "20260105T080000Z", "20260113T100000Z");
    ASSERT_EQ(events.size(), IcsCalendarStore::eventLimit);
    EXPECT_GE(seconds(events.front().end), utc("20260105T080000"));
  }
}

TEST(IcsCalendarTest, NameAndColourComeFromTheCalendar) {
  struct Case {
    std::string properties;
    std::optional<std::string> name;
    std::optional<std::string> colour;
  };
  const std::vector<Case> cases = {
      {"X-WR-CALNAME:Work\r\nCOLOR:#FF8000FF\r\n", "Work", "#FF8000"},
      {"X-APPLE-CALENDAR-COLOR:#1a2b3c\r\n", std::nullopt, "#1A2B3C"},
      {"COLOR:turquoise\r\nX-APPLE-CALENDAR-COLOR:#00FF00\r\n", std::nullopt, "#00FF00"},
      {"COLOR:#FF80\r\n", std::nullopt, std::nullopt},
      {"COLOR:#GG8000\r\n", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.properties);
    const auto parsed = IcsCalendar::parse(calendar(c.properties));
    EXPECT_EQ(parsed->name(), c.name);
    EXPECT_EQ(parsed->colorHex(), c.colour);
  }
}

// The store over real files in a folder of the test's own, with its main
// thread on a manual executor and its reads on the worker pool.
class IcsCalendarStoreTest : public ::testing::Test {
 protected:
  IcsCalendarStoreTest() {
    environment.post = [this](std::function<void()> work) { executor.post(std::move(work)); };
    environment.postAfter = [this](std::chrono::milliseconds delay, std::function<void()> work) {
      executor.postAfter(delay, std::move(work));
    };
    environment.runOnWorker = [](std::function<void()> work) { ThreadPoolExecutor::shared().post(std::move(work)); };
    environment.choose = [this](std::function<void(IcsCalendarStore::Paths)> done) { done(picked); };
    environment.loadSources = [this] { return saved; };
    environment.saveSources = [this](const IcsCalendarStore::Paths& paths) { saved = paths; };
  }

  std::unique_ptr<IcsCalendarStore> make() {
    auto store = std::make_unique<IcsCalendarStore>(environment);
    store->setChangeObserver([this] { ++changes; });
    return store;
  }
  void prepare(IcsCalendarStore& store) {
    bool ready = false;
    store.prepare([&] { ready = true; });
    ASSERT_TRUE(executor.runUntil([&] { return ready; }));
  }
  std::optional<bool> request(IcsCalendarStore& store) {
    std::optional<bool> answer;
    store.requestFullAccess([&](bool granted, std::exception_ptr) { answer = granted; });
    executor.runUntil([&] { return answer.has_value(); });
    return answer;
  }
  // Waits for the watcher's word of a change, lets the burst settle and
  // waits for the new read.
  void settle(int expectedChanges) {
    ASSERT_TRUE(executor.runUntil([&] { return executor.pendingTimers() > 0; }));
    executor.advance(IcsCalendarStore::settleTime);
    ASSERT_TRUE(executor.runUntil([&] { return changes == expectedChanges; }));
  }

  TemporaryFolder folder;
  ManualExecutor executor;
  IcsCalendarStore::Environment environment;
  IcsCalendarStore::Paths picked;
  IcsCalendarStore::Paths saved;
  int changes = 0;
};

TEST_F(IcsCalendarStoreTest, AccessIsTheChoiceOfReadableSources) {
  const auto file = folder / "work.ics";
  writeFile(file, calendar("X-WR-CALNAME:Work\r\n" +
                           event("UID:a\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n")));
  std::filesystem::create_directory(folder / "team");
  writeFile(folder / "team" / "one.ics", calendar(event("UID:b\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n")));
  writeFile(folder / "team" / "notes.txt", calendar(event("UID:c\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n")));
  auto store = make();
  prepare(*store);
  EXPECT_FALSE(store->hasFullAccess());
  EXPECT_TRUE(store->calendars().empty());

  EXPECT_EQ(request(*store), false);  // the user cancelled
  picked = {folder / "." / "work.ics", folder / "team"};
  EXPECT_EQ(request(*store), true);
  EXPECT_TRUE(store->hasFullAccess());
  const auto real = std::filesystem::canonical(folder.path());
  EXPECT_EQ(saved, (IcsCalendarStore::Paths{real / "work.ics", real / "team"}));
  EXPECT_EQ(store->calendars(), (std::vector<NativeCalendarChoice>{{(real / "work.ics").string(), "Work", std::nullopt},
                                                                   {(real / "team").string(), "team", std::nullopt}}));
  const auto events = store->events(at("20260101T000000Z"), at("20260110T000000Z"), {(real / "team").string()});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].identifier, "b");
  EXPECT_EQ(events[0].calendarId, (real / "team").string());

  // The next launch starts from the kept choice.
  auto next = make();
  prepare(*next);
  EXPECT_TRUE(next->hasFullAccess());
  EXPECT_EQ(next->calendars().size(), 2u);
}

TEST_F(IcsCalendarStoreTest, ReplacingByRenameIsOneChangeAndDeletingWithdrawsAccess) {
  const auto file = folder / "cal.ics";
  writeFile(file, calendar(event("UID:a\r\nSUMMARY:Old\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n")));
  saved = {std::filesystem::canonical(file)};
  auto store = make();
  prepare(*store);
  ASSERT_TRUE(store->hasFullAccess());
  const std::set<std::string> ids = {saved[0].string()};

  // As an editor saves: a new file beside the old one, renamed over it.
  writeFile(folder / ".cal.ics.swp", "scratch");
  writeFile(folder / "cal.ics.new",
            calendar(event("UID:a\r\nSUMMARY:New\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n")));
  std::filesystem::rename(folder / "cal.ics.new", file);
  settle(1);
  EXPECT_EQ(executor.pendingTimers(), 0u);
  const auto events = store->events(at("20260101T000000Z"), at("20260110T000000Z"), ids);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].title, "New");

  std::filesystem::remove(file);
  settle(2);
  EXPECT_FALSE(store->hasFullAccess());
}

TEST_F(IcsCalendarStoreTest, AFileAddedToAChosenFolderIsOneChange) {
  std::filesystem::create_directory(folder / "team");
  writeFile(folder / "team" / "a.ics", calendar(event("UID:a\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\n")));
  saved = {std::filesystem::canonical(folder / "team")};
  auto store = make();
  prepare(*store);
  const std::set<std::string> ids = {saved[0].string()};
  ASSERT_EQ(store->events(at("20260101T000000Z"), at("20260110T000000Z"), ids).size(), 1u);

  writeFile(folder / "team" / "b.ics.part", calendar(event("UID:b\r\nDTSTART:20260106T100000Z\r\nDTEND:20260106T110000Z\r\n")));
  std::filesystem::rename(folder / "team" / "b.ics.part", folder / "team" / "b.ics");
  settle(1);
  EXPECT_EQ(store->events(at("20260101T000000Z"), at("20260110T000000Z"), ids).size(), 2u);
  EXPECT_TRUE(store->hasFullAccess());
}

TEST_F(IcsCalendarStoreTest, AFileThatIsNoRegularFileOrTooLargeIsNotReadable) {
  writeFile(folder / "big.ics", std::string(IcsCalendarStore::maxFileBytes + 1, 'x'));
  std::filesystem::create_symlink(folder / "big.ics", folder / "link.ics");
  for (const char* name : {"big.ics", "link.ics", "missing.ics"}) {
    SCOPED_TRACE(name);
    saved = {folder / name};
    auto store = make();
    prepare(*store);
    EXPECT_FALSE(store->hasFullAccess());
  }
}

}  // namespace
}  // namespace kw::platform
