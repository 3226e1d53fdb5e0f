#include "features/transfer/NativeLegacySQLite.h"

#include <sqlite3.h>

#include <memory>

#include "features/transfer/NativeLegacyFailure.h"
#include "support/text/Text.h"

namespace kw {

namespace {

[[noreturn]] void fail(const char* code) { throw NativeLegacyFailure(code); }

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

}  // namespace

NativeLegacySQLite::NativeLegacySQLite(const std::filesystem::path& url) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(url.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (opened != SQLITE_OK) {
    if (db) sqlite3_close(db);
    fail("legacy_database_unavailable");
  }
  // The file is the user's and may have been crafted: no writes through the
  // schema's tricks, no functions called from its triggers, views or
  // defaults, no extensions.
  int applied = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &applied) != SQLITE_OK ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &applied) != SQLITE_OK ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &applied) != SQLITE_OK) {
    sqlite3_close(db);
    fail("legacy_database_unavailable");
  }
  db_ = db;
}

NativeLegacySQLite::~NativeLegacySQLite() {
  if (db_) sqlite3_close(db_);
}

std::string NativeLegacySQLite::quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::vector<NativeLegacySQLite::Row> NativeLegacySQLite::query(const std::string& sql,
                                                               const std::function<void()>& invalid) {
  std::vector<Row> rows;
  stream(sql, invalid, [&](Row& row) { rows.push_back(std::move(row)); });
  return rows;
}

void NativeLegacySQLite::stream(const std::string& sql, const std::function<void()>& invalid,
                                const std::function<void(Row&)>& each) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || !raw) {
    sqlite3_finalize(raw);
    fail("legacy_database_schema");
  }
  std::unique_ptr<sqlite3_stmt, Finalize> statement(raw);
  // Only reading statements run, whatever text reached this point.
  if (!sqlite3_stmt_readonly(raw)) fail("legacy_database_schema");
  for (;;) {
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) return;
    if (step != SQLITE_ROW) fail("legacy_database_read_failed");
    Row row;
    bool valid = true;
    const int columns = sqlite3_column_count(raw);
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(raw, i);
      const std::string key = name ? name : "";
      switch (sqlite3_column_type(raw, i)) {
        case SQLITE_INTEGER:
          row[key] = JSONValue(static_cast<std::int64_t>(sqlite3_column_int64(raw, i)));
          break;
        case SQLITE_FLOAT:
          row[key] = JSONValue(sqlite3_column_double(raw, i));
          break;
        case SQLITE_TEXT: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
          const std::string_view bytes(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, i)));
          if (text::isValidUTF8(bytes))
            row[key] = JSONValue(bytes);
          else
            valid = false;
          break;
        }
        case SQLITE_NULL:
          row[key] = JSONValue(nullptr);
          break;
        default:
          valid = false;
          break;
      }
    }
    if (valid) {
      each(row);
    } else if (invalid) {
      invalid();
    } else {
      fail("legacy_database_value");
    }
  }
}

}  // namespace kw
