#include "app/home/NativeHomeModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/home/FakeHomeStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeHomeStore;
using Answer = FakeHomeStore::Answer;

// A plain-form day with one open matter, or with nothing in it.
JSONValue day(const std::string& logicalDay, bool empty = false) {
  JSONValue::Array matters;
  if (!empty) {
    matters.push_back(JSONValue::object({{"id", JSONValue("m-" + logicalDay)},
                                         {"name", JSONValue("work of " + logicalDay)},
                                         {"completedAt", JSONValue()}}));
  }
  return JSONValue::object({{"logicalDay", JSONValue(logicalDay)}, {"matters", JSONValue(std::move(matters))}});
}

// Days counted back from "2024-05-31": the first is `from` days back.
std::vector<JSONValue> daysFrom(int from, int count) {
  std::vector<JSONValue> result;
  for (int i = from; i < from + count; ++i) {
    const int dayOfMonth = 31 - i;
    const std::string text = dayOfMonth > 0 ? "2024-05-" + std::string(dayOfMonth < 10 ? "0" : "") + std::to_string(dayOfMonth)
                                            : "2024-04-" + std::to_string(30 + dayOfMonth);
    result.push_back(day(text));
  }
  return result;
}

Answer page(std::vector<JSONValue> days, JSONValue cursor = JSONValue(), std::chrono::milliseconds delay = 100ms) {
  Answer answer;
  answer.result = JSONValue::object(
      {{"days", JSONValue(JSONValue::Array(days.begin(), days.end()))}, {"nextCursor", std::move(cursor)}});
  answer.delay = delay;
  return answer;
}

Answer failure(std::chrono::milliseconds delay = 100ms) {
  Answer answer;
  answer.failure = "backend_unreachable";
  answer.delay = delay;
  return answer;
}

Answer line(JSONValue result, std::chrono::milliseconds delay = 100ms) {
  Answer answer;
  answer.result = std::move(result);
  answer.delay = delay;
  return answer;
}

std::vector<std::string> logicalDays(const std::vector<JSONValue>& days) {
  std::vector<std::string> result;
  for (const JSONValue& d : days) result.push_back(d.text("logicalDay", ""));
  return result;
}

std::vector<std::string> cursorsSent(const FakeHomeStore& store) {
  std::vector<std::string> result;
  for (const auto& call : store.callsOf("matters.days")) result.push_back(writeJSON(call.params));
  return result;
}

class NativeHomeModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeHomeStore store;
  std::unique_ptr<NativeHomeModel> model;

  void SetUp() override {
    store.reading.isConnected = true;
    store.reading.workspaceVisible = true;
  }
  void TearDown() override { model.reset(); }

  // The page is built; its first loads run for `wait` of virtual time.
  void build(std::chrono::milliseconds wait = 1s) {
    model = std::make_unique<NativeHomeModel>(store, executor);
    executor.advance(wait);
  }
  template <class Edit>
  void change(Edit&& edit, std::chrono::milliseconds wait = 1s) {
    store.change(std::forward<Edit>(edit));
    executor.advance(wait);
  }
  void settle(std::chrono::milliseconds wait = 1s) { executor.advance(wait); }

  // 21 days shown: a first page and two "Earlier" taps.
  void showThreePages() {
    store.days.push_back(page(daysFrom(0, 7), JSONValue("c1")));
    store.days.push_back(page(daysFrom(7, 7), JSONValue("c2")));
    store.days.push_back(page(daysFrom(14, 7), JSONValue()));
    build();
    model->loadEarlier();
    settle();
    model->loadEarlier();
    settle();
    ASSERT_EQ(model->days().size(), 21u);
    store.calls.clear();
  }
};

TEST_F(NativeHomeModelTest, ADisconnectedPageSendsNothingAndConnectingLoadsTheDaysThenTheLine) {
  store.reading.isConnected = false;
  build();
  EXPECT_TRUE(store.calls.empty());

  store.days.push_back(page({day("2024-05-02")}, JSONValue(), 500ms));
  change([](NativeHomeReading& r) { r.isConnected = true; }, 200ms);
  ASSERT_EQ(store.calls.size(), 1u);
  EXPECT_EQ(store.calls[0].name, "matters.days");
  EXPECT_EQ(writeJSON(store.calls[0].params), "{}");
  EXPECT_TRUE(model->showsLoadingRow());

  settle();
  ASSERT_EQ(store.calls.size(), 2u);
  EXPECT_EQ(store.calls[1].name, "character.speech");
  EXPECT_EQ(logicalDays(model->days()), std::vector<std::string>{"2024-05-02"});
  EXPECT_FALSE(model->loading());
  EXPECT_TRUE(model->loaded());
}

