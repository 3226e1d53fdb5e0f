// What the demo's home page is drawn from: the matter days and the
// character's current line, read through the client's own session and chat
// reads, so that a page the client would refuse, a day that drifts away from
// today, or a cursor that leads nowhere shows up here and not as an error
// row in scripts/run.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/chat/engine/BackendChat.h"
#include "backend/clientrules/TextRules.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {
namespace {

// The calendar days a moment's week covers, written out so that a fault in
// how the fake counts back from today cannot hide behind the same fault in
// the test.
struct Week {
  const char* name;
  std::int64_t millis;
  const char* zone;
  const char* today;
  const char* sixDaysBefore;  // the last day of the first page
  const char* olderFirst;     // the first day of the older page
  const char* olderLast;
};

std::shared_ptr<BackendClient> clientOf(fake::FakeBackend& backend) {
  const fake::FakeAccount account = backend.account();
  BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                account.deviceId, account.generation);
  return BackendClient::make(binding, account.tokens.front(), nullptr, HttpConfiguration{}, "zh-CN", nullptr);
}

std::shared_ptr<NativeBackendSession> sessionOf(fake::FakeBackend& backend) {
  const fake::FakeAccount account = backend.account();
  return std::make_shared<NativeBackendSession>(clientOf(backend), account.capabilities, nullptr, nullptr);
}

fake::FakeBackend::Options at(std::int64_t millis) {
  fake::FakeBackend::Options options;
  options.wallClock = [millis] { return millis; };
  return options;
}

fake::FakeScenario demo(const std::string& variant, const std::string& zone) {
  fake::FakeScenario scenario = fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json", variant);
  scenario.account.timeZone = zone;
  return scenario;
}

std::vector<std::string> logicalDays(const JSONValue& page) {
  std::vector<std::string> days;
  for (const JSONValue& day : page.list("days")) days.push_back(day.text("logicalDay", ""));
  return days;
}

class DemoHomeWeek : public ::testing::TestWithParam<Week> {
 protected:
  DemoHomeWeek() : backend(demo("", GetParam().zone), at(GetParam().millis)) {}

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  ManualExecutor executor;
  fake::FakeBackend backend;
};

// The first page is today and the six days before it, newest first; its
// cursor answers the seven days before those, and that page is the last.
// Both pass the session's checks, and the cursor the fake received is the
// one it handed out.
TEST_P(DemoHomeWeek, ServesTheLastSevenDaysThenTheOlderPageBehindItsCursor) {
  auto session = sessionOf(backend);
  const JSONValue first = run(session->activityMatterDays(7, std::nullopt));
  const std::vector<std::string> days = logicalDays(first);
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days.front(), GetParam().today);
  EXPECT_EQ(days.back(), GetParam().sixDaysBefore);
  EXPECT_TRUE(std::is_sorted(days.rbegin(), days.rend())) << "newest first";
  EXPECT_EQ(std::set<std::string>(days.begin(), days.end()).size(), 7u) << "seven different days";

  const JSONValue* cursor = first.find("nextCursor");
  ASSERT_TRUE(cursor && cursor->string());
  const JSONValue older = run(session->activityMatterDays(7, *cursor->string()));
  const std::vector<std::string> olderDays = logicalDays(older);
  ASSERT_FALSE(olderDays.empty());
  EXPECT_EQ(olderDays.front(), GetParam().olderFirst);
  EXPECT_EQ(olderDays.back(), GetParam().olderLast);
  EXPECT_TRUE(older.find("nextCursor")->isNull()) << "the older page is the last";

  const std::vector<fake::FakeRequest> requests = backend.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].queryItem("cursor"), std::nullopt);
  EXPECT_EQ(requests[1].queryItem("cursor"), *cursor->string());
  for (const fake::FakeRequest& request : requests) {
    EXPECT_TRUE(request.violations.empty()) << request.path << ": " << request.violations.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Days, DemoHomeWeek,
    ::testing::Values(
        // Half an hour before Berlin's clocks go forward.
        Week{"SpringForward", 1774744200000, "Europe/Berlin", "2026-03-29", "2026-03-23", "2026-03-22", "2026-03-16"},
        // New Year's morning in Tokyo, still the old year in UTC.
        Week{"TokyoNewYear", 1767223800000, "Asia/Tokyo", "2026-01-01", "2025-12-26", "2025-12-25", "2025-12-19"},
        // A leap day's evening in Los Angeles, already March in UTC.
        Week{"LosAngelesLeapDay", 1709262000000, "America/Los_Angeles", "2024-02-29", "2024-02-23", "2024-02-22",
             "2024-02-16"}),
    [](const ::testing::TestParamInfo<Week>& week) { return std::string(week.param.name); });

class DemoHome : public ::testing::Test {
 protected:
  explicit DemoHome(const std::string& variant = "") : backend(demo(variant, "Europe/Berlin"), at(kMoment)) {}

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  static constexpr std::int64_t kMoment = 1774951200000;  // 2026-03-31, a Tuesday afternoon in Berlin

  ManualExecutor executor;
  fake::FakeBackend backend;
};

