#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// The journal of one unfinished legacy profile import: what the next
// attempt needs to continue it where it stopped ("pending-profile-import.json"
// in the importer's folder). Its phase follows from its fields: selected
// (a source, no fingerprint), packaged (a fingerprint), upload attempted
// (`prepareAttempted`), retired (no `zipImport` true).
struct PendingProfileImport {
  // The folder the user chose and the record that finds it again.
  struct Source {
    std::string archivePath;
    std::string bookmark;  // bytes; Base64 in the file
    friend bool operator==(const Source&, const Source&) = default;
  };

  std::int64_t version = 1;
  std::string endpoint;
  std::string serverID;
  std::string accountID;
  std::string deviceID;
  std::string migrationId;
  std::optional<std::string> packageFingerprint;
  std::optional<Source> source;
  bool prepareAttempted = false;
  std::optional<bool> replaceProfile;
  std::optional<bool> zipImport;

  friend bool operator==(const PendingProfileImport&, const PendingProfileImport&) = default;

  // One compact object; an absent optional is left out, never null.
  JSONValue json() const;
  // Unknown keys are ignored; a missing or mistyped required field, or a
  // bookmark that is no Base64, throws JSONRecordError. No rule beyond the
  // types is applied here.
  static PendingProfileImport fromJSON(const JSONValue& value);
};

// The journal's file operations, on the importer's folder.
namespace ProfileImportJournal {

inline constexpr const char* fileName = "pending-profile-import.json";
inline constexpr std::int64_t maxBytes = 65'536;

// The journal in `directory`, or none when nothing is there. The file is
// read without following a link and under its size cap; anything else at
// its path, a version other than 1 or a migration id that is no UUID is
// BackendFailure "invalid_profile_import_marker"; read errors are system
// errors and a file that does not decode the decoder's error.
std::optional<PendingProfileImport> load(const std::filesystem::path& directory);

// Writes the journal whole: the folder (0700 when made), an atomic write
// of a 0600 file, file and folder forced to storage. A folder that cannot
// be synchronised is "profile_import_journal_failed"; other failures are
// system errors.
void save(const std::filesystem::path& directory, const PendingProfileImport& journal);

// The import's work folder: "profile-import"/<migration id>.
std::filesystem::path workFolder(const std::filesystem::path& directory, const PendingProfileImport& journal);

// Removes the work folder of the journal and then the journal file. A
// journal file that is already gone counts as removed (a first save that
// never reached the disk leaves none).
void clear(const std::filesystem::path& directory, const PendingProfileImport& journal);

}  // namespace ProfileImportJournal

// A folder the user chose, found again later: our record of its path,
// device and inode. Stale when the path is gone or now names another
// object.
namespace NativeSourceBookmark {

std::string make(const std::filesystem::path& folder);

struct Resolved {
  std::filesystem::path path;
  bool stale = false;
};
// A record that does not read resolves as stale.
Resolved resolve(const std::string& bookmark);

}  // namespace NativeSourceBookmark

}  // namespace kw
