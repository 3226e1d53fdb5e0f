#include "app/home/NativeCorrectionReceiptModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/detail/FakeDetailStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeDetailStore;
using FailureLine = FakeDetailStore::FailureLine;
using UndoAnswer = FakeDetailStore::UndoAnswer;

JSONValue correction(const char* state = "applied", const char* token = "tok-1") {
  return JSONValue::object({{"summary", JSONValue("Moved 10:00–11:00 to Report")},
                            {"undoToken", JSONValue(token)},
                            {"state", JSONValue(state)}});
}

UndoAnswer value() { return {JSONValue::object({{"revision", JSONValue(8)}}), nullptr, 100ms}; }
UndoAnswer nothing() { return {std::nullopt, nullptr, 100ms}; }
UndoAnswer failing(std::exception_ptr error) { return {std::nullopt, std::move(error), 100ms}; }
std::exception_ptr backendFailure(const char* code, bool outcomeUnknown, std::optional<std::string> reason) {
  return std::make_exception_ptr(BackendFailure(code, std::nullopt, outcomeUnknown, std::nullopt, std::nullopt, reason));
}

class NativeCorrectionReceiptModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeDetailStore store;
  std::unique_ptr<NativeCorrectionReceiptModel> model;

  void TearDown() override { model.reset(); }

  // A receipt shown on screen; its start task has run (no unfinished undo
  // unless the test queued an answer).
  void show(JSONValue object = correction()) {
    model = std::make_unique<NativeCorrectionReceiptModel>(store, executor, std::move(object));
    model->appear();
    executor.advance(1s);
  }
};

