#include "app/workbench/NativeWorkbenchRecordModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/detail/FakeDetailStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeDetailStore;
using Answer = FakeDetailStore::Answer;
using Content = NativeWorkbenchRecordModel::Content;
using FailureLine = FakeDetailStore::FailureLine;

constexpr const char* card = "card-1";

JSONValue batch(const std::string& batchID = card) {
  return JSONValue::object({{"batch", JSONValue::object({{"id", JSONValue(batchID)}})},
                            {"card", JSONValue::object({{"title", JSONValue("Write the report")}})},
                            {"subtitle", JSONValue("Drafted and sent")}});
}

// A week distribution with one line per (id, name, card ids).
struct Line {
  std::string id;
  std::string name;
  std::vector<std::string> cards;
};
JSONValue distribution(const std::vector<Line>& lines) {
  JSONValue::Array array;
  for (const Line& line : lines) {
    JSONValue::Array records;
    for (const std::string& id : line.cards) records.push_back(JSONValue::object({{"cardId", JSONValue(id)}}));
    array.push_back(JSONValue::object(
        {{"id", JSONValue(line.id)}, {"name", JSONValue(line.name)}, {"records", JSONValue(std::move(records))}}));
  }
  return JSONValue::object({{"range", JSONValue("week")}, {"lines", JSONValue(std::move(array))}});
}

Answer result(JSONValue value, std::chrono::milliseconds delay = 100ms) { return {std::move(value), nullptr, delay}; }
Answer failure(const std::string& code) {
  return {JSONValue(), std::make_exception_ptr(BackendFailure(code)), 100ms};
}

class NativeWorkbenchRecordModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeDetailStore store;
  std::unique_ptr<NativeWorkbenchRecordModel> model;

  void TearDown() override { model.reset(); }

  // The usual answers: the batch, the matter line "Report" and the
  // workline "Kelwick" holding the card.
  void answerAll() {
    store.answers["activity.batch.detail"].push_back(result(batch()));
    store.answers["matters.distribution"].push_back(
        result(JSONValue::object({{"distribution", distribution({{"m-0", "Other", {"card-0"}}, {"m-1", "Report", {card}}})}})));
    store.answers["worklines.distribution"].push_back(result(distribution({{"w-1", "Kelwick", {card}}})));
  }
  // The record page of `card` pushed at the bottom of the stack and shown.
  void open(std::chrono::milliseconds wait = 1s) {
    store.navigation.openDetail(NativeWorkbenchDetail::makeRecord(card));
    model = std::make_unique<NativeWorkbenchRecordModel>(store, executor, card, 0);
    model->appear();
    executor.advance(wait);
  }
  int batchReads() const {
    int count = 0;
    for (const auto& call : store.calls) count += call.name == "activity.batch.detail";
    return count;
  }
};

TEST_F(NativeWorkbenchRecordModelTest, ReadsTheBatchThenTheWeeksMatterThenItsWorklineAndShowsTheRecord) {
  answerAll();
  open();

  ASSERT_EQ(store.calls.size(), 3u);
  EXPECT_EQ(store.calls[0].name, "activity.batch.detail");
  EXPECT_EQ(writeJSON(store.calls[0].params), R"({"batchId":"card-1"})");
  EXPECT_EQ(store.calls[1].name, "matters.distribution");
  EXPECT_EQ(writeJSON(store.calls[1].params), R"({"range":"week"})");
  EXPECT_EQ(store.calls[2].name, "worklines.distribution");
  EXPECT_EQ(writeJSON(store.calls[2].params), R"({"range":"week"})");

  EXPECT_EQ(model->content(), Content::record);
  EXPECT_FALSE(model->loading());
  EXPECT_FALSE(model->reading());
  EXPECT_EQ(model->detail(), batch());
  EXPECT_EQ(model->matter().text("id", ""), "m-1");
  EXPECT_EQ(model->projectName(), "Kelwick");
  EXPECT_TRUE(store.failures.empty());
}

