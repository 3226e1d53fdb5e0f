#include "app/chatpage/NativeRelationshipSheetModel.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/chatpage/NativeRelationshipText.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeChatPageStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeChatPageStore;
using Answer = FakeChatPageStore::Answer;
using Texts = std::vector<std::string>;

// A change item of the bond from `from` to `to`; no id when `id` is null.
JSONValue change(const char* id, double from, double to) {
  JSONValue::Object item{{"previous", JSONValue::object({{"bond", JSONValue(from)}})},
                         {"next", JSONValue::object({{"bond", JSONValue(to)}})}};
  if (id) item.emplace("id", JSONValue(id));
  return JSONValue(std::move(item));
}

Answer page(std::vector<JSONValue> items, JSONValue cursor = JSONValue(), const char* curveDay = "2024-03-05",
            std::chrono::milliseconds delay = 100ms) {
  Answer answer;
  answer.result = JSONValue::object(
      {{"items", JSONValue(JSONValue::Array(items.begin(), items.end()))},
       {"curve", JSONValue::array({JSONValue::object({{"day", JSONValue(curveDay)}, {"bond", JSONValue(50)}})})},
       {"nextCursor", std::move(cursor)}});
  answer.delay = delay;
  return answer;
}

Answer failure(std::chrono::milliseconds delay = 100ms) {
  Answer answer;
  answer.failure = "transport_failed";
  answer.delay = delay;
  return answer;
}

TEST(NativeRelationshipTextsTest, DeltasTitlesAndStates) {
  NativeLocalization::setLanguage("en-US");
  struct DeltaCase {
    const char* name;
    const char* item;
    Texts texts;
  };
  const DeltaCase deltas[] = {
      {"the example", R"({"previous":{"bond":40,"x":10,"y":-5},"next":{"bond":37,"x":10,"y":3}})",
       {"Relationship \u22123", "Sharp +8"}},
      {"equal after truncation", R"({"previous":{"bond":40.2},"next":{"bond":40.9}})", {}},
      {"x falls, y falls: the label has the direction", R"({"previous":{"x":5,"y":0},"next":{"x":-1,"y":-2}})",
       {"Waits for you +6", "Gentle +2"}},
      {"a missing side counts as 0", R"({"next":{"bond":1234,"x":3}})", {"Relationship +1,234", "Reaches out +3"}},
      {"non-numbers count as 0", R"({"previous":{"bond":"9"},"next":[]})", {}},
  };
  for (const DeltaCase& c : deltas) EXPECT_EQ(nativeRelationshipDeltas(parseJSON(c.item)), c.texts) << c.name;

  struct TitleCase {
    const char* name;
    const char* character;
    const char* title;
    double bond;
  };
  const TitleCase titles[] = {
      {"stage and truncated bond", R"({"bondStage":"tsundere","state":{"bond":63.8}})", "Very close 63", 63.8},
      {"an empty state falls back to the character", R"({"bondStage":"panic","state":{},"bond":20})", "Just met 20",
       20},
      {"an unknown stage leaves a leading space", R"({"bondStage":"soulmate","state":{"bond":5}})", " 5", 5},
      {"null character", "null", " 0", 0},
  };
  for (const TitleCase& c : titles) {
    const JSONValue character = parseJSON(c.character);
    EXPECT_EQ(nativeRelationshipTitle(character), c.title) << c.name;
    EXPECT_EQ(nativeRelationshipState(character).number("bond", 0), c.bond) << c.name;
  }
  // 63.8 fills three segments and 3/20 of the fourth.
  EXPECT_EQ(nativeBondBarFill(63.8), (std::array<double, 5>{1, 1, 1, 0.15, 0}));
  NativeLocalization::setLanguage("zh-CN");
}

TEST(NativeRelationshipTextsTest, PeriodsAndRowLabels) {
  // 2024-03-05 00:00 in Shanghai (UTC+8).
  constexpr double midnight = 1709568000000.0;
  const NativeChatCalendar shanghai{"Asia/Shanghai"};
  struct Case {
    int hour;
    int minute;
    const char* label;
  };
  const Case cases[] = {
      {0, 0, "Mar 5 Early morning"}, {4, 59, "Mar 5 Early morning"}, {5, 0, "Mar 5 Morning"},
      {11, 59, "Mar 5 Morning"},     {12, 0, "Mar 5 Afternoon"},     {17, 59, "Mar 5 Afternoon"},
      {18, 0, "Mar 5 Evening"},      {23, 59, "Mar 5 Evening"},
  };
  NativeLocalization::setLanguage("en-US");
  for (const Case& c : cases) {
    EXPECT_EQ(nativeRelationshipPeriod(midnight + c.hour * 3600000.0 + c.minute * 60000.0, shanghai), c.label)
        << c.hour << ":" << c.minute;
  }
  // No "occurredAt": the instant 0, in the calendar's zone.
  EXPECT_EQ(nativeRelationshipPeriod(0, shanghai), "Jan 1 Morning");
  EXPECT_EQ(nativeRelationshipPeriod(0, {"America/New_York"}), "Dec 31 Evening");
  EXPECT_EQ(nativeRelationshipPeriod(std::numeric_limits<double>::infinity(), {"UTC"}), "Jan 1 Early morning");

  // The row's spoken label: mood, period, changes; no mood leaves it empty.
  JSONValue item = change("a", 10, 12);
  item.mutableObject()->emplace("occurredAt", JSONValue(midnight + 19 * 3600000.0));
  EXPECT_EQ(nativeRelationshipChangeLabel(item, shanghai), " · Mar 5 Evening · Relationship +2");
  item.mutableObject()->emplace("mood", JSONValue("warm"));
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(nativeRelationshipChangeLabel(item, shanghai), "温暖 · 3月5日 晚上 · 关系 +2");
}

class NativeRelationshipSheetModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeChatPageStore store;
  NativeRelationshipSheetModel model{store, executor};

  void SetUp() override {
    store.reading.isConnected = true;
    store.reading.brannockVisible = true;
  }
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }
  void settle() { executor.advance(1s); }
  Texts ids() const {
    Texts result;
    for (const JSONValue& item : model.history()) result.push_back(item.text("id", "<none>"));
    return result;
  }
  std::string curveDay() const { return model.curve().empty() ? "" : model.curve()[0].text("day", ""); }
  void newGeneration() {
    store.change([](NativeChatPageReading& r) { ++r.dataGeneration; });
  }
};

TEST_F(NativeRelationshipSheetModelTest, PagesKeepTheFirstOfEachIdAndOnlyChanges) {
  store.relationshipAnswers.push_back(page({change("a", 10, 12), change("a", 1, 2), change(nullptr, 3, 4),
                                            change(nullptr, 5, 6), change("flat", 40.2, 40.9), change("b", 12, 11)},
                                           JSONValue("c1"), "2024-03-01"));
  model.appear();
  settle();
  EXPECT_EQ(writeJSON(store.relationshipReads.at(0)), "{}");
  EXPECT_EQ(ids(), (Texts{"a", "<none>", "b"}));
  EXPECT_EQ(model.nextCursor(), "c1");
  EXPECT_TRUE(model.loaded());
  EXPECT_FALSE(model.showsEmpty());

  // The older page: its items after the list, an id already listed
  // dropped, its curve in place of the first.
  store.relationshipAnswers.push_back(page({change("b", 0, 9), change("c", 20, 30)}, JSONValue(), "2024-02-01"));
  model.earlier();
  settle();
  EXPECT_EQ(writeJSON(store.relationshipReads.at(1)), R"({"cursor":"c1"})");
  EXPECT_EQ(ids(), (Texts{"a", "<none>", "b", "c"}));
  EXPECT_EQ(curveDay(), "2024-02-01");
  EXPECT_FALSE(model.nextCursor());

  // No cursor: "更早" reads nothing.
  model.earlier();
  settle();
  EXPECT_EQ(store.relationshipReads.size(), 2u);
}

TEST_F(NativeRelationshipSheetModelTest, CursorsAndTheEmptyText) {
  struct Case {
    const char* name;
    Answer answer;
    bool cursor;
    bool empty;
  };
  Answer missing;
  missing.result = JSONValue::object({{"items", JSONValue::array({})}});
  const Case cases[] = {
      {"all dropped, with a cursor: only 更早", page({change("flat", 1, 1)}, JSONValue("c")), true, false},
      {"nothing and a null cursor", page({}, JSONValue()), false, true},
      {"a number cursor", page({}, JSONValue(5)), false, true},
      {"no cursor member", missing, false, true},
      {"an empty-string cursor is a string", page({}, JSONValue("")), true, false},
  };
  for (const Case& c : cases) {
    NativeRelationshipSheetModel sheet(store, executor);
    store.relationshipAnswers.push_back(c.answer);
    sheet.appear();
    settle();
    EXPECT_TRUE(sheet.history().empty()) << c.name;
    EXPECT_EQ(sheet.nextCursor().has_value(), c.cursor) << c.name;
    EXPECT_EQ(sheet.showsEmpty(), c.empty) << c.name;
    sheet.close();
  }
}

TEST_F(NativeRelationshipSheetModelTest, OneReadAtATime) {
  store.relationshipAnswers.push_back(page({change("a", 1, 2)}, JSONValue("c")));
  model.appear();
  settle();
  store.relationshipAnswers.push_back(page({change("b", 1, 2)}, JSONValue(), "2024-03-05", 500ms));
  model.earlier();
  executor.advance(10ms);
  ASSERT_TRUE(model.loading());
  model.retry();  // "重试" during a read
  model.earlier();
  settle();
  EXPECT_EQ(store.relationshipReads.size(), 2u);
  EXPECT_EQ(ids(), (Texts{"a", "b"}));
}