// A load starts a turn after it is asked for; a page closed meanwhile is
// never touched by it.
TEST_F(NativeHomeModelTest, ALoadAskedForJustBeforeThePageGoesAwayNeverStarts) {
  store.days.push_back(page({day("2024-05-02")}, JSONValue("c1")));
  build();
  store.calls.clear();
  model->retry();
  model->loadEarlier();
  model.reset();
  settle();
  EXPECT_TRUE(store.calls.empty());
}

TEST_F(NativeHomeModelTest, NothingLoadsWhileTheWindowIsHiddenOrTheChatTabShows) {
  store.reading.workspaceVisible = false;
  build();
  store.navigation.setTab(NativeWorkbenchTab::brannock);
  change([](NativeHomeReading& r) { r.workspaceVisible = true; });
  model->retry();
  settle(31s);
  EXPECT_TRUE(store.calls.empty());
}

TEST_F(NativeHomeModelTest, ADetailPageOverThePageStalesRunningLoadsAndGoingBackLoadsAgain) {
  store.days.push_back(page({day("2024-05-02")}, JSONValue(), 500ms));
  build(200ms);
  ASSERT_TRUE(model->loading());

  store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card"));
  settle(100ms);
  EXPECT_FALSE(model->visible());
  EXPECT_FALSE(model->loading());
  settle();
  // The answer came after the page was covered: dropped.
  EXPECT_TRUE(model->days().empty());
  EXPECT_FALSE(model->loaded());
  EXPECT_EQ(store.callsOf("character.speech").size(), 0u);

  store.days.push_back(page({day("2024-05-03")}));
  store.navigation.backDetail();
  settle();
  EXPECT_EQ(store.callsOf("matters.days").size(), 2u);
  EXPECT_EQ(logicalDays(model->days()), std::vector<std::string>{"2024-05-03"});
}

TEST_F(NativeHomeModelTest, AReloadFetchesUntilItHoldsTheDaysShownAndAppliesThemInOneStep) {
  showThreePages();
  store.days.push_back(page(daysFrom(0, 7), JSONValue("n1")));
  store.days.push_back(page(daysFrom(7, 7), JSONValue("n2")));
  store.days.push_back(page(daysFrom(14, 7), JSONValue("n3")));
  std::vector<std::size_t> sizesSeen;
  auto watch = model->onChanged([&] { sizesSeen.push_back(model->days().size()); });
  const std::uint64_t revision = model->daysRevision();

  change([](NativeHomeReading& r) { ++r.activityDataRevision; });
  EXPECT_EQ(cursorsSent(store), (std::vector<std::string>{"{}", R"({"cursor":"n1"})", R"({"cursor":"n2"})"}));
  EXPECT_EQ(model->days().size(), 21u);
  EXPECT_EQ(model->daysRevision(), revision + 1);
  for (std::size_t size : sizesSeen) EXPECT_EQ(size, 21u);
  EXPECT_EQ(writeJSON(model->nextCursor()), R"("n3")");
}

TEST_F(NativeHomeModelTest, AReloadWhoseLaterPageFailsKeepsTheDaysShown) {
  showThreePages();
  std::vector<JSONValue> fresh = daysFrom(0, 7);
  fresh[0] = day("2024-06-01");
  store.days.push_back(page(fresh, JSONValue("n1")));
  store.days.push_back(failure());
  const std::vector<std::string> before = logicalDays(model->days());

  change([](NativeHomeReading& r) { ++r.activityDataRevision; });
  EXPECT_EQ(store.callsOf("matters.days").size(), 2u);
  EXPECT_EQ(logicalDays(model->days()), before);
  EXPECT_TRUE(model->failed());
  EXPECT_FALSE(model->loading());
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"perform.matters.days"});
}