TEST_F(NativeWorkbenchRecordModelTest, TheDistributionsAreReadOneAfterTheOther) {
  answerAll();
  open(150ms);
  EXPECT_EQ(store.commandNames(), (std::vector<std::string>{"activity.batch.detail", "matters.distribution"}));
  EXPECT_EQ(model->content(), Content::record) << "the record shows before its distributions arrive";
  executor.advance(1s);
  EXPECT_EQ(store.calls.size(), 3u);
}

TEST_F(NativeWorkbenchRecordModelTest, APagePushedWhileHiddenSendsNothingThenReadsOnceWhenShown) {
  answerAll();
  store.reading.workspaceVisible = false;
  open();
  EXPECT_TRUE(store.calls.empty());
  EXPECT_EQ(model->content(), Content::loading);
  EXPECT_EQ(NativeWorkbenchRecordModel::loadingText("en-US"), "Loading records");

  store.change([](NativeDetailReading& r) { r.workspaceVisible = true; });
  executor.advance(1s);
  EXPECT_EQ(batchReads(), 1);
  EXPECT_EQ(model->content(), Content::record);
}

TEST_F(NativeWorkbenchRecordModelTest, TriggersDuringARunningReadMakeNoSecondRead) {
  answerAll();
  model = std::make_unique<NativeWorkbenchRecordModel>(store, executor, card, 0);
  // The page comes on screen and the stack is published in the same turn.
  model->appear();
  store.navigation.openDetail(NativeWorkbenchDetail::makeRecord(card));
  executor.advance(50ms);
  model->retry();
  executor.advance(1s);
  EXPECT_EQ(batchReads(), 1);
}

