// What the demo's record pages are drawn from: the detail of every card the
// home page lists and the week's matter and workline distributions, read
// through the client's own session and judged by the record page's own
// rules (the line lookup, the evidence text), so that a record the client
// would refuse, a card no line places, or evidence that reads as cleared
// when it is not shows up here and not as a blank page in scripts/run.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/home/NativeActivityDetailModel.h"
#include "app/workbench/NativeWorkbenchRecordModel.h"
#include "backend/domainwire/BackendArtifactPart.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "tests/fakebackend/FakeBackendFixture.h"

namespace kw::testing {
namespace {

constexpr const char* kCleared = "来源证据已按保留期清理，记录和回顾仍然保留。";

struct Moment {
  const char* name;
  std::int64_t millis;
  const char* zone;
};

// One card as the home page lists it, with its matter and its page.
struct ListedCard {
  std::string cardId;
  std::string title;
  std::string matterId;
  std::size_t page = 0;
};

class DemoRecords : public ::testing::TestWithParam<Moment> {
 protected:
  DemoRecords() : backend(scenario(), options()) {}

  static fake::FakeScenario scenario() {
    fake::FakeScenario made = fake::FakeScenario::load(KW_FAKE_SCENARIOS "/demo.json");
    made.account.timeZone = GetParam().zone;
    return made;
  }
  static fake::FakeBackend::Options options() {
    fake::FakeBackend::Options made;
    made.wallClock = [now = GetParam().millis] { return now; };
    return made;
  }

  std::shared_ptr<NativeBackendSession> session() {
    const fake::FakeAccount account = backend.account();
    BackendBinding binding = BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                  account.deviceId, account.generation);
    auto client = BackendClient::make(binding, account.tokens.front(), nullptr, HttpConfiguration{}, "zh-CN", nullptr);
    return std::make_shared<NativeBackendSession>(client, account.capabilities, nullptr, nullptr);
  }

  template <class T>
  T run(Task<T> task) {
    return runToEnd(executor, std::move(task));
  }

  // Every card of both pages of days, as the session hands them on.
  std::vector<ListedCard> listedCards(NativeBackendSession& s) {
    std::vector<ListedCard> cards;
    std::optional<std::string> cursor;
    for (std::size_t page = 0; page == 0 || cursor; ++page) {
      const JSONValue days = run(s.activityMatterDays(7, cursor));
      for (const JSONValue& day : days.list("days")) {
        for (const JSONValue& matter : day.list("matters")) {
          for (const JSONValue& record : matter.list("records")) {
            cards.push_back({record.text("cardId", ""), record.text("title", ""), matter.text("id", ""), page});
          }
        }
      }
      const JSONValue* next = days.find("nextCursor");
      cursor = next && next->string() ? std::optional<std::string>(*next->string()) : std::nullopt;
    }
    return cards;
  }

  Clock::WallTime now() const { return Clock::WallTime(std::chrono::milliseconds(GetParam().millis)); }

  void expectCleanRequests() {
    for (const fake::FakeRequest& request : backend.requests()) {
      EXPECT_TRUE(request.violations.empty()) << request.path << ": " << request.violations.front();
    }
  }

