#include "store/WorkspaceCanonicalization.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "services/profile/NativeDirectoryAccess.h"
#include "support/base/NativeError.h"
#include "support/files/CanonicalPath.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::string_view workspacePrefix = "workspace:";

JSONValue answer(std::optional<std::string> path) {
  if (!path) return JSONValue::object({{"path", nullptr}});
  return JSONValue::object({{"path", std::move(*path)}});
}

struct Workspace {
  const std::string* rootPath;
  const std::string* status;  // null when the entry has none
};

// The listed workspaces; a missing list or one that is not an array is
// empty, and an entry without a text "rootPath" counts for nothing.
std::vector<Workspace> listedWorkspaces(const JSONValue& settings) {
  std::vector<Workspace> workspaces;
  const JSONValue* activity = settings[settingsKey::externalAgentActivity];
  const JSONValue* list = activity ? (*activity)["workspaces"] : nullptr;
  if (!list || !list->isArray()) return workspaces;
  for (const JSONValue& entry : list->values()) {
    const JSONValue* root = entry["rootPath"];
    if (!root || !root->isString()) continue;
    const JSONValue* status = entry["status"];
    workspaces.push_back({root->string(), status ? status->string() : nullptr});
  }
  return workspaces;
}

// Whether the workspace root `root` is `path` or a folder above it: "/a/b"
// covers "/a/b" and "/a/b/c", never "/a/bc".
bool covers(std::string_view root, std::string_view path) {
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

// The allowed workspace that most closely covers `path`: the longest root
// (in characters), the earlier entry among equals.
std::optional<std::string> coveringRoot(const std::vector<Workspace>& workspaces, std::string_view path) {
  const std::string* best = nullptr;
  std::size_t bestLength = 0;
  for (const Workspace& workspace : workspaces) {
    if (!workspace.status || *workspace.status != "allowed" || !covers(*workspace.rootPath, path)) continue;
    const std::size_t length = text::characterCount(*workspace.rootPath);
    if (!best || length > bestLength) {
      best = workspace.rootPath;
      bestLength = length;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

// An existing folder at `path`, which holds no symbolic link: one planted at
// its end since it was resolved is not followed.
bool isFolder(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Ends the lease whichever way the check below is left, so the access to
// the folder never outlives the call.
struct LeaseEnd {
  std::shared_ptr<NativeDirectoryLease> lease;
  ~LeaseEnd() {
    try {
      lease->end();
    } catch (...) {
      // Ending access does not fail in practice; the answer stands.
    }
  }
};

}  // namespace

JSONValue canonicalizeWorkspace(std::string_view rootPath, std::string_view intent, const JSONValue& settings,
                                NativeDirectoryAccess& access, const RuntimeLogSink& diagnostics,
                                NativeObservability::State& reporting) {
  const std::string_view trimmed = text::trimWhitespacesAndNewlines(rootPath);
  if (!trimmed.starts_with('/') || trimmed.find('\0') != std::string_view::npos) return answer(std::nullopt);
  if (intent != "event" && intent != "allow" && intent != "deny") return answer(std::nullopt);

  // Normalised as written: the same folder under two spellings compares
  // equal before anything on disk is consulted.
  std::string canonical = lexicalPath(std::filesystem::path(trimmed)).string();
  if (canonical == "/") return answer(std::nullopt);

  const std::vector<Workspace> workspaces = listedWorkspaces(settings);
  if (intent == "deny") {
    // Denying needs no access to the folder: it only has to be listed.
    const bool listed = std::any_of(workspaces.begin(), workspaces.end(),
                                    [&](const Workspace& workspace) { return *workspace.rootPath == canonical; });
    return answer(listed ? std::optional<std::string>(canonical) : std::nullopt);
  }

  std::string folder;
  if (intent == "allow") {
    folder = canonical;
  } else {
    std::optional<std::string> root = coveringRoot(workspaces, canonical);
    // An event outside every allowed workspace grants nothing, so it needs
    // no proof; the hooks decide what to do with it.
    if (!root) return answer(std::move(canonical));
    folder = std::move(*root);
  }

  std::shared_ptr<NativeDirectoryLease> lease;
  try {
    lease = access.acquire(std::string(workspacePrefix) + folder, folder);
  } catch (...) {
    NativeObservability::failure(diagnostics, "warn", "workspace.canonicalize_failed", std::current_exception(), intent,
                                 reporting);
    return answer(std::nullopt);
  }
  const LeaseEnd end{lease};

  // Links resolved on both sides: a link inside the granted folder that
  // leads out of it does not carry the grant with it.
  const std::string granted = canonicalPath(lease->url()).string();
  std::string resolved = canonicalPath(canonical).string();
  if (resolved == "/") return answer(std::nullopt);
  if (resolved != granted && !resolved.starts_with(granted + "/")) return answer(std::nullopt);
  if (!isFolder(resolved)) return answer(std::nullopt);
  return answer(std::move(resolved));
}

std::filesystem::path requireBusinessProfile(bool isConnected,
                                             const std::optional<std::filesystem::path>& activeProfileRoot) {
  if (!isConnected || !activeProfileRoot) throw NativeError("engine-profile-not-ready");
  return *activeProfileRoot;
}

}  // namespace kw
