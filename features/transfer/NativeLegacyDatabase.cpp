// The chat and task databases: chat sessions and messages, tool and
// proactive evidence, and every task table as history evidence. The
// activity database is handed to its own conversion.
#include <utility>

#include "features/transfer/NativeLegacyActivity.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "features/transfer/NativeLegacySQLite.h"
#include "services/NativeFailureReport.h"
#include "support/base/Numeric.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

[[noreturn]] void fail(const char* code) { throw NativeLegacyFailure(code); }

JSONValue member(const JSONValue::Object& row, std::string_view key) {
  auto it = row.find(key);
  return it == row.end() ? JSONValue(nullptr) : it->second;
}

// The display text of a message's decoded content.
std::string displayText(const JSONValue& content) {
  if (content.isString()) return content.text();
  if (content.isObject()) return content.text("text", "");
  if (const JSONValue::Array* parts = content.array()) {
    for (const JSONValue& part : *parts)
      if (!part.isObject()) return "";
    std::string out;
    bool first = true;
    for (const JSONValue& part : *parts) {
      const JSONValue* type = part.find("type");
      const JSONValue* text = part.find("text");
      if (!type || !type->isString() || type->text() != "text" || !text || !text->isString()) continue;
      if (!first) out.push_back('\n');
      out += text->text();
      first = false;
    }
    return out;
  }
  return "";
}

}  // namespace

std::string legacyTextForm(const JSONValue& value) {
  if (value.isString()) return value.text();
  // Numbers as the records write them: integers without a fraction. A
  // number without a JSON form names no record.
  try {
    return writeJSON(value);
  } catch (const JSONError&) {
    fail("legacy_invalid_record");
  }
}

std::vector<NativeLegacyProfilePackage::Row> NativeLegacyProfilePackage::rows(NativeLegacySQLite& reader,
                                                                            const std::string& table,
                                                                            const std::string& kind) {
  std::vector<Row> found;
  attempt(kind, [&] {
    found = reader.query("SELECT * FROM " + NativeLegacySQLite::quoted(table) + " ORDER BY rowid", [&] {
      skip(kind, "invalid_record", 1);
      NativeFailureReport::record("legacy_export_record_skipped", "legacy_database_value", "convert", "warn", true);
    });
  });
  return found;
}

void NativeLegacyProfilePackage::eachRow(NativeLegacySQLite& reader, const std::string& table,
                                         const std::string& kind,
                                         const std::function<void(const Row&, std::int64_t)>& each) {
  const std::string sql = "SELECT * FROM " + NativeLegacySQLite::quoted(table) + " ORDER BY rowid";
  // A first pass that keeps nothing proves the table can be read to its end
  // before any of its records is written.
  bool readable = false;
  attempt(kind, [&] {
    reader.stream(sql, [] {}, [&](Row&) { poll(); });
    readable = true;
  });
  if (!readable) return;
  std::int64_t position = 0;
  attempt(kind, [&] {
    reader.stream(
        sql,
        [&] {
          skip(kind, "invalid_record", 1);
          NativeFailureReport::record("legacy_export_record_skipped", "legacy_database_value", "convert", "warn",
                                      true);
        },
        [&](Row& row) { each(row, position++); });
  });
}

void NativeLegacyProfilePackage::database(const std::string& name) {
  NativeLegacySQLite reader(owned_ / name);
  std::vector<std::string> tables;
  for (const Row& row : reader.query("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")) {
    auto it = row.find("name");
    if (it == row.end() || !it->second.isString()) fail("legacy_invalid_record");
    tables.push_back(it->second.text());
  }
  if (name == "activity.sqlite3") {
    NativeLegacyActivity(*this, reader).convert(tables);
    return;
  }
  const bool todo = name == "todo.sqlite3";
  for (const std::string& table : tables) {
    std::string kind;
    if (todo)
      kind = "execution-evidence";
    else if (table == "session_meta")
      kind = "chat-session";
    else if (table == "messages")
      kind = "chat-message";
    else if (table == "tool_events" || table == "proactive_attempts")
      kind = "execution-evidence";

    if (kind.empty()) {
      const std::vector<Row> counted = reader.query("SELECT count(*) AS n FROM " + NativeLegacySQLite::quoted(table));
      std::int64_t n = 0;
      if (!counted.empty()) {
        auto it = counted.front().find("n");
        const JSONValue::Number* number = it == counted.front().end() ? nullptr : it->second.numberPayload();
        if (number && number->form == JSONNumberForm::integer) n = number->exact;
      }
      skip("unknown", "unsupported_table", n);
      if (n >= 1)
        NativeFailureReport::record("legacy_export_record_skipped", "legacy_unsupported_table", "convert", "warn",
                                    true);
      continue;
    }
    // Rows are converted as they are read: a chat database of any length
    // holds one row at a time.
    eachRow(reader, table, kind, [&](const Row& row, std::int64_t position) {
      try {
        if (todo)
          todoRow(table, row, position);
        else
          chatRow(table, row);
      } catch (...) {
        absorb(kind, std::current_exception());
      }
    });
  }
}

