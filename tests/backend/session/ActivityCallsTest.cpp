#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/session/SessionTesting.h"

namespace kw::testing {
namespace {

using Names = std::vector<std::string>;
using Call = std::function<Task<JSONValue>(const NativeBackendSession&)>;
using std::nullopt;
namespace edit = ActivityEdit;

// One input of a read: what it must end with against the fake's ledger,
// and, when sent, its query after the generation.
struct ReadRow {
  std::string name;
  Call call;
  std::string expected;
  std::string query = "";  // checked when not empty
};

TEST_F(DomainSessionTest, ReadsCheckTheirInputBeforeSendingAndSendTheirItemsInOrder) {
  const std::string cursor2048(2048, 'c');
  const std::string record160(160, 'r');
  const std::vector<ReadRow> rows = {
      {"now", [](auto& s) { return s.activityNow(nullopt); }, "", ""},
      {"now within", [](auto& s) { return s.activityNow(0); }, "", "within=0"},
      {"now within past 9999", [](auto& s) { return s.activityNow(253402300800000); }, "invalid_activity_query"},
      {"catalog limit 0", [](auto& s) { return s.activityWorklineCatalog(0, nullopt); }, "invalid_activity_query"},
      {"catalog limit 101", [](auto& s) { return s.activityWorklineCatalog(101, nullopt); }, "invalid_activity_query"},
      {"catalog limit 1", [](auto& s) { return s.activityWorklineCatalog(1, nullopt); }, "", "limit=1"},
      {"catalog limit 100, cursor 2048", [&](auto& s) { return s.activityWorklineCatalog(100, cursor2048); }, "",
       "limit=100&cursor=" + cursor2048},
      {"cursor 2049", [&](auto& s) { return s.activityWorklineCatalog(1, cursor2048 + "c"); },
       "invalid_activity_query"},
      {"empty cursor", [](auto& s) { return s.activityWorklineCatalog(1, ""); }, "invalid_activity_query"},
      {"cursor with =", [](auto& s) { return s.activityWorklineCatalog(1, "a=b"); }, "invalid_activity_query"},
      {"cursor with /", [](auto& s) { return s.activityWorklineCatalog(1, "a/b"); }, "invalid_activity_query"},
      {"cursor with +", [](auto& s) { return s.activityWorklineCatalog(1, "a+b"); }, "invalid_activity_query"},
      {"cursor with space", [](auto& s) { return s.activityWorklineCatalog(1, "a b"); }, "invalid_activity_query"},
      {"timeline in order", [](auto& s) { return s.activityTimeline(1000, 2000, 10, "dev_2", "cur_1"); }, "",
       "limit=10&cursor=cur_1&from=1000&to=2000&sourceDeviceId=dev_2"},
      {"timeline from equals to", [](auto& s) { return s.activityTimeline(1000, 1000, 10, nullopt, nullopt); }, "",
       "limit=10&from=1000&to=1000"},
      {"timeline to before from", [](auto& s) { return s.activityTimeline(1000, 999, 10, nullopt, nullopt); },
       "invalid_activity_query"},
      {"timeline only to", [](auto& s) { return s.activityTimeline(nullopt, 5, 10, nullopt, nullopt); }, "",
       "limit=10&to=5"},
      {"timeline from -1", [](auto& s) { return s.activityTimeline(-1, nullopt, 10, nullopt, nullopt); },
       "invalid_activity_query"},
      {"timeline from past 9999",
       [](auto& s) { return s.activityTimeline(253402300800000, nullopt, 10, nullopt, nullopt); },
       "invalid_activity_query"},
      {"timeline bad device", [](auto& s) { return s.activityTimeline(nullopt, nullopt, 10, "dev.2", nullopt); },
       "invalid_activity_query"},
      {"detail of 160", [&](auto& s) { return s.activityDetail(record160); }, "", "id=" + record160},
      {"detail of 161", [&](auto& s) { return s.activityDetail(record160 + "r"); }, "invalid_activity_query"},
      {"detail with a tab", [](auto& s) { return s.activityDetail("card\t1"); }, "invalid_activity_query"},
      {"detail with U+0085", [](auto& s) { return s.activityDetail("card\xC2\x85"); }, "invalid_activity_query"},
      {"worklines today", [](auto& s) { return s.activityWorklines("today", "dev_2"); }, "",
       "range=today&sourceDeviceId=dev_2"},
      {"worklines yesterday", [](auto& s) { return s.activityWorklines("yesterday", nullopt); },
       "invalid_activity_query"},
      {"matters week", [](auto& s) { return s.activityMatters("week", nullopt); }, "", "range=week"},
      {"matters bad device", [](auto& s) { return s.activityMatters("week", ""); }, "invalid_activity_query"},
      {"recap previous week", [](auto& s) { return s.activityRecap("previousWeek", nullopt); }, "",
       "range=previousWeek"},
      {"recap range and day", [](auto& s) { return s.activityRecap("today", "2024-05-01"); }, "invalid_activity_query"},
      {"recap unknown range", [](auto& s) { return s.activityRecap("month", nullopt); }, "invalid_activity_query"},
      {"recap neither", [](auto& s) { return s.activityRecap(nullopt, nullopt); }, "", "-"},
      {"recap day", [](auto& s) { return s.activityRecap(nullopt, "2024-05-01"); }, "", "logicalDay=2024-05-01"},
      {"recap no such day", [](auto& s) { return s.activityRecap(nullopt, "2024-02-30"); }, "invalid_activity_query"},
      {"matter days 7", [](auto& s) { return s.activityMatterDays(7, nullopt); }, "", "limit=7"},
      {"matter days 8", [](auto& s) { return s.activityMatterDays(8, nullopt); }, "invalid_activity_query"},
      {"relationship days 366", [](auto& s) { return s.relationship(100, "c_1", 366); }, "",
       "limit=100&days=366&cursor=c_1"},
      {"relationship days 0", [](auto& s) { return s.relationship(10, nullopt, 0); }, "invalid_relationship_query"},
      {"relationship days 367", [](auto& s) { return s.relationship(10, nullopt, 367); }, "invalid_relationship_query"},
      {"relationship limit 0", [](auto& s) { return s.relationship(0, nullopt, 7); }, "invalid_relationship_query"},
      {"character history", [](auto& s) { return s.characterHistory(100, nullopt); }, "", "limit=100"},
      {"character history limit 101", [](auto& s) { return s.characterHistory(101, nullopt); },
       "invalid_character_history_query"},
      {"character history bad cursor", [](auto& s) { return s.characterHistory(1, "a b"); },
       "invalid_character_history_query"},
      {"receipt bad id", [](auto& s) { return s.activityReceipt("op.1"); }, "invalid_activity_query"},
      {"day review", [](auto& s) { return s.review("day", "2024-02-29"); }, "", "period=day&day=2024-02-29"},
      {"week review", [](auto& s) { return s.review("week", "2024-05-01"); }, "", "period=week&day=2024-05-01"},
      {"month review", [](auto& s) { return s.review("month", "2024-05-01"); }, "invalid_review_query"},
      {"review month 13", [](auto& s) { return s.review("day", "2024-13-01"); }, "invalid_review_query"},
      {"review day with a space", [](auto& s) { return s.review("day", "2024-05-01 "); }, "invalid_review_query"},
  };
  auto s = session();
  for (const ReadRow& row : rows) {
    backend.clearRequests();
    EXPECT_EQ(outcome(row.call(*s)), row.expected) << row.name;
    const bool refused = row.expected.find("_query") != std::string::npos;
    ASSERT_EQ(sent().size(), refused ? 0u : 1u) << row.name;
    if (refused) continue;
    const std::string first = "generation=" + generation();
    if (!row.query.empty()) {
      EXPECT_EQ(lastQuery(), row.query == "-" ? first : first + "&" + row.query) << row.name;
    }
    expectNoViolations();
  }
}

TEST_F(DomainSessionTest, AnswersMustEchoWhatWasAskedFor) {
  auto s = session();
  JSONValue worklines = run(s->activityWorklines("week", nullopt));
  worklines.mutableObject()->erase("generation");
  backend.script("v1/activity/worklines", fake::FakeAnswer::domain(worklines));
  EXPECT_EQ(outcome(s->activityWorklines("today", nullopt)), "invalid_activity_response");

  JSONValue matters = run(s->activityMatters("today", nullopt));
  matters.mutableObject()->erase("generation");
  backend.script("v1/activity/matters", fake::FakeAnswer::domain(matters));
  EXPECT_EQ(outcome(s->activityMatters("week", nullopt)), "invalid_activity_response");

  JSONValue recap = run(s->activityRecap(nullopt, "2024-05-02"));
  EXPECT_EQ(recap.find("logicalKey")->text(), "2024-05-02");
  recap.mutableObject()->erase("generation");
  backend.script("v1/activity/recap", fake::FakeAnswer::domain(recap));
  EXPECT_EQ(outcome(s->activityRecap(nullopt, "2024-05-01")), "invalid_activity_response");
  // A range has no echo.
  backend.script("v1/activity/recap", fake::FakeAnswer::domain(recap));
  EXPECT_EQ(outcome(s->activityRecap("today", nullopt)), "");

  JSONValue week = run(s->review("week", "2024-05-01"));
  week.mutableObject()->erase("generation");
  backend.script("v1/activity/review", fake::FakeAnswer::domain(week));
  EXPECT_EQ(outcome(s->review("day", "2024-05-01")), "invalid_review_response");

  backend.script("v1/activity/detail", fake::FakeAnswer::domain(JSONValue::object({{"detail", nullptr}})));
  EXPECT_EQ(run(s->activityDetail("card_1")), JSONValue());
  EXPECT_TRUE(run(s->activityDetail("card_1")).isObject());
  backend.script("v1/activity/now", fake::FakeAnswer::domain(JSONValue::object({})));
  EXPECT_EQ(outcome(s->activityNow(nullopt)), "invalid_activity_response");
  expectNoViolations();
}

// One correction: what it sends besides the generation, the operation id
// and the revision.
struct EditRow {
  std::string name;
  NativeActivityEdit change;
  JSONValue members;  // the action and the case's members, as sent
};

TEST_F(DomainSessionTest, EveryCorrectionSendsItsActionAndMembersAndChecksItsReceipt) {
  const std::vector<EditRow> rows = {
      {"matters on", edit::SetMattersEnabled{true},
       JSONValue::object({{"action", "set-matters-enabled"}, {"enabled", true}})},
      {"complete", edit::SetMatterCompleted{"matter_1", true},
       JSONValue::object({{"action", "set-matter-completed"}, {"matterId", "matter_1"}, {"completed", true}})},
      {"reopen", edit::SetMatterCompleted{"matter_1", false},
       JSONValue::object({{"action", "set-matter-completed"}, {"matterId", "matter_1"}, {"completed", false}})},
      {"rename matter trimmed", edit::RenameMatter{"matter_1", "  Kelwick app \n"},
       JSONValue::object({{"action", "rename-matter"}, {"matterId", "matter_1"}, {"name", "Kelwick app"}})},
      {"rename matter at 160", edit::RenameMatter{"matter_1", " " + std::string(160, 'n') + "\t"},
       JSONValue::object({{"action", "rename-matter"}, {"matterId", "matter_1"}, {"name", std::string(160, 'n')}})},
      {"move to a matter", edit::MoveMatterCard{"card_1", "matter_2"},
       JSONValue::object({{"action", "move-matter-card"}, {"cardId", "card_1"}, {"matterId", "matter_2"}})},
      {"move out of matters", edit::MoveMatterCard{"card_1", nullopt},
       JSONValue::object({{"action", "move-matter-card"}, {"cardId", "card_1"}, {"matterId", nullptr}})},
      {"merge", edit::MergeMatters{"matter_2", "matter_1"},
       JSONValue::object({{"action", "merge-matters"}, {"sourceId", "matter_2"}, {"targetId", "matter_1"}})},
      {"undo a merge", edit::UndoMatterMerge{"op_merge_1"},
       JSONValue::object({{"action", "undo-matter-merge"}, {"mergeOperationId", "op_merge_1"}})},
      {"rename workline", edit::RenameWorkline{"wl_1", "\xE3\x80\x80Writing\xE2\x80\xA8"},
       JSONValue::object({{"action", "rename-workline"}, {"worklineId", "wl_1"}, {"name", "Writing"}})},
      {"move card", edit::MoveCard{"card_1", "wl_2"},
       JSONValue::object({{"action", "move-card"}, {"cardId", "card_1"}, {"worklineId", "wl_2"}})},
      {"move card out", edit::MoveCard{"card_1", nullopt},
       JSONValue::object({{"action", "move-card"}, {"cardId", "card_1"}, {"worklineId", nullptr}})},
      {"hide", edit::HideCard{"card_1"}, JSONValue::object({{"action", "hide-card"}, {"cardId", "card_1"}})},
      {"delete window", edit::RemoveWindow{"window_1", "delete"},
       JSONValue::object({{"action", "remove-window"}, {"id", "window_1"}, {"mode", "delete"}})},
      {"exclude window", edit::RemoveWindow{"window_1", "exclude"},
       JSONValue::object({{"action", "remove-window"}, {"id", "window_1"}, {"mode", "exclude"}})},
  };
  auto s = session();
  std::int64_t revision = 1;
  for (const EditRow& row : rows) {
    const std::string operationId = "op_" + std::to_string(revision);
    JSONValue receipt = run(s->editActivity(row.change, revision, operationId));
    JSONValue expected = row.members;
    auto& members = *expected.mutableObject();
    members["generation"] = JSONValue(generation());
    members["operationId"] = JSONValue(operationId);
    members["expectedRevision"] = JSONValue(revision);
    EXPECT_EQ(lastBody(), expected) << row.name;
    EXPECT_EQ(receipt.find("operationId")->text(), operationId) << row.name;
    // What became of it can be asked later under the same id.
    EXPECT_EQ(run(s->activityReceipt(operationId)), receipt) << row.name;
    ++revision;
  }
  JSONValue undone = run(s->undoActivityCorrection("undo_1", revision, "op_undo"));
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", generation()},
                                           {"operationId", "op_undo"},
                                           {"expectedRevision", revision},
                                           {"action", "undo-activity-correction"},
                                           {"undoToken", "undo_1"}}));
  EXPECT_EQ(undone.find("result")->find("state")->text(), "undone");
  expectNoViolations();
}

