#pragma once

#include <filesystem>
#include <system_error>

namespace kw {

// Creates `folder` and any missing parents, each new one with mode 0700 (a
// private folder). Folders that exist keep their mode. Succeeds when the
// folder exists afterwards (a symbolic link to a folder counts: callers that
// must refuse links check the last component themselves).
void createPrivateDirectories(const std::filesystem::path& folder, std::error_code& error);

// Same, throwing std::system_error.
void createPrivateDirectories(const std::filesystem::path& folder);

}  // namespace kw