// A backend that keeps answering pages without days, or hands back the
// cursor it was asked with, must not keep the reload asking forever.
TEST_F(NativeHomeModelTest, AReloadStopsAtAPageWithoutDaysOrARepeatedCursorAndAppliesWhatItHas) {
  struct Case {
    const char* name;
    std::vector<Answer> pages;
    std::vector<std::string> cursors;
    std::size_t daysApplied;
  };
  const std::vector<Case> cases = {
      {"page without days",
       {page(daysFrom(0, 7), JSONValue("n1")), page({}, JSONValue("n2"))},
       {"{}", R"({"cursor":"n1"})"},
       7},
      {"repeated cursor",
       {page(daysFrom(0, 7), JSONValue("n1")), page(daysFrom(7, 2), JSONValue("n1"))},
       {"{}", R"({"cursor":"n1"})"},
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.reset();
    store.days.clear();
    showThreePages();
    for (const Answer& answer : c.pages) store.days.push_back(answer);
    // What a faulty backend keeps giving once the script runs out.
    store.lastDays = c.pages.back();

    change([](NativeHomeReading& r) { ++r.activityDataRevision; }, 5s);
    EXPECT_EQ(cursorsSent(store), c.cursors);
    EXPECT_EQ(model->days().size(), c.daysApplied);
    EXPECT_FALSE(model->loading());
    EXPECT_TRUE(model->loaded());
    store.lastDays = page({});
  }
}

TEST_F(NativeHomeModelTest, EarlierWhileALoadRunsDoesNothing) {
  store.days.push_back(page({day("2024-05-02")}, JSONValue("c1")));
  build();
  store.days.push_back(page({day("2024-05-01")}, JSONValue(), 500ms));
  model->loadEarlier();
  settle(100ms);
  EXPECT_TRUE(model->loading());
  EXPECT_FALSE(model->earlierEnabled());
  EXPECT_EQ(model->earlierTitle("en-US"), "Loading…");
  model->loadEarlier();
  settle();
  EXPECT_EQ(cursorsSent(store), (std::vector<std::string>{"{}", R"({"cursor":"c1"})"}));
  EXPECT_EQ(logicalDays(model->days()), (std::vector<std::string>{"2024-05-02", "2024-05-01"}));
  EXPECT_FALSE(model->showsEarlier());
  EXPECT_EQ(model->earlierTitle("en-US"), "Earlier");
}

TEST_F(NativeHomeModelTest, AFirstFailureShowsOnlyTheFailureRowAndARetryWithEmptyDaysShowsTheEmptyState) {
  store.days.push_back(failure());
  build();
  EXPECT_TRUE(model->showsFailureRow());
  EXPECT_FALSE(model->showsLoadingRow());
  EXPECT_FALSE(model->showsEmptyState());
  EXPECT_FALSE(model->showsEarlier());

  store.days.push_back(page({day("2024-05-02", true), day("2024-05-01", true)}));
  model->retry();
  settle();
  EXPECT_FALSE(model->showsFailureRow());
  EXPECT_TRUE(model->showsEmptyState());
  EXPECT_FALSE(model->featuredDay());

  // Empty days while the last load failed: no empty state; the first day
  // says nothing is new, the others draw nothing.
  store.days.push_back(failure());
  model->retry();
  settle();
  EXPECT_TRUE(model->failed());
  EXPECT_FALSE(model->showsEmptyState());
  const std::vector<NativeHomeDayEntry> entries = model->dayEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, NativeHomeDayEntry::Kind::nothingToday);
  EXPECT_EQ(entries[1].kind, NativeHomeDayEntry::Kind::blank);
}

TEST_F(NativeHomeModelTest, AnEmptyFirstDaySaysSoAndTheSecondDayIsFeatured) {
  JSONValue second = day("2024-05-01");
  store.days.push_back(page({day("2024-05-02", true), second, day("2024-05-01"), day("2024-04-30")}));
  build();
  EXPECT_EQ(model->featuredDay(), "2024-05-01");
  EXPECT_EQ(model->today(), "2024-05-02");
  const std::vector<NativeHomeDayEntry> entries = model->dayEntries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, NativeHomeDayEntry::Kind::nothingToday);
  EXPECT_EQ(entries[1].kind, NativeHomeDayEntry::Kind::presentation);
  EXPECT_TRUE(entries[1].featured);
  // A repeated day keeps a key of its own.
  EXPECT_EQ(entries[1].key, "2024-05-01");
  EXPECT_EQ(entries[2].key, "2024-05-01#2");
  EXPECT_FALSE(entries[3].featured);
  const NativeMatterDayPresentation shown = model->dayPresentation(entries[1], "en-US");
  EXPECT_TRUE(shown.featured);
  EXPECT_EQ(shown.title, "Yesterday · Wednesday, May 1");
}

