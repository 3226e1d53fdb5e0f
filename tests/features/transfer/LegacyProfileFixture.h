#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/features/transfer/TransferFixtures.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "features/transfer/SecureBytes.h"
#include "support/json/JSON.h"

namespace kw {
// Counts as test failures show them.
inline void PrintTo(const NativeLegacyImportCount& count, std::ostream* out) { *out << writeJSON(count.json()); }
}  // namespace kw

namespace kw::testing {

// The test keys of the fixtures, and the "v10" form of a value under one.
SecureBytes testKey(char fill);
std::string encryptV10(std::string_view plaintext, const SecureBytes& key);

// Runs SQL on a database file, creating it.
void sqlite(const std::filesystem::path& file, const std::string& sql);

// A profile folder of the former edition, written file by file by the test.
class LegacyProfile {
 public:
  LegacyProfile();
  std::filesystem::path path() const { return folder_.path() / "profile"; }
  std::filesystem::path operator/(const std::string& name) const { return path() / name; }
  const std::filesystem::path& scratch() const { return folder_.path(); }
  LegacyProfile& file(const std::string& name, std::string_view bytes);
  LegacyProfile& config(const std::string& json) { return file("config.json", json); }
  LegacyProfile& database(const std::string& name, const std::string& sql);

 private:
  TempFolder folder_;
};

// A package read back through libzip.
struct ReadPackage {
  std::vector<std::string> entryNames;
  std::string recordsText;
  std::string manifestText;
  std::vector<JSONValue> records;  // one per line, in order
  JSONValue manifest;

  // The record with this kind and id; fails the test when there is none.
  const JSONValue& record(std::string_view kind, std::string_view id) const;
  bool has(std::string_view kind, std::string_view id) const;
  std::vector<std::string> ids(std::string_view kind) const;
  // The manifest's counts of one key, as {read, imported, skipped, reasons}.
  NativeLegacyImportCount count(std::string_view key) const;
};
ReadPackage readPackage(const std::filesystem::path& zip);

// Builds `profile` into scratch/out.zip with the fixture keys and reads it.
struct Built {
  NativeLegacyPackage package;
  ReadPackage read;
};
Built buildProfile(const LegacyProfile& profile, std::vector<SecureBytes> keys = {},
                   NativeLegacyProfilePackage::CheckCancelled checkCancelled = {},
                   NativeLegacyProfilePackage::AfterRead afterRead = {});

// The failure code of a build that must fail.
std::string buildFailure(const LegacyProfile& profile, const std::filesystem::path& output,
                         NativeLegacyProfilePackage::CheckCancelled checkCancelled = {},
                         NativeLegacyProfilePackage::AfterRead afterRead = {});

// Entries of a folder, for checking that nothing stayed behind.
std::vector<std::string> entriesOf(const std::filesystem::path& folder);

}  // namespace kw::testing