// Each first read's outcome, from the answers and the store's error.
TEST_F(NativeWorkbenchRecordModelTest, WhatAFirstReadShows) {
  struct Case {
    const char* name;
    std::vector<Answer> batch;
    std::vector<Answer> matters;
    std::vector<Answer> worklines;
    std::optional<std::string> storeError;
    Content content;
    std::string failureText;
    std::vector<std::string> commands;
    JSONValue matterID;
    std::string project;
    std::vector<FailureLine> failures;
  };
  const std::vector<std::string> all{"activity.batch.detail", "matters.distribution", "worklines.distribution"};
  const JSONValue mattersWithCard =
      JSONValue::object({{"distribution", distribution({{"m-1", "Report", {card}}})}});
  const FailureLine unreachable{"error", "workbench.detail_failed", "backend_unreachable", "detail_read"};
  const Case cases[] = {
      {"no batch id: source unavailable, no distribution read", {result(batch(""))}, {}, {}, std::nullopt,
       Content::failure, "Source unavailable", {"activity.batch.detail"}, JSONValue(), "", {}},
      {"failed read under a transport error: blank, logged", {failure("backend_unreachable")}, {}, {},
       "backend_unreachable", Content::blank, "Unable to load. Retry", {"activity.batch.detail"}, JSONValue(), "",
       {unreachable}},
      {"failed read under another error: the failure block, logged", {failure("backend_unreachable")}, {}, {},
       "binding_mismatch", Content::failure, "Unable to load. Retry", {"activity.batch.detail"}, JSONValue(), "",
       {unreachable}},
      {"failed matter distribution: worklines still read", {result(batch())}, {failure("http_error")},
       {result(distribution({{"w-1", "Kelwick", {card}}}))}, std::nullopt, Content::record, "Source unavailable", all,
       JSONValue(), "Kelwick", {}},
      {"unclassified workline: no project", {result(batch())}, {result(mattersWithCard)},
       {result(distribution({{"w-1", "Kelwick", {"card-9"}}, {"unclassified", "Unclassified", {card}}}))},
       std::nullopt, Content::record, "Source unavailable", all, JSONValue("m-1"), "", {}},
      {"no workline holds it: no project", {result(batch())}, {result(mattersWithCard)},
       {result(distribution({{"w-1", "Kelwick", {"card-9"}}}))}, std::nullopt, Content::record, "Source unavailable",
       all, JSONValue("m-1"), "", {}},
      {"failed workline distribution: no project, no log", {result(batch())}, {result(mattersWithCard)},
       {failure("response_interrupted")}, std::nullopt, Content::record, "Source unavailable", all, JSONValue("m-1"),
       "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.calls.clear();
    store.failures.clear();
    store.navigation.setDetailPath({});
    store.answers.clear();
    for (const Answer& a : c.batch) store.answers["activity.batch.detail"].push_back(a);
    for (const Answer& a : c.matters) store.answers["matters.distribution"].push_back(a);
    for (const Answer& a : c.worklines) store.answers["worklines.distribution"].push_back(a);
    store.reading.error = c.storeError;
    open();

    EXPECT_EQ(model->content(), c.content);
    EXPECT_EQ(model->failureText("en-US"), c.failureText);
    EXPECT_EQ(store.commandNames(), c.commands);
    EXPECT_EQ(model->matter().isNull() ? JSONValue() : JSONValue(model->matter().text("id", "")), c.matterID);
    EXPECT_EQ(model->projectName(), c.project);
    EXPECT_EQ(store.failures, c.failures);
    EXPECT_FALSE(model->loading());
  }
}

TEST_F(NativeWorkbenchRecordModelTest, AFailedReReadKeepsTheRecordAndAFailedFirstReadRetriesWithTheLoadingRow) {
  answerAll();
  open();
  ASSERT_EQ(model->content(), Content::record);

  // The window shown again reloads the record, which stays in place.
  store.answers["activity.batch.detail"].push_back(failure("http_error"));
  store.change([](NativeDetailReading& r) { r.workspaceVisible = false; });
  executor.advance(1s);
  store.change([](NativeDetailReading& r) { r.workspaceVisible = true; });
  executor.advance(50ms);
  EXPECT_TRUE(model->reading());
  EXPECT_EQ(model->content(), Content::record) << "a reload keeps the record instead of the loading row";
  executor.advance(1s);
  EXPECT_TRUE(model->failed());
  EXPECT_EQ(model->content(), Content::record);
  EXPECT_EQ(model->detail(), batch());
  ASSERT_EQ(store.failures.size(), 1u);
  EXPECT_EQ(store.failures[0].code, "http_error");

  // A page whose first read failed shows the loading row again on Retry.
  store.calls.clear();
  store.navigation.setDetailPath({});
  store.answers["activity.batch.detail"].push_back(failure("http_error"));
  open();
  ASSERT_EQ(model->content(), Content::failure);
  EXPECT_EQ(model->failureText("en-US"), "Unable to load. Retry");
  answerAll();
  model->retry();
  executor.advance(50ms);
  EXPECT_EQ(model->content(), Content::loading);
  executor.advance(1s);
  EXPECT_EQ(model->content(), Content::record);
  EXPECT_FALSE(model->failed());
}

TEST_F(NativeWorkbenchRecordModelTest, AnAnswerForAnOlderDataSourceLeavesNeitherLoadingNorFailure) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed answer" : "batch answer");
    store.calls.clear();
    store.failures.clear();
    store.navigation.setDetailPath({});
    store.answers.clear();
    store.answers["activity.batch.detail"].push_back(fails ? failure("http_error") : result(batch()));
    open(50ms);
    ASSERT_TRUE(model->loading());
    store.change([](NativeDetailReading& r) { ++r.dataGeneration; });
    executor.advance(1s);

    EXPECT_FALSE(model->loading());
    EXPECT_FALSE(model->failed());
    EXPECT_FALSE(model->reading());
    EXPECT_TRUE(model->detail().isNull());
    EXPECT_EQ(model->content(), Content::failure);
    EXPECT_EQ(model->failureText("en-US"), "Source unavailable");
    EXPECT_EQ(store.commandNames(), std::vector<std::string>{"activity.batch.detail"});
    EXPECT_TRUE(store.failures.empty());
  }
}

TEST_F(NativeWorkbenchRecordModelTest, AnswersForAPageNoLongerOnTopOrGoneAreDropped) {
  answerAll();
  open(50ms);
  // Another record is pushed over it before the answer arrives.
  store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-2"));
  executor.advance(1s);
  EXPECT_TRUE(model->detail().isNull());
  EXPECT_EQ(store.commandNames(), std::vector<std::string>{"activity.batch.detail"});

  // A page that leaves the screen cancels its read: nothing is kept or logged.
  store.calls.clear();
  store.navigation.setDetailPath({});
  store.answers["activity.batch.detail"].push_back(failure("http_error"));
  open(50ms);
  model->disappear();
  executor.advance(1s);
  EXPECT_FALSE(model->failed());
  EXPECT_TRUE(store.failures.empty());

  // A page that goes away right after Retry leaves the read harmless.
  model->retry();
  model.reset();
  executor.advance(1s);
}

