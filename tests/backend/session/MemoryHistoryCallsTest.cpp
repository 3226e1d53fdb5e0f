#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/base/UUID.h"
#include "tests/backend/session/SessionTesting.h"

namespace kw::testing {
namespace {

using Names = std::vector<std::string>;

Names memberNames(const JSONValue& object) {
  Names found;
  for (const auto& [name, value] : object.dictionary()) found.push_back(name);
  return found;
}

TEST_F(DomainSessionTest, ForgettingAndUndoingAnItemSendTheirOwnMembers) {
  auto s = session();
  JSONValue forgotten = run(s->forgetMemory("item_7", "op_forget"));
  EXPECT_EQ(memberNames(lastBody()), (Names{"generation", "itemId", "operationId"}));
  EXPECT_EQ(lastBody().find("itemId")->text(), "item_7");
  EXPECT_EQ(lastBody().find("operationId")->text(), "op_forget");
  const std::string token = forgotten.find("undoToken")->text();

  JSONValue kept = run(s->undoMemory(token, "item_7", "op_undo"));
  EXPECT_EQ(kept, JSONValue::object({{"itemId", "item_7"}, {"state", "kept"}}));
  // The backend finds the item by its token: the id is not sent.
  EXPECT_EQ(memberNames(lastBody()), (Names{"generation", "operationId", "undoToken"}));
  EXPECT_EQ(lastBody().find("generation")->text(), generation());

  JSONValue cleared = run(s->clearMemory("op_clear"));
  EXPECT_EQ(memberNames(cleared), (Names{"clearedAt", "sessionId"}));
  EXPECT_EQ(memberNames(lastBody()), (Names{"generation", "operationId"}));
  expectNoViolations();
}

TEST_F(SessionTest, MemoryCallsThatMayNotGoSendNothing) {
  auto withMemory = session({"memory.v2", "memory.v2"});
  EXPECT_EQ(withMemory->capabilities().size(), 1u);
  auto without = session({"character.feed"});
  struct Row {
    std::string name;
    std::function<Task<JSONValue>()> call;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"clear without the capability", [&] { return without->clearMemory("op_1"); }, "memory_v2_unavailable"},
      {"clear with an empty id", [&] { return withMemory->clearMemory(""); }, "memory_v2_unavailable"},
      {"forget with a bad id", [&] { return withMemory->forgetMemory("item", "op.1"); }, "memory_v2_unavailable"},
      {"undo without the capability", [&] { return without->undoMemory("undo_1", "item", "op_1"); },
       "memory_v2_unavailable"},
      // The item is checked before the gate.
      {"forget an empty item without the capability", [&] { return without->forgetMemory("", "op_1"); },
       "invalid_memory_item"},
      {"forget an item of 129 characters", [&] { return withMemory->forgetMemory(std::string(129, 'i'), "op_1"); },
       "invalid_memory_item"},
      {"undo with a token of 257 characters",
       [&] { return withMemory->undoMemory(std::string(257, 't'), "item", "op_1"); }, "invalid_memory_item"},
      {"undo with a bad item", [&] { return withMemory->undoMemory("undo_1", "item 1", "op_1"); },
       "invalid_memory_item"},
  };
  for (const Row& row : rows) EXPECT_EQ(outcome(row.call()), row.expected) << row.name;
  EXPECT_TRUE(sent().empty());
}

struct ReceiptRow {
  std::string name;
  std::string route;
  JSONValue answer;
  std::string expected;
};

TEST_F(SessionTest, MemoryReceiptsAreCheckedAfterThePost) {
  auto s = session();
  const std::string tokenOf256(256, 't');
  const std::vector<ReceiptRow> rows = {
      {"clearedAt 0", "v1/memory/clear", JSONValue::object({{"clearedAt", 0}, {"sessionId", "s_1"}}), ""},
      {"clearedAt 2^53 - 1", "v1/memory/clear",
       JSONValue::object({{"clearedAt", std::int64_t{9007199254740991}}, {"sessionId", "s_1"}}), ""},
      {"clearedAt 2^53", "v1/memory/clear",
       JSONValue::object({{"clearedAt", std::int64_t{9007199254740992}}, {"sessionId", "s_1"}}),
       "invalid_memory_receipt unknown"},
      {"clearedAt 1.5", "v1/memory/clear", JSONValue::object({{"clearedAt", 1.5}, {"sessionId", "s_1"}}),
       "invalid_memory_receipt unknown"},
      {"clearedAt -1", "v1/memory/clear", JSONValue::object({{"clearedAt", -1}, {"sessionId", "s_1"}}),
       "invalid_memory_receipt unknown"},
      {"session id with a dot", "v1/memory/clear", JSONValue::object({{"clearedAt", 1}, {"sessionId", "s.1"}}),
       "invalid_memory_receipt unknown"},
      {"extra member", "v1/memory/clear",
       JSONValue::object({{"clearedAt", 1}, {"sessionId", "s_1"}, {"generation", "gen_1"}}),
       "invalid_domain_response unknown"},
      {"token of 256", "v1/memory/items/forget", JSONValue::object({{"itemId", "item"}, {"undoToken", tokenOf256}}),
       ""},
      {"token of 257", "v1/memory/items/forget",
       JSONValue::object({{"itemId", "item"}, {"undoToken", tokenOf256 + "t"}}), "invalid_memory_receipt unknown"},
      {"forget names another item", "v1/memory/items/forget",
       JSONValue::object({{"itemId", "other"}, {"undoToken", "u"}}), "invalid_memory_receipt unknown"},
      {"forget without its token", "v1/memory/items/forget", JSONValue::object({{"itemId", "item"}}),
       "invalid_domain_response unknown"},
      {"undo kept", "v1/memory/items/undo", JSONValue::object({{"itemId", "item"}, {"state", "kept"}}), ""},
      {"undo in another state", "v1/memory/items/undo", JSONValue::object({{"itemId", "item"}, {"state", "gone"}}),
       "invalid_memory_receipt unknown"},
      {"undo names another item", "v1/memory/items/undo", JSONValue::object({{"itemId", "other"}, {"state", "kept"}}),
       "invalid_memory_receipt unknown"},
  };
  for (const ReceiptRow& row : rows) {
    // Memory answers carry no generation and are not checked for one.
    backend.script(row.route, fake::FakeAnswer::withJSON(row.answer));
    Task<JSONValue> call = row.route == "v1/memory/clear"          ? s->clearMemory("op_1")
                           : row.route == "v1/memory/items/forget" ? s->forgetMemory("item", "op_1")
                                                                   : s->undoMemory("undo_1", "item", "op_1");
    EXPECT_EQ(outcome(std::move(call)), row.expected) << row.name;
  }
  expectNoViolations();
}

TEST_F(DomainSessionTest, HistoryQueriesGoOutSortedAfterTheGeneration) {
  auto s = session();
  run(s->historyEntries({{"undated", JSONValue(true)},
                         {"toDay", JSONValue("2024-05-31")},
                         {"limit", JSONValue(20)},
                         {"fromDay", JSONValue("2024-05-01")},
                         {"cursor", JSONValue("c 1/&=+\xC3\xA9")}}));
  EXPECT_EQ(queryNames(), (Names{"generation", "cursor", "fromDay", "limit", "toDay", "undated"}));
  // A cursor may hold any character: the encoder keeps it one value.
  EXPECT_EQ(lastQuery(),
            "generation=" + generation() +
                "&cursor=c%201%2F%26%3D%2B%C3%A9&fromDay=2024-05-01&limit=20&toDay=2024-05-31&undated=true");

  JSONValue page = run(s->historyEntries({{"limit", JSONValue(20)}, {"cursor", JSONValue()}, {"undated", true}}));
  EXPECT_EQ(lastQuery(), "generation=" + generation() + "&limit=20&undated=true");
  EXPECT_FALSE(page.find("entries")->values().empty());

  struct Row {
    std::string name;
    JSONValue::Object query;
  };
  const std::vector<Row> refused = {
      {"limit 20.5", {{"limit", JSONValue(20.5)}}},
      {"limit 0", {{"limit", JSONValue(0)}}},
      {"limit 101", {{"limit", JSONValue(101)}}},
      {"limit as text", {{"limit", JSONValue("20")}}},
      {"cursor a number", {{"cursor", JSONValue(5)}}},
      {"cursor of 4097", {{"cursor", JSONValue(std::string(4097, 'c'))}}},
      {"unknown key", {{"page", JSONValue(1)}}},
      {"no such day", {{"fromDay", JSONValue("2024-02-30")}}},
      {"day without padding", {{"toDay", JSONValue("2024-5-1")}}},
      {"undated as text", {{"undated", JSONValue("true")}}},
  };
  backend.clearRequests();
  for (const Row& row : refused) EXPECT_EQ(outcome(s->historyEntries(row.query)), "invalid_history_query") << row.name;
  EXPECT_TRUE(sent().empty());
  expectNoViolations();
}

TEST_F(DomainSessionTest, HistoryEntriesAreReadByAnyIdAndCheckedAgainstIt) {
  auto s = session();
  JSONValue entry = run(s->historyEntry("hist 1/\xC3\xA9"));
  EXPECT_EQ(entry.find("title")->text(), "Moved house");
  // Any characters, up to 160 units.
  const std::string spaced = std::string(150, ' ') + "!?/&=%#+,.";
  EXPECT_EQ(run(s->historyEntry(spaced)), JSONValue());
  EXPECT_EQ(outcome(s->historyEntry(spaced + "x")), "invalid_history_id");
  EXPECT_EQ(outcome(s->historyEntry("")), "invalid_history_id");

  backend.script("v1/history/detail", fake::FakeAnswer::domain(JSONValue::object({{"entry", entry}})));
  EXPECT_EQ(outcome(s->historyEntry("hist_other")), "invalid_history_entry");
  backend.script("v1/history/detail",
                 fake::FakeAnswer::domain(JSONValue::object({{"entry", nullptr}, {"nextCursor", nullptr}})));
  EXPECT_EQ(outcome(s->historyEntry("hist_2")), "invalid_domain_response");
  backend.script("v1/history", fake::FakeAnswer::domain(JSONValue::object({{"entries", JSONValue::Array{}}})));
  EXPECT_EQ(outcome(s->historyEntries({})), "invalid_domain_response");
  backend.script("v1/history", fake::FakeAnswer::domain(JSONValue::object(
                                   {{"entries", JSONValue::Array{}}, {"nextCursor", std::string(4097, 'c')}})));
  EXPECT_EQ(outcome(s->historyEntries({})), "invalid_domain_page");
  expectNoViolations();
}

TEST_F(DomainSessionTest, HistoryOperationsCreateUpdateAndDelete) {
  auto s = session();
  JSONValue created = run(s->historyOperation(
      "create", JSONValue::object({{"operationId", makeUUID()}, {"title", "Met Ana"}, {"body", "At noon."}})));
  EXPECT_EQ(memberNames(lastBody()), (Names{"action", "generation", "input"}));
  const std::string id = created.find("id")->text();

  JSONValue updated = run(
      s->historyOperation("update", JSONValue::object({{"operationId", makeLowerCaseUUID()},
                                                       {"id", id},
                                                       {"expectedRevision", 1},
                                                       {"patch", JSONValue::object({{"title", "Met Ana again"}})}})));
  EXPECT_EQ(updated.find("title")->text(), "Met Ana again");
  EXPECT_EQ(*updated.find("revision"), JSONValue(2));

  JSONValue deleted = run(s->historyOperation(
      "delete", JSONValue::object({{"operationId", makeUUID()}, {"id", id}, {"expectedRevision", 2}})));
  EXPECT_EQ(deleted, JSONValue::object({{"deleted", true}}));
  EXPECT_EQ(run(s->historyEntry(id)), JSONValue());

  backend.clearRequests();
  struct Row {
    std::string name;
    std::string action;
    JSONValue input;
    std::string expected;
  };
  const std::vector<Row> refused = {
      {"unknown action", "archive", JSONValue::object({{"operationId", makeUUID()}, {"id", id}}),
       "invalid_history_operation"},
      {"id that is no UUID", "delete",
       JSONValue::object({{"operationId", "op_1"}, {"id", id}, {"expectedRevision", 1}}), "invalid_history_operation"},
      {"no operation id", "create", JSONValue::object({{"title", "t"}, {"body", "b"}}), "invalid_history_operation"},
      {"input no object", "create", JSONValue("create"), "invalid_history_operation"},
      {"create with a stray member", "create",
       JSONValue::object({{"operationId", makeUUID()}, {"title", "t"}, {"body", "b"}, {"id", "x"}}),
       "invalid_domain_response"},
      {"update without its patch", "update",
       JSONValue::object({{"operationId", makeUUID()}, {"id", id}, {"expectedRevision", 1}}),
       "invalid_domain_response"},
  };
  for (const Row& row : refused)
    EXPECT_EQ(outcome(s->historyOperation(row.action, row.input)), row.expected) << row.name;
  EXPECT_TRUE(sent().empty());
  expectNoViolations();
}

TEST_F(DomainSessionTest, HistoryOperationAnswersThatFailLeaveTheOutcomeUnknown) {
  auto s = session();
  const JSONValue entry = run(s->historyEntry("hist 1/\xC3\xA9"));
  const JSONValue create = JSONValue::object({{"operationId", makeUUID()}, {"title", "t"}, {"body", "b"}});
  const JSONValue update = JSONValue::object(
      {{"operationId", makeUUID()}, {"id", "x"}, {"expectedRevision", 1}, {"patch", JSONValue::object({})}});
  const JSONValue remove = JSONValue::object({{"operationId", makeUUID()}, {"id", "x"}, {"expectedRevision", 1}});
  struct Row {
    std::string name;
    std::string action;
    JSONValue input;
    JSONValue answer;
    std::string expected;
  };
  auto answer = [](std::string action, JSONValue result) {
    return JSONValue::object({{"action", std::move(action)}, {"result", std::move(result)}});
  };
  const std::vector<Row> rows = {
      {"create answered with null", "create", create, answer("create", nullptr), ""},
      {"update answered with null", "update", update, answer("update", nullptr), "invalid_history_entry unknown"},
      {"update answered with a broken entry", "update", update, answer("update", JSONValue::object({{"id", "x"}})),
       "invalid_history_entry unknown"},
      {"delete not done", "delete", remove, answer("delete", JSONValue::object({{"deleted", false}})),
       "invalid_history_response unknown"},
      {"delete with a word", "delete", remove, answer("delete", JSONValue::object({{"deleted", "yes"}})),
       "invalid_history_response unknown"},
      {"delete with more", "delete", remove, answer("delete", JSONValue::object({{"deleted", true}, {"id", "x"}})),
       "invalid_domain_response unknown"},
      {"another action", "update", update, answer("create", entry), "invalid_history_response unknown"},
      {"stray member", "create", create,
       JSONValue::object({{"action", "create"}, {"result", nullptr}, {"revision", 1}}),
       "invalid_domain_response unknown"},
  };
  for (const Row& row : rows) {
    backend.script("v1/history/operations", fake::FakeAnswer::domain(row.answer));
    EXPECT_EQ(outcome(s->historyOperation(row.action, row.input)), row.expected) << row.name;
  }
  expectNoViolations();
}

}  // namespace
}  // namespace kw::testing