void NativeLegacyProfilePackage::chatRow(const std::string& table, const Row& row) {
  const std::string id = legacyTextForm(required(row, "id"));
  if (table == "session_meta") {
    const JSONValue& title = required(row, "title");
    const JSONValue& created = required(row, "created_at");
    const JSONValue& updated = required(row, "updated_at");
    const JSONValue& active = required(row, "is_active");
    if (!active.isNumber()) fail("legacy_invalid_record");
    const std::optional<std::int64_t> flag = exactInt64(*active.number());
    emit("chat-session", id,
         {{"id", JSONValue(id)},
          {"title", title},
          {"createdAt", created},
          {"updatedAt", updated},
          {"active", JSONValue(flag && *flag == 1)}});
    return;
  }
  if (table == "messages") {
    const JSONValue& contentJSON = required(row, "content_json");
    if (!contentJSON.isString()) fail("legacy_invalid_record");
    JSONValue content = parse(contentJSON.text());
    const JSONValue& role = required(row, "role");
    if (!role.isString()) fail("legacy_invalid_record");
    std::string display = displayText(content);
    JSONValue history(nullptr);
    auto it = row.find("provider_history_json");
    if (it != row.end() && !it->second.isNull()) {
      if (!it->second.isString()) fail("legacy_invalid_record");
      history = parse(it->second.text());
    }
    const JSONValue& session = required(row, "session_id");
    const JSONValue& created = required(row, "created_at");
    emit("chat-message", id,
         {{"id", JSONValue(id)},
          {"sessionId", session},
          {"role", role},
          {"content", JSONValue(std::move(display))},
          {"createdAt", created},
          {"modelMessage", JSONValue::object({{"role", role}, {"content", std::move(content)}})},
          {"providerHistory", std::move(history)}});
    return;
  }
  const std::string recordId = "legacy-chat:" + table + ":" + id;
  emit("execution-evidence", recordId,
       {{"domain", JSONValue(table == "tool_events" ? "tool" : "ambient")},
        {"operationId", JSONValue(recordId)},
        {"execution", JSONValue("historical")},
        {"status", JSONValue("completed")},
        {"originalStatus", JSONValue("legacy_record")},
        {"occurredAt", member(row, "created_at")},
        {"sessionId", member(row, "session_id")},
        {"sourceDeviceId", JSONValue(nullptr)},
        {"input", JSONValue(row)},
        {"result", JSONValue(nullptr)},
        {"errorCode", JSONValue(nullptr)},
        {"acknowledged", JSONValue(nullptr)}});
}

void NativeLegacyProfilePackage::todoRow(const std::string& table, const Row& row, std::int64_t position) {
  const std::string recordId = "legacy-todo:" + table + ":" + std::to_string(position);
  emit("execution-evidence", recordId,
       {{"domain", JSONValue("history")},
        {"operationId", JSONValue(recordId)},
        {"execution", JSONValue("historical")},
        {"status", JSONValue("completed")},
        {"originalStatus", JSONValue("legacy_record")},
        {"occurredAt", JSONValue(nullptr)},
        {"sessionId", JSONValue(nullptr)},
        {"sourceDeviceId", JSONValue(nullptr)},
        {"input", JSONValue(row)},
        {"result", JSONValue(nullptr)},
        {"errorCode", JSONValue(nullptr)},
        {"acknowledged", JSONValue(nullptr)}});
}

}  // namespace kw
