#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/features/transfer/LegacyProfileFixture.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "support/base/Base64.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

using testing::buildProfile;
using testing::encryptV10;
using testing::LegacyProfile;
using testing::ReportLog;
using testing::testKey;

const JSONValue& valueOf(const testing::ReadPackage& read, std::string_view kind, std::string_view id) {
  return *read.record(kind, id).find("value");
}

TEST(NativeLegacyDatabase, ChatTablesBecomeSessionsMessagesAndEvidence) {
  LegacyProfile profile;
  const std::string secret = encryptV10(R"([{"type":"text","text":"sealed"}])", testKey('k'));
  profile.config("{}").database("pet-brannock.sqlite3", R"(
    CREATE TABLE session_meta(id INTEGER PRIMARY KEY, title TEXT, created_at TEXT, updated_at TEXT, is_active);
    INSERT INTO session_meta VALUES (1, 'First', 'c1', 'u1', 1), (2, 'Second', 'c2', 'u2', 2),
                                    (3, 'Third', 'c3', 'u3', '1');
    CREATE TABLE messages(id TEXT, session_id INTEGER, role, content_json TEXT, created_at TEXT,
                          provider_history_json TEXT, attachment);
    INSERT INTO messages VALUES
      ('m1', 1, 'user', '"hi"', 't1', '[{"role":"user"}]', NULL),
      ('m2', 1, 'assistant', '[{"type":"text","text":"a"},{"type":"image","text":"x"},{"type":"text","text":"b"}]',
       't2', NULL, NULL),
      ('m3', 1, 'assistant', '42', 't3', NULL, NULL),
      ('m4', 1, 'user', '"blob"', 't4', NULL, x'00ff'),
      ('m5', 1, 'user', '{"text":"obj"}', 't5', NULL, NULL),
      ('m6', 1, 'user', '["text", {"type":"text","text":"a"}]', 't6', NULL, NULL),
      ('m7', 1, 7, '"role is a number"', 't7', NULL, NULL),
      ('m8', 1, 'user', '{broken', 't8', NULL, NULL),
      ('m9', NULL, 'user', '"no session"', 't9', NULL, NULL);
    CREATE TABLE tool_events(id INTEGER, name TEXT);
    INSERT INTO tool_events VALUES (7, 'search');
    CREATE TABLE proactive_attempts(id INTEGER, created_at TEXT, session_id INTEGER, apiKey TEXT);
    INSERT INTO proactive_attempts VALUES (8, 'p1', NULL, 'sk-1');
    CREATE TABLE extras(x);
    INSERT INTO extras VALUES (1), (2), (3);
    CREATE TABLE empty_extras(x);
    CREATE VIEW everything AS SELECT * FROM messages;
    CREATE TRIGGER wipe AFTER INSERT ON empty_extras BEGIN DELETE FROM session_meta; END;
  )");
  // Encrypted content is stored as text in its envelope form.
  testing::sqlite(profile / "pet-brannock.sqlite3",
                  "INSERT INTO messages VALUES ('m10', 1, 'user', '{\"version\":1,\"encrypted\":\"" +
                      encodeBase64(secret) + "\"}', 't10', NULL, NULL);");
  ReportLog reports;
  std::vector<SecureBytes> keys;
  keys.push_back(testKey('k'));
  const auto built = buildProfile(profile, std::move(keys));
  const auto& read = built.read;

  EXPECT_EQ(valueOf(read, "chat-session", "1"),
            parseJSON(R"({"id":"1","title":"First","createdAt":"c1","updatedAt":"u1","active":true})"));
  EXPECT_EQ(valueOf(read, "chat-session", "2").find("active")->boolean(), false);
  EXPECT_EQ(read.count("chat-session"), (NativeLegacyImportCount{3, 2, 1, {{"invalid_record", 1}}}));

  EXPECT_EQ(valueOf(read, "chat-message", "m1"),
            parseJSON(R"({"id":"m1","sessionId":1,"role":"user","content":"hi","createdAt":"t1",
                          "modelMessage":{"role":"user","content":"hi"},"providerHistory":[{"role":"user"}]})"));
  EXPECT_EQ(valueOf(read, "chat-message", "m2").text("content", ""), "a\nb");
  EXPECT_EQ(valueOf(read, "chat-message", "m3").text("content", "?"), "");
  EXPECT_EQ(*valueOf(read, "chat-message", "m3").find("modelMessage")->find("content"), JSONValue(42));
  EXPECT_EQ(valueOf(read, "chat-message", "m5").text("content", ""), "obj");
  EXPECT_EQ(valueOf(read, "chat-message", "m6").text("content", "?"), "");
  EXPECT_EQ(valueOf(read, "chat-message", "m10").text("content", ""), "sealed");
  EXPECT_EQ(read.ids("chat-message"), (std::vector<std::string>{"m1", "m2", "m3", "m5", "m6", "m10"}));
  EXPECT_EQ(read.count("chat-message"),
            (NativeLegacyImportCount{10, 6, 4, {{"invalid_json", 1}, {"invalid_record", 3}}}));

  EXPECT_EQ(valueOf(read, "execution-evidence", "legacy-chat:tool_events:7"),
            parseJSON(R"({"domain":"tool","operationId":"legacy-chat:tool_events:7","execution":"historical",
                          "status":"completed","originalStatus":"legacy_record","occurredAt":null,"sessionId":null,
                          "sourceDeviceId":null,"input":{"id":7,"name":"search"},"result":null,"errorCode":null,
                          "acknowledged":null})"));
  const JSONValue& ambient = valueOf(read, "execution-evidence", "legacy-chat:proactive_attempts:8");
  EXPECT_EQ(ambient.text("domain", ""), "ambient");
  EXPECT_EQ(ambient.text("occurredAt", ""), "p1");
  EXPECT_TRUE(ambient.find("sessionId")->isNull());
  EXPECT_EQ(*ambient.find("input"), parseJSON(R"({"id":8,"created_at":"p1","session_id":null})"));

  // Unknown tables are counted, not converted; only a non-empty one reports.
  EXPECT_EQ(read.count("unknown"), (NativeLegacyImportCount{3, 0, 3, {{"unsupported_table", 3}}}));
  EXPECT_EQ(reports.count("legacy_export_record_skipped legacy_unsupported_table convert warn"), 1u);
  EXPECT_EQ(reports.count("legacy_export_record_skipped legacy_database_value convert warn"), 1u);
}

