#include "tests/features/transfer/LegacyProfileGenerator.h"

#include <sqlite3.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/features/transfer/LegacyProfileFixture.h"

namespace kw::testing {

namespace fs = std::filesystem;

namespace {

// One connection with prepared inserts, all in one transaction.
class Database {
 public:
  explicit Database(const fs::path& file, bool persistentWal = false) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot create " + file.string());
    if (persistentWal) {
      exec("PRAGMA journal_mode=WAL;");
      int persist = 1;
      sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    exec("BEGIN;");
  }
  ~Database() {
    exec("COMMIT;");
    sqlite3_close(db_);
  }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "";
      sqlite3_free(error);
      throw std::runtime_error("generator sql: " + message);
    }
  }
  // Inserts one row; each value is text, an integer, NULL (empty optional)
  // or, with `blob`, the bytes of the text as a blob.
  struct Value {
    enum Kind { text, integer, null, blob } kind;
    std::string bytes;
    std::int64_t number = 0;
  };
  void insert(const std::string& sql, const std::vector<Value>& values) {
    sqlite3_stmt*& statement = statements_[sql];
    if (!statement && sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error("generator prepare: " + sql);
    sqlite3_reset(statement);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
      const Value& v = values[static_cast<std::size_t>(i)];
      switch (v.kind) {
        case Value::text:
          sqlite3_bind_text(statement, i + 1, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
          break;
        case Value::integer:
          sqlite3_bind_int64(statement, i + 1, v.number);
          break;
        case Value::null:
          sqlite3_bind_null(statement, i + 1);
          break;
        case Value::blob:
          sqlite3_bind_blob(statement, i + 1, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
          break;
      }
    }
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error("generator insert: " + sql);
  }
  void finalize() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

Database::Value text(std::string s) { return {Database::Value::text, std::move(s)}; }
Database::Value integer(std::int64_t n) { return {Database::Value::integer, {}, n}; }
Database::Value null() { return {Database::Value::null, {}}; }
Database::Value blob(std::string s) { return {Database::Value::blob, std::move(s)}; }

void imported(GeneratedProfileExpectation& e, const std::string& key, std::int64_t n = 1) {
  auto& count = e.counts[key];
  count.read += n;
  count.imported += n;
  e.records += n;
}

void skipped(GeneratedProfileExpectation& e, const std::string& key, const std::string& reason, std::int64_t n = 1) {
  auto& count = e.counts[key];
  count.read += n;
  count.skipped += n;
  count.reasons[reason] += n;
}

}  // namespace

GeneratedProfileExpectation generateLegacyProfile(const fs::path& folder, const GeneratedProfileShape& shape,
                                                  const SecureBytes& key) {
  if (fs::exists(folder)) throw std::runtime_error("the generated profile's folder exists");
  fs::create_directories(folder);
  GeneratedProfileExpectation expected;
  auto write = [&](const std::string& name, const std::string& bytes) {
    writeFile(folder / name, bytes);
  };

  write("config.json", encryptV10(R"({"uiLanguage":"en-US","aiApiKey":"sk-generated","proactive":{"enabled":false},
      "onboarding":{"completedAt":"2025-01-02T03:04:05Z","completedVia":"wizard"}})",
                                   key));
  imported(expected, "business-settings");
  imported(expected, "onboarding-fact");

  write("agent_soul/MEMORY.md", "# What I remember\n\nThe user likes tea.\n");
  write("agent_soul/sessions/2025-01-02.md", "We talked about the garden.\n");
  write("agent_soul/character/state.json", R"({"mood":"warm","energy":0.5})");
  write("agent_soul/character/events.jsonl", "{\"e\":\"woke\"}\n\n{\"e\":\"waved\"}\nnot json\n");
  write("agent_soul/USER.profile-reflection.json", R"({"likes":["tea"]})");
  write("agent_soul/notes/plan.txt", "water the plants");
  imported(expected, "memory");
  imported(expected, "continuity");
  imported(expected, "character");
  imported(expected, "character-event", 2);
  skipped(expected, "character-event", "invalid_json");
  imported(expected, "profile");
  imported(expected, "execution-evidence");