// The newest day carries everything the featured day can show: sections
// for three tags and the untagged one, each blocker that stands out, a
// paused and a continued thing, enough finished things for the "and more"
// count, one just-seen entry under an open thing and one on its own. Every
// thing and entry leads to a matter of its day, so a tap opens the matter
// and not a record the demo does not have.
TEST_F(DemoHome, TheNewestDayIsPresentedWithEverythingTheFeaturedDayShows) {
  const JSONValue page = run(sessionOf(backend)->activityMatterDays(7, std::nullopt));
  const JSONValue& day = page.list("days").front();
  const JSONValue* presentation = day.find("presentation");
  ASSERT_TRUE(presentation && presentation->isObject());

  std::set<std::string> matterIds;
  for (const JSONValue& matter : day.list("matters")) matterIds.insert(matter.text("id", ""));
  std::set<std::string> tags, blockers, timeTags, openMatters;
  bool untagged = false;
  std::size_t done = 0;
  for (const JSONValue& thing : presentation->list("things")) {
    SCOPED_TRACE(thing.text("key", ""));
    ASSERT_FALSE(thing.list("matterIds").empty());
    for (const JSONValue& id : thing.list("matterIds")) EXPECT_TRUE(matterIds.count(id.text())) << id.text();
    if (thing.text("status", "") == "done") {
      ++done;
      continue;
    }
    for (const JSONValue& id : thing.list("matterIds")) openMatters.insert(id.text());
    const std::string tag = thing.text("mainTag", "");
    if (tag.empty()) untagged = true;
    if (!tag.empty()) tags.insert(tag);
    blockers.insert(thing.text("blockerTag", ""));
    if (const JSONValue* time = thing.find("timeTag"); time && time->isObject()) {
      const std::int64_t onHold = static_cast<std::int64_t>(time->number("days", 0));
      timeTags.insert(time->text("kind", "") + (onHold > 0 ? std::to_string(onHold) : ""));
    }
  }
  EXPECT_EQ(tags.size(), 3u);
  EXPECT_TRUE(untagged);
  EXPECT_TRUE(blockers.count("needs_decision") && blockers.count("stuck"));
  EXPECT_EQ(timeTags, (std::set<std::string>{"continued", "paused3"}));
  EXPECT_EQ(done, 6u);

  const JSONValue::Array& seen = day.list("justSeen");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(openMatters.count(seen[0].text("matterId", ""))) << "shown under its open thing";
  EXPECT_FALSE(openMatters.count(seen[1].text("matterId", ""))) << "shown on its own";
  for (const JSONValue& entry : seen) EXPECT_TRUE(matterIds.count(entry.text("matterId", "")));

  // The older days are plain, and one of them has nothing in it.
  std::size_t empty = 0;
  for (std::size_t i = 1; i < page.list("days").size(); ++i) {
    const JSONValue& older = page.list("days")[i];
    SCOPED_TRACE(older.text("logicalDay", ""));
    EXPECT_FALSE(older.find("presentation"));
    if (older.list("matters").empty() && older.list("justSeen").empty()) ++empty;
  }
  EXPECT_EQ(empty, 1u);
}

// A cursor the fake never handed out is refused as a bad query, not
// answered with some page.
TEST_F(DemoHome, ACursorNeverHandedOutIsRefused) {
  auto session = sessionOf(backend);
  for (const char* cursor : {"days-page-0", "days-page-2", "days-page-01", "elsewhere"}) {
    SCOPED_TRACE(cursor);
    const std::optional<BackendFailure> failure =
        failureOf<BackendFailure>(executor, session->activityMatterDays(7, std::string(cursor)));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status(), 400);
  }
}

// The character's current line is one line of hers, and it has an aside,
// which the home page's bubble leaves out.
TEST_F(DemoHome, TheCurrentLineIsTheCharactersWithAnAside) {
  const std::optional<ChatHistoryPage::Message> line = run(BackendChat(clientOf(backend)).currentSpeech());
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->role, ChatHistoryPage::Message::Role::assistant);
  EXPECT_LE(line->createdAt, kMoment);
  EXPECT_GT(line->createdAt, kMoment - 86400000);
  const clientrules::text::SplitResult parts = clientrules::text::split(line->content);
  EXPECT_FALSE(parts.displayText.empty());
  EXPECT_FALSE(parts.asideText.empty());
  EXPECT_EQ(parts.displayText.find("aside"), std::string::npos);
}

class DemoHomeEmpty : public DemoHome {
 protected:
  DemoHomeEmpty() : DemoHome("empty") {}
};

// The "empty" variant, for the page's empty state: the same week, and not
// one day with a thing or a just-seen entry in it.
TEST_F(DemoHomeEmpty, AnswersTheWeekWithNothingInIt) {
  const JSONValue page = run(sessionOf(backend)->activityMatterDays(7, std::nullopt));
  const JSONValue::Array& days = page.list("days");
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days.front().text("logicalDay", ""), "2026-03-31");
  for (const JSONValue& day : days) {
    SCOPED_TRACE(day.text("logicalDay", ""));
    EXPECT_TRUE(day.list("matters").empty());
    EXPECT_TRUE(day.list("justSeen").empty());
    const JSONValue* presentation = day.find("presentation");
    EXPECT_TRUE(!presentation || presentation->list("things").empty());
  }
  EXPECT_TRUE(page.find("nextCursor")->isNull());
}

}  // namespace
}  // namespace kw::testing