  ManualExecutor executor;
  fake::FakeBackend backend;
};

// A detail for every listed card passes the session's checks and is the
// card the row showed: a found batch, the row's id and title. Cards of this
// week still have their evidence; the oldest card's has been cleared.
TEST_P(DemoRecords, EveryListedCardHasItsDetailWithEvidenceKeptOrClearedByAge) {
  auto s = session();
  const std::vector<ListedCard> cards = listedCards(*s);
  ASSERT_GT(cards.size(), 30u);
  std::size_t cleared = 0;
  for (const ListedCard& card : cards) {
    SCOPED_TRACE(card.cardId);
    JSONValue detail;
    try {
      detail = run(s->activityDetail(card.cardId));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_TRUE(detail.isObject());
    EXPECT_FALSE(detail.find("batch")->text("id", "").empty()) << "the record page would show no batch";
    EXPECT_EQ(detail.find("card")->text("id", ""), card.cardId);
    EXPECT_EQ(detail.find("card")->text("title", ""), card.title);
    const std::optional<std::string> evidence = nativeActivityEvidenceMessage(detail, now(), "zh-CN");
    if (card.page == 0) {
      EXPECT_EQ(evidence, std::nullopt) << *evidence;
    }
    if (evidence == kCleared) ++cleared;
  }
  EXPECT_GE(cleared, 1u);
  EXPECT_EQ(nativeActivityEvidenceMessage(run(s->activityDetail(cards.back().cardId)), now(), "zh-CN"),
            std::optional<std::string>(kCleared))
      << "the oldest card is past the retention";
  expectCleanRequests();
}

// Both week distributions pass the session's checks and place every card
// of the week's days in exactly one line; the matter line of a card is its
// own matter, except for the one card left unclassified.
TEST_P(DemoRecords, TheWeeksDistributionsPlaceEveryCardOnceAndOneUnclassified) {
  auto s = session();
  const JSONValue matters = run(s->activityMatters("week", std::nullopt));
  const JSONValue worklines = run(s->activityWorklines("week", std::nullopt));
  const JSONValue& matterLines = *matters.find("distribution");
  const JSONValue& worklineLines = *worklines.find("distribution");

  auto placements = [](const JSONValue& distribution) {
    std::map<std::string, int> count;
    for (const JSONValue& line : distribution.list("lines")) {
      for (const JSONValue& record : line.list("records")) ++count[record.text("cardId", "")];
    }
    return count;
  };
  const std::map<std::string, int> inMatters = placements(matterLines);
  const std::map<std::string, int> inWorklines = placements(worklineLines);
  std::vector<std::string> unclassified;
  std::size_t week = 0;
  for (const ListedCard& card : listedCards(*s)) {
    if (card.page != 0) continue;
    ++week;
    SCOPED_TRACE(card.cardId);
    EXPECT_EQ(inMatters.count(card.cardId) ? inMatters.at(card.cardId) : 0, 1);
    EXPECT_EQ(inWorklines.count(card.cardId) ? inWorklines.at(card.cardId) : 0, 1);
    const std::string line = nativeWorkbenchLine(card.cardId, matterLines).text("id", "");
    if (line == "unclassified") {
      unclassified.push_back(card.cardId);
    } else {
      EXPECT_EQ(line, card.matterId);
    }
  }
  EXPECT_EQ(unclassified.size(), 1u);
  EXPECT_EQ(inMatters.size(), week) << "a line holds a card the week's days do not list";
  expectCleanRequests();
}

// The record a user reaches first (the newest record of the featured day's
// first thing, the top row of its matter page) shows every optional
// section of the record page, and its attachment is served whole by the
// route the client downloads attachments from.
TEST_P(DemoRecords, TheFirstRecordOfTheFeaturedThingShowsEverySectionAndItsAttachmentIsServed) {
  auto s = session();
  const JSONValue days = run(s->activityMatterDays(7, std::nullopt));
  const JSONValue& today = days.list("days").front();
  const JSONValue& thing = today.find("presentation")->list("things").front();
  const std::string matterId = thing.list("matterIds").front().text();
  std::string cardId;
  double newest = -1;
  for (const JSONValue& matter : today.list("matters")) {
    if (matter.text("id", "") != matterId) continue;
    for (const JSONValue& record : matter.list("records")) {
      if (record.number("startAt", 0) > newest) {
        newest = record.number("startAt", 0);
        cardId = record.text("cardId", "");
      }
    }
  }
  ASSERT_FALSE(cardId.empty());

  const JSONValue detail = run(s->activityDetail(cardId));
  const JSONValue& card = *detail.find("card");
  const std::string summary = card.text("summary", "");
  const std::string explanation = card.find("metadata") ? card.find("metadata")->text("detailedSummary", "") : "";
  EXPECT_FALSE(card.text("title", "").empty());
  EXPECT_FALSE(summary.empty());
  EXPECT_FALSE(explanation.empty());
  EXPECT_NE(explanation, summary) << "an explanation equal to the summary is not shown";
  EXPECT_FALSE(card.text("category", "").empty());
  EXPECT_EQ(detail.list("observations").size(), 3u);
  EXPECT_FALSE(detail.list("facts").empty());
  // Its related matter has a button (not "unclassified") and its project a name.
  const JSONValue matters = run(s->activityMatters("week", std::nullopt));
  EXPECT_EQ(nativeWorkbenchLine(cardId, *matters.find("distribution")).text("id", ""), matterId);
  const JSONValue worklines = run(s->activityWorklines("week", std::nullopt));
  const JSONValue project = nativeWorkbenchLine(cardId, *worklines.find("distribution"));
  EXPECT_NE(project.text("id", "unclassified"), "unclassified");
  EXPECT_FALSE(project.text("name", "").empty());

  std::vector<std::string> attachments;
  for (const JSONValue& artifact : detail.list("artifacts")) {
    if (!artifact.flag("isDeleted", false)) attachments.push_back(artifact.text("id", ""));
  }
  ASSERT_EQ(attachments.size(), 1u);
  const BackendArtifactPart descriptor = run(s->artifact(attachments.front(), std::nullopt));
  std::string bytes;
  for (std::uint64_t part = 0; part < descriptor.parts; ++part) {
    const BackendArtifactPart piece = run(s->artifact(attachments.front(), static_cast<std::int64_t>(part)));
    bytes += piece.data.value_or("");
  }
  EXPECT_EQ(bytes.size(), descriptor.bytes);
  // The store opens only what it can show as an image.
  EXPECT_TRUE(bytes.starts_with("\x89PNG\r\n\x1a\n")) << "not a PNG image";
  EXPECT_EQ(descriptor.mimeType, "image/png");
  expectCleanRequests();
}

INSTANTIATE_TEST_SUITE_P(Days, DemoRecords,
                         ::testing::Values(
                             // A Tuesday afternoon in Berlin.
                             Moment{"BerlinAfternoon", 1774951200000, "Europe/Berlin"},
                             // New Year's morning in Tokyo, still the old year in UTC.
                             Moment{"TokyoNewYear", 1767223800000, "Asia/Tokyo"}),
                         [](const ::testing::TestParamInfo<Moment>& moment) { return std::string(moment.param.name); });

}  // namespace
}  // namespace kw::testing
