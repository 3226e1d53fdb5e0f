#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "services/profile/NativeDirectoryLease.h"

namespace kw {

// The folders the user granted through a folder chooser, remembered by
// purpose: "import" and "export" for this run only, "workspace:" + a root
// path for good, in "directory-access.json" of the profile's "native-client"
// folder. Operations hand out leases that hold the access open while they
// work in the folder.
//
// Refusals are NativeErrors with a message for the user and no code; errors
// of the file system and of the bookmark calls pass through unchanged. Not
// thread-safe: the store, the host and the command bus use it on the main
// thread.
class NativeDirectoryAccess {
 public:
  // The four calls that keep and open grants. `system()` is the production
  // set: Linux has no scoped access, so a bookmark is our own record of the
  // folder's path, device and inode; it resolves as stale once the path
  // names another folder (or none), and beginning and ending access grant
  // without doing anything.
  struct Operations {
    struct Resolved {
      std::filesystem::path url;
      bool stale = false;
    };
    std::function<std::string(const std::filesystem::path& url)> create;
    std::function<Resolved(const std::string& bookmark)> resolve;
    // Whether access began.
    std::function<bool(const std::filesystem::path& url)> start;
    std::function<void(const std::filesystem::path& url)> stop;

    static Operations system();
  };

  struct Bookmark {
    std::string data;
    // The folder's canonical path when it was granted.
    std::string canonicalPath;
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
  };
  using Records = std::map<std::string, Bookmark>;

  // The messages of the refusals.
  static constexpr const char* notReady = "engine-profile-not-ready";
  static constexpr const char* accessDenied = "系统未授权访问此目录，请重新选择。";
  static constexpr const char* folderMissing = "所选目录不存在或不可访问。";
  static constexpr const char* chooseInPicker = "请通过系统文件选择器授权此目录。";
  static constexpr const char* grantExpired = "目录授权已失效，请重新选择目录。";
  static constexpr const char* folderMismatch = "所选目录与操作目录不一致，请重新选择。";
  static constexpr const char* chooseSpecificWorkspace = "请选择具体的工作区目录。";

  static constexpr const char* fileName = "directory-access.json";
  // The code of a grants file that is there but cannot be used (damaged,
  // too large, of another version, a link, or with a second name).
  static constexpr const char* damagedCode = "invalid_directory_access";
  // Larger grants files are refused rather than read.
  static constexpr std::size_t maxFileBytes = 2 * 1024 * 1024;

  // Not activated and holding nothing until activate(). `profileRoot` only
  // says where the file would be before then. Without deferral, activates
  // at once (and throws as activate() does).
  NativeDirectoryAccess(const std::filesystem::path& profileRoot, bool sandboxed,
                        Operations operations = Operations::system(), bool deferred = true);
  // Ends the pending grants.
  ~NativeDirectoryAccess();
  NativeDirectoryAccess(const NativeDirectoryAccess&) = delete;
  NativeDirectoryAccess& operator=(const NativeDirectoryAccess&) = delete;

  // Loads the grants of the profile whose "native-client" folder is given.
  // The folder's path must hold no symbolic link ("engine-profile-not-ready"
  // otherwise). The file, when there, must be a regular file with one link,
  // at most maxFileBytes, decode, and be of version 1; otherwise throws a
  // LocalFileError `damagedCode` that names the file and what is wrong.
  // Ends the pending grants. May be called again, e.g. on a new connection.
  void activate(const std::filesystem::path& profileRoot);

  // Ends the pending grants, forgets the loaded ones and refuses work until
  // the next activate(). Never throws.
  void deactivate() noexcept;

  // Ends every pending grant. Works at any time.
  void stopPendingAccess() noexcept;

  // Remembers a folder the user picked for `purpose`: for this run (its
  // access stays open in a pending lease) or, when persistent, in the file.
  void rememberSelection(const std::filesystem::path& url, const std::string& purpose, bool persistent);

  // A lease on the folder granted for `purpose`, which must be the folder
  // at `expectedPath`. Hold it while working there, then end it.
  std::shared_ptr<NativeDirectoryLease> acquire(const std::string& purpose, const std::string& expectedPath);

  // Remembers a picked workspace folder under "workspace:" + its canonical
  // path and, when the caller names the root otherwise (through a link),
  // under that name too. Returns the root as named (or the canonical path).
  std::string rememberWorkspaceSelection(const std::filesystem::path& url,
                                         const std::optional<std::string>& requestedRoot);

  // A workspace whose hooks the user set to "ignored" loses its grant.
  void workspaceStatusChanged(const std::string& rootPath, const std::string& status);

  // Forgets a grant; for a workspace, every name of that folder.
  void revoke(const std::string& purpose);

  const std::filesystem::path& storage() const noexcept { return storage_; }
  bool activated() const noexcept { return activated_; }
  bool sandboxed() const noexcept { return sandboxed_; }
  const Records& bookmarks() const noexcept { return bookmarks_; }
  const std::map<std::string, std::shared_ptr<NativeDirectoryLease>>& pending() const noexcept { return pending_; }

 private:
  std::shared_ptr<NativeDirectoryLease> begin(const std::filesystem::path& url);
  void save(const Records& records);
  void requireActivated() const;
  void endPending(const std::string& purpose);

  std::filesystem::path storage_;
  bool activated_ = false;
  bool sandboxed_;
  Operations operations_;
  Records bookmarks_;
  std::map<std::string, std::shared_ptr<NativeDirectoryLease>> pending_;
};

}  // namespace kw