TEST_F(NativeRelationshipSheetModelTest, FailuresKeepTheListsAndWriteOneRecord) {
  store.relationshipAnswers.push_back(failure());
  model.appear();
  settle();
  EXPECT_TRUE(model.failed());
  EXPECT_FALSE(model.loaded());
  EXPECT_FALSE(model.showsEmpty());  // nothing was loaded: only the failure row
  EXPECT_EQ(store.failureLines, (Texts{"error relationship.load_failed transport_failed first_page"}));
  EXPECT_FALSE(store.reading.error);  // no other message

  store.relationshipAnswers.push_back(page({change("a", 1, 2)}, JSONValue("c")));
  model.retry();
  settle();
  EXPECT_FALSE(model.failed());
  store.relationshipAnswers.push_back(failure());
  model.earlier();
  settle();
  EXPECT_TRUE(model.failed());
  EXPECT_EQ(ids(), (Texts{"a"}));
  EXPECT_EQ(model.nextCursor(), "c");
  EXPECT_EQ(store.failureLines.back(), "error relationship.load_failed transport_failed older_page");

  // A retry after a failed older page replaces the list with the first page.
  store.relationshipAnswers.push_back(page({change("z", 1, 2)}));
  model.retry();
  settle();
  EXPECT_EQ(ids(), (Texts{"z"}));
  EXPECT_EQ(store.failureLines.size(), 2u);
}

TEST_F(NativeRelationshipSheetModelTest, AGenerationChangeTakesOverTheReadInFlight) {
  store.relationshipAnswers.push_back(page({change("a", 1, 2)}, JSONValue("c")));
  model.appear();
  settle();
  ASSERT_EQ(ids(), (Texts{"a"}));

  // A slow older page fails after the generation changed: its error is
  // dropped without a record, and the reset's own read fills the sheet.
  store.relationshipAnswers.push_back(failure(500ms));
  store.relationshipAnswers.push_back(page({change("new", 1, 2)}, JSONValue(), "2024-04-01", 100ms));
  model.earlier();
  executor.advance(10ms);
  newGeneration();
  executor.advance(10ms);
  EXPECT_EQ(store.relationshipReads.size(), 3u);  // the reset read at once
  EXPECT_TRUE(model.history().empty());
  EXPECT_TRUE(model.loading());
  settle();
  EXPECT_EQ(ids(), (Texts{"new"}));
  EXPECT_EQ(curveDay(), "2024-04-01");
  EXPECT_FALSE(model.loading());
  EXPECT_FALSE(model.failed());
  EXPECT_TRUE(store.failureLines.empty());

  // A stale success is dropped the same way.
  store.relationshipAnswers.push_back(page({change("stale", 1, 2)}, JSONValue(), "2024-03-05", 500ms));
  store.relationshipAnswers.push_back(page({change("fresh", 1, 2)}, JSONValue(), "2024-03-05", 100ms));
  model.retry();
  executor.advance(10ms);
  newGeneration();
  settle();
  EXPECT_EQ(ids(), (Texts{"fresh"}));
}

TEST_F(NativeRelationshipSheetModelTest, AfterAFailureANewGenerationReadsAgainAndTheFailureStaysUntilSuccess) {
  store.relationshipAnswers.push_back(failure());
  model.appear();
  settle();
  store.relationshipAnswers.push_back(page({change("a", 1, 2)}, JSONValue(), "2024-03-05", 300ms));
  newGeneration();
  executor.advance(100ms);
  EXPECT_EQ(store.relationshipReads.size(), 2u);
  EXPECT_TRUE(model.failed());
  settle();
  EXPECT_FALSE(model.failed());
  EXPECT_EQ(ids(), (Texts{"a"}));
}

TEST_F(NativeRelationshipSheetModelTest, ClosingDropsEverythingWithoutARecord) {
  store.relationshipAnswers.push_back(failure(300ms));
  model.appear();
  executor.advance(10ms);
  model.close();  // cancels the reset's read
  settle();
  EXPECT_TRUE(store.failureLines.empty());
  EXPECT_FALSE(model.failed());
  EXPECT_FALSE(model.loading());

  // A button's read outlives the presentation, but not into the next one.
  store.relationshipAnswers.push_back(page({}, JSONValue("c")));
  model.appear();
  settle();
  store.relationshipAnswers.push_back(page({change("old", 1, 2)}, JSONValue(), "2024-03-05", 300ms));
  model.earlier();
  executor.advance(10ms);
  model.close();
  store.relationshipAnswers.push_back(page({change("next", 1, 2)}, JSONValue(), "2024-03-05", 500ms));
  model.appear();
  settle();
  EXPECT_EQ(ids(), (Texts{"next"}));

  // Closed sheets do not follow the generation.
  model.close();
  const auto reads = store.relationshipReads.size();
  newGeneration();
  settle();
  EXPECT_EQ(store.relationshipReads.size(), reads);
}

}  // namespace

}  // namespace kw