// A press from the Standing state, by what the store answers.
TEST_F(NativeCorrectionReceiptModelTest, WhatAPressEndsIn) {
  const struct {
    const char* name;
    UndoAnswer answer;
    bool undone;
    std::optional<std::string> failure;
    std::vector<FailureLine> report;
  } cases[] = {
      {"a value: undone", value(), true, std::nullopt, {}},
      {"no value: standing, quiet", nothing(), false, std::nullopt, {}},
      {"a cancellation: standing, nothing logged", failing(std::make_exception_ptr(CancellationError())), false,
       std::nullopt, {}},
      {"a failure with a reason: the reason verbatim",
       failing(backendFailure("activity_undo_expired", false, "这条更正已过期")), false, "这条更正已过期",
       {{"error", "activity.correction_undo_failed", "activity_undo_expired", "undo"}}},
      {"outcome unknown", failing(backendFailure("response_interrupted", true, std::nullopt)), false,
       "The undo result is not confirmed yet. Retry to check.",
       {{"error", "activity.correction_undo_failed", "response_interrupted", "undo"}}},
      {"outcome known", failing(backendFailure("http_error", false, std::nullopt)), false,
       "Could not undo. Please retry.", {{"error", "activity.correction_undo_failed", "http_error", "undo"}}},
      {"any other error", failing(std::make_exception_ptr(std::runtime_error("disk full"))), false,
       "Could not undo. Please retry.", {{"error", "activity.correction_undo_failed", "unknown:runtime_error", "undo"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.undos.clear();
    store.failures.clear();
    show();
    store.undoAnswers.push_back(c.answer);
    model->press();
    executor.advance(50ms);
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(model->buttonTitle("en-US"), "Working…");
    EXPECT_FALSE(model->buttonEnabled());
    executor.advance(1s);

    EXPECT_EQ(store.undos, (std::vector<std::string>{"tok-1 recovering", "tok-1 pressed"}));
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->undone(), c.undone);
    EXPECT_EQ(model->showsButton(), !c.undone);
    EXPECT_EQ(model->failureText("en-US"), c.failure);
    EXPECT_EQ(store.failures, c.report);
    if (!c.undone) {
      EXPECT_EQ(model->buttonTitle("en-US"), "Undo");
      EXPECT_TRUE(model->buttonEnabled());
    }
  }
}

TEST_F(NativeCorrectionReceiptModelTest, AReceiptTheBackendReportsUndoneNeverCallsTheStore) {
  show(correction("undone"));
  model->press();
  executor.advance(1s);
  EXPECT_TRUE(store.undos.empty());
  EXPECT_FALSE(model->showsButton());
  EXPECT_EQ(model->accessibilityID(), "native-correction-tok-1");
}

TEST_F(NativeCorrectionReceiptModelTest, ShownWithNothingUnfinishedItMakesOneRecoveringCallAndStaysQuiet) {
  show();
  EXPECT_EQ(store.undos, std::vector<std::string>{"tok-1 recovering"});
  EXPECT_TRUE(model->showsButton());
  EXPECT_EQ(model->failureText("en-US"), std::nullopt);
  EXPECT_TRUE(store.failures.empty());
}

TEST_F(NativeCorrectionReceiptModelTest, ADoublePressCallsTheStoreOnce) {
  show();
  store.undoAnswers.push_back(value());
  model->press();
  model->press();
  executor.advance(10ms);
  model->press();
  executor.advance(1s);
  EXPECT_EQ(store.undos, (std::vector<std::string>{"tok-1 recovering", "tok-1 pressed"}));
  EXPECT_TRUE(model->undone());
}

TEST_F(NativeCorrectionReceiptModelTest, AFailureTextSurvivesARecoveringRunAndGoesWithAPressOrSuccess) {
  show();
  store.undoAnswers.push_back(failing(backendFailure("response_interrupted", true, std::nullopt)));
  model->press();
  executor.advance(1s);
  const auto unknown = model->failureText("en-US");
  ASSERT_TRUE(unknown.has_value());

  // The receipt comes on screen again: the recovering run keeps the text,
  // also while it runs.
  model->disappear();
  store.undoAnswers.push_back(nothing());
  model->appear();
  executor.advance(50ms);
  EXPECT_EQ(model->failureText("en-US"), unknown);
  executor.advance(1s);
  EXPECT_EQ(model->failureText("en-US"), unknown);

  // A press clears it at once; a success leaves none.
  store.undoAnswers.push_back(value());
  model->press();
  executor.advance(50ms);
  EXPECT_EQ(model->failureText("en-US"), std::nullopt);
  executor.advance(1s);
  EXPECT_TRUE(model->undone());
  EXPECT_EQ(store.undos,
            (std::vector<std::string>{"tok-1 recovering", "tok-1 pressed", "tok-1 recovering", "tok-1 pressed"}));
}

TEST_F(NativeCorrectionReceiptModelTest, ShownWhileDisconnectedItRecordsTheFailureAtRecover) {
  store.reading.isConnected = false;
  show();
  EXPECT_FALSE(model->buttonEnabled());
  EXPECT_EQ(model->failureText("en-US"), "Could not undo. Please retry.");
  EXPECT_EQ(store.failures,
            (std::vector<FailureLine>{{"error", "activity.correction_undo_failed", "backend_unavailable", "recover"}}));
  model->press();
  executor.advance(1s);
  EXPECT_EQ(store.undos, std::vector<std::string>{"tok-1 recovering"}) << "the disabled button sends nothing";

  // Connected again, the button retries as a press.
  store.change([](NativeDetailReading& r) { r.isConnected = true; });
  executor.advance(1s);
  EXPECT_TRUE(model->buttonEnabled());
}

TEST_F(NativeCorrectionReceiptModelTest, LeavingTheScreenCancelsTheStartTaskAndANewTokenStartsItAgain) {
  store.undoAnswers.push_back(value());
  model = std::make_unique<NativeCorrectionReceiptModel>(store, executor, correction());
  model->appear();
  executor.advance(50ms);
  model->disappear();
  executor.advance(1s);
  EXPECT_FALSE(model->undone()) << "a cancelled start task changes nothing";
  EXPECT_FALSE(model->busy());
  EXPECT_TRUE(store.failures.empty());

  model->appear();
  executor.advance(1s);
  store.undos.clear();
  model->setCorrection(correction("applied", "tok-2"));
  executor.advance(1s);
  EXPECT_EQ(store.undos, std::vector<std::string>{"tok-2 recovering"});
  model->setCorrection(correction("undone", "tok-2"));
  EXPECT_FALSE(model->showsButton());

  // A receipt that goes away right after a press leaves its task harmless.
  show();
  model->press();
  model.reset();
  executor.advance(1s);
}

}  // namespace

}  // namespace kw
