#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kw {

// A reader over one database copy of a legacy profile. The copies come from
// the user's folder and are untrusted: the connection runs in defensive
// mode with the schema untrusted, and only SELECT statements are prepared.
// A row maps column names to values: INTEGER and FLOAT as numbers, TEXT (of
// valid UTF-8) as text, NULL as null; a BLOB or other text makes the row
// invalid.
class NativeLegacySQLite {
 public:
  using Row = JSONValue::Object;

  // Opens the file read-write without creating it; fails with
  // "legacy_database_unavailable".
  explicit NativeLegacySQLite(const std::filesystem::path& url);
  ~NativeLegacySQLite();
  NativeLegacySQLite(const NativeLegacySQLite&) = delete;
  NativeLegacySQLite& operator=(const NativeLegacySQLite&) = delete;

  // Runs one statement and gives its rows in order. An invalid row calls
  // `invalid` when given and is left out; without it the query fails with
  // "legacy_database_value". A statement that cannot be prepared fails with
  // "legacy_database_schema", a step that fails with
  // "legacy_database_read_failed".
  std::vector<Row> query(const std::string& sql, const std::function<void()>& invalid = {});

  // The same, handing each valid row to `each` as it is read instead of
  // keeping them.
  void stream(const std::string& sql, const std::function<void()>& invalid, const std::function<void(Row&)>& each);

  // A name quoted as an SQL identifier: quotes doubled, then enclosed.
  static std::string quoted(std::string_view name);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kw
