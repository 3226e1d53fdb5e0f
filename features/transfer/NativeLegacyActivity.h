#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "features/transfer/NativeLegacyProfilePackage.h"
#include "features/transfer/NativeLegacySQLite.h"

namespace kw {

// The text form of a column value used in record ids: a text as it is, a
// number as the records write it (42, not 42.0).
std::string legacyTextForm(const JSONValue& value);

// The activity ledger of "activity.sqlite3": ledger rows as "activity-state"
// records, artifact files as "attachment" records in parts of 131,072
// bytes, recaps, and any other plain lower-case table as evidence. Screen
// images, pomodoro links and rows that point at ids the database does not
// hold are left out as "excluded_or_orphaned". Every table is read first,
// so that the id sets are whole before anything is converted.
class NativeLegacyActivity {
 public:
  using Row = JSONValue::Object;
  NativeLegacyActivity(NativeLegacyProfilePackage& package, NativeLegacySQLite& reader)
      : package_(package), reader_(reader) {}
  void convert(const std::vector<std::string>& tables);

  // A row as a record value: "_json" columns decoded (text that is not JSON
  // fails with the reader's JSONError, a number with
  // "legacy_invalid_record") and every name in camel case ("created_at"
  // becomes "createdAt", "content_json" becomes "content").
  static Row camel(const Row& row);

 private:
  void each(const std::string& table, const std::string& key, const std::function<void(const Row&)>& convert);
  void plain(const Row& row, const std::string& type, const std::string& valueKey);
  void artifact(const Row& row);
  void link(Row row);
  void batchItem(const Row& row);
  void assignment(const Row& row);
  void recap(const Row& row);
  void evidence(const std::string& table, const Row& row, std::size_t position);
  std::string textColumn(const Row& row, std::string_view key) const;

  NativeLegacyProfilePackage& package_;
  NativeLegacySQLite& reader_;
  std::map<std::string, std::vector<Row>> rows_;
  std::set<std::string> facts_, observations_, cards_, batches_, screenImages_, artifacts_;
};

}  // namespace kw