TEST_F(NativeHomeModelTest, TheLatestLine) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    bool shown;
    std::string text;
  };
  const JSONValue spoken = JSONValue::object(
      {{"id", JSONValue("l1")}, {"role", JSONValue("assistant")}, {"content", JSONValue("Main part.<aside>quietly</aside>")}});
  const std::vector<Case> cases = {
      {"a line shows its main part", {line(spoken)}, true, "Main part."},
      {"null hides the bubble", {line(spoken), line(JSONValue())}, false, ""},
      {"a failure keeps the line shown", {line(spoken), failure()}, true, "Main part."},
      {"no text shows an empty bubble", {line(JSONValue::object({{"id", JSONValue("l2")}}))}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.reset();
    store.speech.clear();
    store.calls.clear();
    for (const Answer& answer : c.answers) store.speech.push_back(answer);
    build();
    for (std::size_t i = 1; i < c.answers.size(); ++i) {
      change([](NativeHomeReading& r) { ++r.workspacePlaybackRevision; });
    }
    EXPECT_EQ(store.callsOf("character.speech").size(), c.answers.size());
    EXPECT_EQ(model->showsBubble(), c.shown);
    EXPECT_EQ(model->bubbleText(), c.text);
  }
}

TEST_F(NativeHomeModelTest, ANewDataSourceEmptiesTheListAndHidesTheBubbleButKeepsAFailureRow) {
  store.days.push_back(page({day("2024-05-02")}, JSONValue("c1")));
  store.speech.push_back(line(JSONValue::object({{"content", JSONValue("hi")}})));
  build();
  store.days.push_back(failure());
  model->retry();
  settle();
  ASSERT_TRUE(model->failed());
  ASSERT_TRUE(model->showsBubble());

  store.days.push_back(page({day("2024-06-01")}, JSONValue(), 500ms));
  change([](NativeHomeReading& r) { ++r.dataGeneration; }, 100ms);
  EXPECT_TRUE(model->days().empty());
  EXPECT_FALSE(model->showsBubble());
  EXPECT_TRUE(model->nextCursor().isNull());
  EXPECT_FALSE(model->loaded());
  EXPECT_TRUE(model->showsFailureRow());
  EXPECT_TRUE(model->showsLoadingRow());

  settle();
  EXPECT_FALSE(model->failed());
  EXPECT_EQ(logicalDays(model->days()), std::vector<std::string>{"2024-06-01"});
}

TEST_F(NativeHomeModelTest, AnAnswerOfAnOlderDataSourceIsDropped) {
  build();
  store.days.push_back(page({day("2024-05-02")}, JSONValue(), 500ms));
  model->retry();
  settle(100ms);
  // The store's generation moves on before the page hears of it.
  store.reading.dataGeneration = 7;
  settle();
  EXPECT_TRUE(model->days().empty());
}

TEST_F(NativeHomeModelTest, OfTwoQuickTriggersTheSecondLoadWins) {
  build();
  store.days.push_back(page({day("2024-05-01")}, JSONValue(), 500ms));
  store.days.push_back(page({day("2024-05-02")}, JSONValue(), 800ms));
  change([](NativeHomeReading& r) { ++r.activityDataRevision; }, 0ms);
  change([](NativeHomeReading& r) { ++r.activityDataRevision; }, 600ms);
  // The first answer arrived and was dropped; the loading state is the
  // second load's.
  EXPECT_TRUE(model->loading());
  EXPECT_EQ(logicalDays(model->days()), std::vector<std::string>{});
  settle();
  EXPECT_FALSE(model->loading());
  EXPECT_EQ(logicalDays(model->days()), std::vector<std::string>{"2024-05-02"});
}

TEST_F(NativeHomeModelTest, TheTimerReloadsEveryThirtySecondsWhileVisibleAndSkipsWhileALoadRuns) {
  build();
  store.calls.clear();
  settle(30s);
  EXPECT_EQ(cursorsSent(store).size(), 1u);
  EXPECT_EQ(store.callsOf("character.speech").size(), 1u);

  // A load that outlasts the next tick: the tick starts nothing.
  store.calls.clear();
  store.days.push_back(page({day("2024-05-02")}, JSONValue(), 40s));
  model->retry();
  settle(35s);
  EXPECT_EQ(store.calls.size(), 1u);

  store.calls.clear();
  store.navigation.setTab(NativeWorkbenchTab::brannock);
  settle(60s);
  EXPECT_TRUE(store.calls.empty());
}