  {
    Database chat(folder / "pet-brannock.sqlite3", true);
    chat.exec(
        "CREATE TABLE session_meta(id INTEGER PRIMARY KEY, title TEXT, created_at TEXT, updated_at TEXT, is_active);"
        "CREATE TABLE messages(id INTEGER PRIMARY KEY, session_id INTEGER, role TEXT, content_json TEXT,"
        " provider_history_json TEXT, created_at TEXT, extra);"
        "CREATE TABLE tool_events(id INTEGER PRIMARY KEY, session_id INTEGER, name TEXT, created_at TEXT);"
        "CREATE TABLE app_state(key TEXT, value TEXT);"
        "INSERT INTO app_state VALUES ('window', 'x'), ('theme', 'light');");
    skipped(expected, "unknown", "unsupported_table", 2);
    for (int s = 1; s <= shape.sessions; ++s) {
      chat.insert("INSERT INTO session_meta VALUES (?, ?, ?, ?, ?)",
                  {integer(s), text("Session " + std::to_string(s)), text("2025-01-01"), text("2025-01-02"),
                   integer(s == 1 ? 1 : 0)});
      imported(expected, "chat-session");
    }
    for (int m = 1; m <= shape.messages; ++m) {
      const bool parts = m % 2 == 0;
      const std::string content =
          parts ? R"([{"type":"text","text":"message )" + std::to_string(m) + R"("},{"type":"image","url":"x"}])"
                : "\"message " + std::to_string(m) + " with some words of ordinary length in it\"";
      const bool broken = m % 97 == 0;
      chat.insert("INSERT INTO messages VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {integer(m), integer(1 + m % std::max(1, shape.sessions)), text(m % 3 ? "user" : "assistant"),
                   text(content), m % 5 == 0 ? text(R"([{"role":"user","content":"hi"}])") : null(),
                   text("2025-01-02T00:00:00Z"), broken ? blob("\x01\x02") : null()});
      if (broken)
        skipped(expected, "chat-message", "invalid_record");
      else
        imported(expected, "chat-message");
    }
    for (int t = 1; t <= 3; ++t) {
      chat.insert("INSERT INTO tool_events VALUES (?, ?, ?, ?)",
                  {integer(t), integer(1), text("search"), text("2025-01-02")});
      imported(expected, "execution-evidence");
    }
    chat.finalize();
  }

  {
    Database todo(folder / "todo.sqlite3");
    todo.exec("CREATE TABLE todos(id TEXT, title TEXT, done INTEGER);");
    for (int t = 0; t < shape.tasks; ++t) {
      todo.insert("INSERT INTO todos VALUES (?, ?, ?)",
                  {text("t" + std::to_string(t)), text("task " + std::to_string(t)), integer(t % 2)});
      imported(expected, "execution-evidence");
    }
    todo.finalize();
  }

  {
    Database activity(folder / "activity.sqlite3");
    activity.exec(
        "CREATE TABLE activity_facts(id TEXT, kind TEXT, payload_json TEXT, created_at TEXT);"
        "CREATE TABLE activity_artifacts(id TEXT, kind TEXT, is_deleted INTEGER, file_path TEXT, mime_type TEXT);"
        "CREATE TABLE activity_links(id TEXT, kind TEXT, fact_id TEXT, artifact_id TEXT);");
    for (int f = 0; f < shape.facts; ++f) {
      activity.insert("INSERT INTO activity_facts VALUES (?, ?, ?, ?)",
                      {text("f" + std::to_string(f)), text("app.focus"),
                       text(R"({"app":"editor","seconds":)" + std::to_string(f * 7) + "}"), text("2025-01-02")});
      imported(expected, "activity-state.fact");
    }
    activity.insert("INSERT INTO activity_artifacts VALUES (?, ?, ?, ?, ?)",
                    {text("shot"), text("screen.image"), integer(0), null(), null()});
    skipped(expected, "activity-state.artifact", "excluded_or_orphaned");
    const std::size_t each = shape.artifacts > 0 ? shape.artifactBytes / static_cast<std::size_t>(shape.artifacts) : 0;
    for (int a = 0; a < shape.artifacts; ++a) {
      std::string bytes(each, '\0');
      std::uint32_t state = 2166136261u + static_cast<std::uint32_t>(a);
      for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
      }
      const std::string name = "file" + std::to_string(a) + ".bin";
      write("activity-artifacts/" + name, bytes);
      activity.insert("INSERT INTO activity_artifacts VALUES (?, ?, ?, ?, ?)",
                      {text("a" + std::to_string(a)), text("file"), integer(0),
                       text("/Users/old/Library/profile/activity-artifacts/" + name), text("application/octet-stream")});
      imported(expected, "activity-state.artifact");
      imported(expected, "attachment", 1 + static_cast<std::int64_t>((each + 131071) / 131072));
      activity.insert("INSERT INTO activity_links VALUES (?, ?, ?, ?)",
                      {text("l" + std::to_string(a)), text("evidence"), text("f0"), text("a" + std::to_string(a))});
      if (shape.facts > 0)
        imported(expected, "activity-state.link");
      else
        skipped(expected, "activity-state.link", "excluded_or_orphaned");
    }
    activity.finalize();
  }

  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) expected.sourceBytes += entry.file_size();
  return expected;
}

}  // namespace kw::testing