TEST(NativeLegacyDatabase, TaskTablesKeepTheirNamesAndPositions) {
  LegacyProfile profile;
  profile.config("{}").database("todo.sqlite3", R"(
    CREATE TABLE "we""ird"(title TEXT, data);
    INSERT INTO "we""ird" VALUES ('a', NULL), ('b', x'01'), ('c', 2.5), ('d', 9e999);
  )");
  const auto built = buildProfile(profile);
  EXPECT_EQ(built.read.ids("execution-evidence"),
            (std::vector<std::string>{"legacy-todo:we\"ird:0", "legacy-todo:we\"ird:1"}));
  const JSONValue& third = valueOf(built.read, "execution-evidence", "legacy-todo:we\"ird:1");
  EXPECT_EQ(third.text("domain", ""), "history");
  EXPECT_EQ(*third.find("input"), parseJSON(R"({"title":"c","data":2.5})"));
  // An infinity has no JSON form: its record is left out, not written as
  // something else.
  EXPECT_EQ(built.read.recordsText.find("inf"), std::string::npos);
  EXPECT_EQ(built.read.count("execution-evidence"), (NativeLegacyImportCount{4, 2, 2, {{"invalid_record", 2}}}));
}

TEST(NativeLegacyDatabase, DatabasesThatCannotBeReadAreCountedAsUnknown) {
  LegacyProfile profile;
  profile.config("{}")
      .file("activity.sqlite3", "this is no database at all, but long enough to be looked at")
      .file("pet-brannock.sqlite3-wal", "a companion without its database")
      .database("todo.sqlite3", "CREATE TABLE plain(x); INSERT INTO plain VALUES (1);"
                                "CREATE TABLE norowid(x PRIMARY KEY) WITHOUT ROWID; INSERT INTO norowid VALUES (1);");
  profile.database("pet-brannock.sqlite3.bak", "CREATE TABLE session_meta(id);");
  ReportLog reports;
  const auto built = buildProfile(profile);
  EXPECT_EQ(built.read.count("unknown"), (NativeLegacyImportCount{1, 0, 1, {{"unreadable_source", 1}}}));
  EXPECT_EQ(reports.count("legacy_export_record_skipped legacy_database_schema convert warn"), 2u);
  // A table ordered by a rowid it does not have is one unreadable record.
  EXPECT_EQ(built.read.count("execution-evidence"),
            (NativeLegacyImportCount{2, 1, 1, {{"unreadable_source", 1}}}));
}

TEST(NativeLegacyDatabase, MessagesWithoutHistoryColumnAndEmptySessions) {
  LegacyProfile profile;
  profile.config("{}").database("pet-brannock.sqlite3", R"(
    CREATE TABLE session_meta(id, title, created_at, updated_at, is_active);
    CREATE TABLE messages(id, session_id, role, content_json, created_at);
    INSERT INTO messages VALUES (1.5, 's', 'user', '"x"', 0);
  )");
  const auto built = buildProfile(profile);
  EXPECT_TRUE(valueOf(built.read, "chat-message", "1.5").find("providerHistory")->isNull());
  const JSONValue* counts = built.read.manifest.find("counts");
  EXPECT_EQ(counts->find("chat-session"), nullptr);
}

}  // namespace
}  // namespace kw