TEST_F(SessionTest, RefusedCorrectionsSendNothing) {
  struct Row {
    std::string name;
    NativeActivityEdit change;
    std::int64_t revision = 1;
    std::string operationId = "op_1";
  };
  const std::vector<Row> rows = {
      {"revision -1", edit::SetMattersEnabled{true}, -1},
      {"revision 2^53", edit::SetMattersEnabled{true}, 9007199254740992},
      {"operation id with a dot", edit::SetMattersEnabled{true}, 1, "op.1"},
      {"matter name of spaces", edit::RenameMatter{"matter_1", "   \n "}},
      {"matter name of 161", edit::RenameMatter{"matter_1", std::string(161, 'n')}},
      {"workline name of 81", edit::RenameWorkline{"wl_1", std::string(81, 'n')}},
      {"matter id with a line feed", edit::SetMatterCompleted{"matter\n1", true}},
      {"merge into itself", edit::MergeMatters{"matter_1", "matter_1"}},
      {"merge with an empty source", edit::MergeMatters{"", "matter_1"}},
      {"undo merge with a bad id", edit::UndoMatterMerge{"op 1"}},
      {"move card to an empty workline", edit::MoveCard{"card_1", ""}},
      {"move card to a 161 matter", edit::MoveMatterCard{"card_1", std::string(161, 'm')}},
      {"hide without a card", edit::HideCard{""}},
      {"window mode hide", edit::RemoveWindow{"window_1", "hide"}},
  };
  auto s = session();
  for (const Row& row : rows) {
    EXPECT_EQ(outcome(s->editActivity(row.change, row.revision, row.operationId)), "invalid_activity_edit") << row.name;
  }
  EXPECT_EQ(outcome(s->undoActivityCorrection("undo 1", 1, "op_1")), "invalid_activity_edit");
  EXPECT_EQ(outcome(s->undoActivityCorrection("undo_1", -1, "op_1")), "invalid_activity_edit");
  EXPECT_EQ(outcome(s->undoActivityCorrection("undo_1", 1, "")), "invalid_activity_edit");
  EXPECT_TRUE(sent().empty());
}