TEST_F(NativeWorkbenchRecordModelTest, ReturningToTheTopReloadsAFailedPageButNotAShownRecord) {
  const auto returnToTop = [&] {
    store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-2"));
    executor.advance(1s);
    store.navigation.backDetail();
    executor.advance(1s);
  };
  answerAll();
  open();
  returnToTop();
  EXPECT_EQ(batchReads(), 1);

  store.calls.clear();
  store.navigation.setDetailPath({});
  store.answers["activity.batch.detail"].push_back(failure("http_error"));
  open();
  ASSERT_TRUE(model->failed());
  answerAll();
  returnToTop();
  EXPECT_EQ(batchReads(), 2);
  EXPECT_EQ(model->content(), Content::record);
}

TEST_F(NativeWorkbenchRecordModelTest, ABusyReportFromAnOlderDataSourceLeavesTheFlag) {
  answerAll();
  open();
  const auto report = model->busyReporter();
  report(true);
  EXPECT_TRUE(store.navigation.detailBusy().get());
  report(false);

  store.change([](NativeDetailReading& r) { ++r.dataGeneration; });
  report(true);
  EXPECT_FALSE(store.navigation.detailBusy().get());
  // One made for the new source works, and outlives the page.
  const auto fresh = model->busyReporter();
  model.reset();
  fresh(true);
  EXPECT_TRUE(store.navigation.detailBusy().get());
}

TEST_F(NativeWorkbenchRecordModelTest, AskingAttachesTheCardTitleTheSubtitleAndTheCardID) {
  answerAll();
  open();
  model->askBrannock();
  ASSERT_EQ(store.references.size(), 1u);
  EXPECT_EQ(store.references[0],
            (FakeDetailStore::Reference{"Write the report", "Drafted and sent", {card}}));
  EXPECT_TRUE(store.navigation.detailPath().get().empty());
}

TEST(NativeWorkbenchLineTest, FindsTheFirstLineHoldingTheCard) {
  const JSONValue week = JSONValue::object(
      {{"lines",
        JSONValue::array(
            {JSONValue::object({{"id", JSONValue("odd")}, {"records", JSONValue("not a list")}}),
             JSONValue::object({{"id", JSONValue("a")},
                                {"records", JSONValue::array({JSONValue::object({{"cardId", JSONValue(7)}}),
                                                              JSONValue::object({{"cardId", JSONValue("c1")}})})}}),
             JSONValue::object({{"id", JSONValue("b")},
                                {"records", JSONValue::array({JSONValue::object({{"cardId", JSONValue("c1")}}),
                                                              JSONValue::object({{"cardId", JSONValue("c2")}})})}})})}});
  const struct {
    const char* cardID;
    JSONValue distribution;
    JSONValue lineID;
  } cases[] = {
      {"c1", week, JSONValue("a")},
      {"c2", week, JSONValue("b")},
      {"c3", week, JSONValue()},
      // A record whose "cardId" is not a text reads as the empty id.
      {"", week, JSONValue("a")},
      {"", JSONValue::object({{"lines", JSONValue::array({JSONValue::object(
                                            {{"id", JSONValue("x")},
                                             {"records", JSONValue::array({JSONValue::object({})})}})})}}),
       JSONValue("x")},
      {"c1", JSONValue(), JSONValue()},
      {"c1", JSONValue::object({{"lines", JSONValue("lines")}}), JSONValue()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cardID) + " in " + writeJSON(c.distribution));
    const JSONValue line = nativeWorkbenchLine(c.cardID, c.distribution);
    EXPECT_EQ(line.isNull() ? JSONValue() : JSONValue(line.text("id", "")), c.lineID);
  }
}

}  // namespace

}  // namespace kw