TEST_F(NativeHomeModelTest, ButtonsAndTapsGoThroughTheNavigation) {
  JSONValue withMatters = JSONValue::object(
      {{"logicalDay", JSONValue("2024-05-02")},
       {"matters", JSONValue::array({JSONValue::object({{"id", JSONValue("a")}, {"name", JSONValue("A")}}),
                                     JSONValue::object({{"id", JSONValue("b")}, {"name", JSONValue("B")}})})},
       {"presentation",
        JSONValue::object({{"things", JSONValue::array({JSONValue::object(
                                          {{"key", JSONValue("t")}, {"matterIds", JSONValue::array({"b", "a"})}})})}})}});
  store.days.push_back(page({withMatters}));
  build();

  const NativeHomeDayEntry entry = model->dayEntries().at(0);
  const NativeMatterDayPresentation shown = model->dayPresentation(entry, "en-US");
  model->open(entry.key, shown.sections.at(0).rows.at(0).opens);
  ASSERT_EQ(store.navigation.detailPath().get().size(), 1u);
  EXPECT_EQ(store.navigation.detailPath().get()[0].matter.text("name", ""), "A");
  store.navigation.backDetail();

  model->open("1999-01-01", shown.sections.at(0).rows.at(0).opens);
  EXPECT_TRUE(store.navigation.detailPath().get().empty());

  const std::int64_t focus = store.navigation.chatFocusRequest().get();
  model->reply();
  EXPECT_EQ(store.navigation.tab().get(), NativeWorkbenchTab::brannock);
  EXPECT_EQ(store.navigation.chatFocusRequest().get(), focus + 1);

  model->enableRecording();
  EXPECT_EQ(store.navigation.settings().selectedPane().get(), NativeSettingsPane::recordsPrivacy);
  EXPECT_EQ(store.navigation.settings().pendingFocusRowID().get(), "debug.activitySamplingEnabled");
}

TEST_F(NativeHomeModelTest, WhatThePageReadsOfTheStore) {
  store.days.push_back(page({JSONValue::object(
      {{"logicalDay", JSONValue("2024-05-02")},
       {"matters", JSONValue::array({JSONValue::object({{"name", JSONValue("first")}}), JSONValue::object({}),
                                     JSONValue::object({{"name", JSONValue(3)}})})}})}));
  build();
  EXPECT_EQ(writeJSON(model->performanceContents()), R"({"failed":false,"loading":false,"matterNames":["first",null,3]})");

  struct Case {
    const char* snapshot;
    const char* settings;
    std::string mood;
    bool recording;
    std::optional<std::string> notice;
  };
  const std::vector<Case> cases = {
      {R"({})", R"({})", "", false, std::nullopt},
      {R"({"character":{"mood":"warm","state":{}}})", R"({"debug":{"activitySamplingEnabled":true}})", "warm", true,
       std::nullopt},
      {R"({"character":{"mood":"warm","state":{"mood":"tired"}},"analysisHealth":{"status":"failing"}})",
       R"({"debug":{"activitySamplingEnabled":"yes"}})", "tired", false,
       "Recent records couldn't be organized. We'll retry automatically."},
      {R"({"analysisHealth":{"status":"failing","reason":"provider_down"}})", R"({"debug":true})", "", false,
       "Recent records couldn't be organized: the AI connection is unavailable."},
      {R"({"analysisHealth":{"status":"ok","reason":"provider_down"}})", R"({})", "", false, std::nullopt},
  };
  NativeLocalization::setLanguage("en-US");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snapshot);
    change([&](NativeHomeReading& r) {
      r.snapshot = parseJSON(c.snapshot);
      r.settings = parseJSON(c.settings);
    });
    EXPECT_EQ(model->mood(), c.mood);
    EXPECT_EQ(model->recording(), c.recording);
    EXPECT_EQ(model->emptyState("en-US").showsEnableButton, !c.recording);
    EXPECT_EQ(model->analysisNotice(), c.notice);
  }
  NativeLocalization::setLanguage("zh-CN");
}

TEST(NativeRecordingEmptyStateTest, RecordingOnShowsTheWarmingUpMessageAndOffTheButton) {
  const NativeRecordingEmptyState on = nativeRecordingEmptyState(true, "en-US");
  EXPECT_EQ(on.symbol, "list.bullet");
  EXPECT_EQ(on.title, "Brannock is getting to know what you\u2019re working on");
  EXPECT_EQ(on.detail, "The first things will show up soon.");
  EXPECT_FALSE(on.showsEnableButton);

  const NativeRecordingEmptyState off = nativeRecordingEmptyState(false, "ja-JP");
  EXPECT_EQ(off.symbol, "eye");
  EXPECT_EQ(off.detail, "");
  EXPECT_TRUE(off.showsEnableButton);
  EXPECT_EQ(off.enableTitle, "自動記録をオンにする");
  EXPECT_EQ(nativeRecordingEmptyState(false, "zh-CN").title, "Brannock 还看不见你手头在忙什么");
}

}  // namespace

}  // namespace kw