// Whatever test of a correction's receipt fails, the failure is the same:
// the correction may have been applied.
TEST_F(SessionTest, AFailedReceiptLeavesTheCorrectionUnknown) {
  auto receipt = [&](std::string operationId, std::string action, JSONValue result) {
    return JSONValue::object({{"operationId", std::move(operationId)},
                              {"revision", 2},
                              {"action", std::move(action)},
                              {"result", std::move(result)}});
  };
  struct Row {
    std::string name;
    NativeActivityEdit change;
    JSONValue answer;
    std::string expected;
  };
  const JSONValue renamed = JSONValue::object({{"matterId", "matter_1"}, {"name", "Kelwick"}, {"previousName", ""}});
  const std::vector<Row> rows = {
      {"completed without completedAt", edit::SetMatterCompleted{"matter_1", true},
       receipt(
           "op_1", "set-matter-completed",
           JSONValue::object({{"matterId", "matter_1"}, {"completedAt", nullptr}, {"previousCompletedAt", nullptr}})),
       "invalid_activity_receipt unknown"},
      {"reopened with completedAt", edit::SetMatterCompleted{"matter_1", false},
       receipt("op_1", "set-matter-completed",
               JSONValue::object({{"matterId", "matter_1"}, {"completedAt", 5}, {"previousCompletedAt", nullptr}})),
       "invalid_activity_receipt unknown"},
      {"name as sent", edit::RenameMatter{"matter_1", " Kelwick\n"}, receipt("op_1", "rename-matter", renamed), ""},
      {"name not trimmed back", edit::RenameMatter{"matter_1", " Kelwick\n"},
       receipt("op_1", "rename-matter",
               JSONValue::object({{"matterId", "matter_1"}, {"name", " Kelwick\n"}, {"previousName", ""}})),
       "invalid_activity_receipt unknown"},
      {"another operation", edit::RenameMatter{"matter_1", "Kelwick"}, receipt("op_2", "rename-matter", renamed),
       "invalid_activity_receipt unknown"},
      {"another action", edit::RenameWorkline{"matter_1", "Kelwick"}, receipt("op_1", "rename-matter", renamed),
       "invalid_activity_receipt unknown"},
      {"fails the receipt rule", edit::RenameMatter{"matter_1", "Kelwick"},
       receipt("op_1", "rename-matter", JSONValue::object({{"matterId", "matter_1"}, {"name", "Kelwick"}})),
       "invalid_activity_receipt unknown"},
      // The hidden card comes back as the result's "id".
      {"hidden card named by its id", edit::HideCard{"card_1"},
       receipt("op_1", "hide-card", JSONValue::object({{"id", "card_1"}, {"batchId", nullptr}, {"hidden", true}})), ""},
      {"another card hidden", edit::HideCard{"card_1"},
       receipt("op_1", "hide-card", JSONValue::object({{"id", "card_2"}, {"batchId", nullptr}, {"hidden", true}})),
       "invalid_activity_receipt unknown"},
      {"moved out, target omitted", edit::MoveCard{"card_1", nullopt},
       receipt("op_1", "move-card", JSONValue::object({{"cardId", "card_1"}, {"worklineId", nullptr}})), ""},
  };
  auto s = session();
  for (const Row& row : rows) {
    backend.script("v1/activity/operations", fake::FakeAnswer::domain(row.answer));
    EXPECT_EQ(outcome(s->editActivity(row.change, 1, "op_1")), row.expected) << row.name;
  }

  const JSONValue undoResult = JSONValue::object({{"summary", "Undone"}, {"undoToken", "undo_2"}, {"state", "undone"}});
  backend.script("v1/activity/operations",
                 fake::FakeAnswer::domain(receipt("op_1", "undo-activity-correction", undoResult)));
  EXPECT_EQ(outcome(s->undoActivityCorrection("undo_1", 1, "op_1")), "invalid_activity_receipt unknown");

  // The builder's own failures pass unchanged.
  fake::FakeAnswer wrongGeneration = fake::FakeAnswer::domain(receipt("op_1", "rename-matter", renamed));
  wrongGeneration.generation = fake::FakeAnswer::Generation::wrong;
  backend.script("v1/activity/operations", wrongGeneration);
  EXPECT_EQ(outcome(s->editActivity(edit::RenameMatter{"matter_1", "Kelwick"}, 1, "op_1")),
            "invalid_domain_response unknown");

  // A poll compares only the operation id, and its failure is known.
  backend.script("v1/activity/operations/receipt", fake::FakeAnswer::domain(receipt("op_2", "rename-matter", renamed)));
  EXPECT_EQ(outcome(s->activityReceipt("op_1")), "invalid_activity_receipt");
  backend.script("v1/activity/operations/receipt", fake::FakeAnswer::domain(receipt("op_1", "merge-matters", renamed)));
  EXPECT_EQ(outcome(s->activityReceipt("op_1")), "invalid_activity_receipt");
  expectNoViolations();
}

}  // namespace
}  // namespace kw::testing
