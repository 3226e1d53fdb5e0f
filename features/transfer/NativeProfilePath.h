#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "store/NativeStoreSeams.h"
#include "support/json/JSONValue.h"

namespace kw {

// The one spelling of a profile location that every profile-folder check
// compares. Unlike canonicalPath it also follows a final symbolic link that
// dangles and a link in a folder whose tail does not exist yet, so a folder
// reached through a link that points where nothing exists still compares
// with what it will be. A chain of links that comes back to itself gives
// none. Blocks on the file system; any thread.
class NativeProfilePath {
 public:
  NativeProfilePath() = delete;

  // Callers pass an empty `visited`; the walk passes grown copies.
  static std::optional<std::filesystem::path> canonical(const std::filesystem::path& url,
                                                        const std::set<std::string>& visited = {});

  // Whether `candidate` is `container` or lies below it, both made
  // canonical; a loop in either is never inside.
  static bool contains(const std::filesystem::path& container, const std::filesystem::path& candidate);
};

// The progress of a profile source from its progress event, checked
// strictly: {"type": "progress", "phase": one of the seven phase names}
// and, both or neither, whole "completedFiles" <= "totalFiles" <= 2^53 - 1.
// Every defect is NativeError "profile_source_invalid_progress", no code.
NativeProfileSourceProgress profileSourceProgress(const JSONValue& event);

}  // namespace kw
