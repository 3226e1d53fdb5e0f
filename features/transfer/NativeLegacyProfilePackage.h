#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/transfer/NativeLegacyFailure.h"
#include "features/transfer/SecureBytes.h"
#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/base/Digest.h"
#include "support/files/UniqueFd.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeLegacySQLite;

// Records of one kind in a package: met, written, left out, and why.
struct NativeLegacyImportCount {
  std::int64_t read = 0;
  std::int64_t imported = 0;
  std::int64_t skipped = 0;
  std::map<std::string, std::int64_t> reasons;

  // {"imported", "read", "reasons", "skipped"}, all four always.
  JSONValue json() const;
  // Requires all four members with their types; other members are ignored.
  // Throws NativeLegacyFailure "legacy_invalid_record" otherwise.
  static NativeLegacyImportCount fromJSON(const JSONValue& value);
  friend bool operator==(const NativeLegacyImportCount&, const NativeLegacyImportCount&) = default;
};

// What a build gives its caller: the package, its SHA-256 (the import id)
// and the counts of its manifest.
struct NativeLegacyPackage {
  std::filesystem::path file;
  std::string importId;
  std::map<std::string, NativeLegacyImportCount> counts;
};

// Turns a profile folder of the former desktop edition (1.3.5) into a
// package: "records.jsonl" (one JSON record per line) and "manifest.json"
// (counts and the records' checksum) in a stored ZIP. The source is only
// read; every file read is stamped (inode, device, size, modification time)
// and proven unchanged at the end, so a source that changes during the
// build fails it with "migration_source_changed" instead of giving a mixed
// package. Databases are read from private copies in a working folder next
// to the output, which is removed whatever the outcome.
//
// One instance serves one build, on one thread, and blocks it throughout.
class NativeLegacyProfilePackage {
 public:
  using Failure = NativeLegacyFailure;
  using CheckCancelled = std::function<void()>;
  using AfterRead = std::function<void(const std::filesystem::path&)>;

  // The identity and version of one source file, taken without following a
  // final symbolic link.
  struct Stamp {
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanos = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  // Builds the package at `output`, which must not exist, from the profile
  // folder `source`. `keys` are the candidate 16-byte keys of "v10" values
  // (wiped when the build ends); `checkCancelled` is polled throughout and
  // stops the build by throwing; `afterRead` is called each time a source
  // file has been read to its end. Throws Failure, CancellationError or a
  // file system error (std::system_error).
  static NativeLegacyPackage build(const std::filesystem::path& source, const std::filesystem::path& output,
                                   std::vector<SecureBytes> keys, CheckCancelled checkCancelled = {},
                                   AfterRead afterRead = {});

  // The same on the worker pool; cancelling the awaiting task stops the
  // build at its next poll, and it then ends with CancellationError.
  static Task<NativeLegacyPackage> buildInBackground(std::filesystem::path source, std::filesystem::path output,
                                                     std::vector<SecureBytes> keys, AfterRead afterRead = {});
  static Task<NativeLegacyPackage> buildInBackground(std::filesystem::path source, std::filesystem::path output,
                                                     std::vector<SecureBytes> keys, AfterRead afterRead,
                                                     Executor& pool);

  // SHA-256 as 64 lower-case hexadecimal digits.
  static std::string hash(std::string_view bytes);

  // --- Source checks (no instance state) ---

  // The item and every folder above it, up to "/", must be reached without a
  // symbolic link ("legacy_source_alias"); the item must be a directory or a
  // regular file as asked ("legacy_source_unreadable", also when a status
  // cannot be read).
  static void regular(const std::filesystem::path& url, bool directory);
  static Stamp stamp(const std::filesystem::path& url);
  // Streams the file through SHA-256; a file system error is thrown.
  static std::string hashFile(const std::filesystem::path& url);
  // Removes the file or folder when present; a failure is only reported.
  static void cleanup(const std::filesystem::path& url);
  // The absolute, lexically normal form of a path.
  static std::filesystem::path physical(const std::filesystem::path& url);

  // --- Legacy values ---

  // A JSON document, a raw "v10" value (AES-128-CBC under one of `keys`) or
  // a {"version": 1, "encrypted": base64} envelope of either. Throws Failure
  // "legacy_decryption_failed", "legacy_invalid_json" or
  // "legacy_invalid_record", or the JSON reader's JSONError.
  static JSONValue parse(std::string_view data, const std::vector<SecureBytes>& keys);

  // A typed member of a configuration object: absent or null gives the
  // default; a member of another type fails with "legacy_invalid_record".
  static std::string setting(const JSONValue::Object& object, std::string_view key, std::string_view fallback);
  static bool setting(const JSONValue::Object& object, std::string_view key, bool fallback);
  static std::int64_t setting(const JSONValue::Object& object, std::string_view key, std::int64_t fallback);

  ~NativeLegacyProfilePackage();

 private:
  friend class NativeLegacyActivity;
  using Row = JSONValue::Object;

  NativeLegacyProfilePackage(std::filesystem::path source, std::filesystem::path output,
                             std::vector<SecureBytes> keys, CheckCancelled checkCancelled, AfterRead afterRead);

  NativeLegacyPackage run();
  std::map<std::string, Stamp> inventory();
  void visit(const std::filesystem::path& url, std::map<std::string, Stamp>& into);
  void exportRecords();

  // Steps the converters share.
  std::string read(const std::filesystem::path& url);
  void emit(const std::string& kind, const std::string& id, JSONValue::Object value);
  void skip(const std::string& kind, const std::string& reason, std::int64_t count);
  void attempt(const std::string& kind, const std::function<void()>& body);
  // What attempt does with a failure: the ones that end the build pass on;
  // any other is counted as one skipped record of `kind` and reported.
  void absorb(const std::string& kind, const std::exception_ptr& error);
  const JSONValue& required(const Row& row, std::string_view key) const;
  JSONValue parse(std::string_view data) const { return parse(data, keys_); }
  void poll() const {
    if (checkCancelled_) checkCancelled_();
  }

  // Configuration records.
  void settingsRecord();
  void onboardingRecord();

  // Character and memory files.
  void walkSoul(const std::filesystem::path& folder, const std::string& relative);
  void soulFile(const std::filesystem::path& url, const std::string& name, const std::string& kind);

  // Databases.
  void database(const std::string& name);
  // Gives the rows of one table; a table that cannot be read counts one
  // skipped record of `kind` and gives none.
  std::vector<Row> rows(NativeLegacySQLite& reader, const std::string& table, const std::string& kind);
  // Streams the rows of one table to `each` (row and position) without
  // holding them; the table is first read through once, so that a table
  // that cannot be read to its end converts nothing, as `rows` does.
  void eachRow(NativeLegacySQLite& reader, const std::string& table, const std::string& kind,
               const std::function<void(const Row&, std::int64_t)>& each);
  void chatRow(const std::string& table, const Row& row);
  void todoRow(const std::string& table, const Row& row, std::int64_t position);

  const std::filesystem::path source_;
  const std::filesystem::path owned_;
  const std::filesystem::path output_;
  std::vector<SecureBytes> keys_;
  std::map<std::string, NativeLegacyImportCount> counts_;
  std::map<std::string, Stamp> stamps_;
  SHA256Hasher checksum_;
  UniqueFd records_;
  const CheckCancelled checkCancelled_;
  const AfterRead afterRead_;
};

}  // namespace kw
