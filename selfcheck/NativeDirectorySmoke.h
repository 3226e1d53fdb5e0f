#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeDirectoryAccess;

// The program as the directory-access check sees it: the store's profile
// folder, its granted folders and workspace check, and the folder chooser.
class NativeDirectorySmokeHost {
 public:
  virtual ~NativeDirectorySmokeHost() = default;
  // The application id the program was built with; none without one.
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  virtual std::filesystem::path profileRoot() const = 0;
  virtual NativeDirectoryAccess& directoryAccess() = 0;
  // {"path": the canonical workspace path, or null}.
  virtual JSONValue canonicalizeWorkspace(const std::string& rootPath, const std::string& intent) = 0;
  // The folder chooser (one folder, folders only) with `message`, opening
  // at `start`; none when the user cancels.
  virtual Task<std::optional<std::filesystem::path>> chooseFolder(std::string message,
                                                                  std::filesystem::path start) = 0;
};

// The check that a folder granted through the folder chooser stays usable
// across a restart and is refused once revoked (--directory-smoke <request>
// with --directory-smoke-evidence <folder>). A harness runs it twice on one
// throw-away profile of the candidate build: "select", answering the
// chooser from outside, then after a restart "restore". Each run writes
// "directory-smoke.json" into the evidence folder.
class NativeDirectorySmoke {
 public:
  static constexpr const char* fixturePrefix = "brannock-directory-scope-";
  static constexpr const char* evidenceFile = "directory-smoke.json";
  static constexpr const char* chooserMessage = "Kelwick synthetic directory authorization smoke";
  static constexpr const char* selectionPurpose = "directory-smoke";

  // Writes the evidence and returns; throws the check's own failures as
  // NativeError and those of the files, the JSON reader and the granted
  // folders as they came.
  static Task<void> run(NativeDirectorySmokeHost& host, std::filesystem::path request, std::filesystem::path evidence);
};

}  // namespace kw
