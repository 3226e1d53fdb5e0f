#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "services/profile/NativeDirectoryAccess.h"
#include "support/base/Base64.h"
#include "support/base/NativeError.h"
#include "support/files/CanonicalPath.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;
using kw::NativeDirectoryAccess;
using kw::NativeDirectoryLease;
using kw::testing::modeOf;
using kw::testing::readFile;
using kw::testing::writeFile;
using Access = NativeDirectoryAccess;

namespace {

// The message of the NativeError that `work` throws, or a note of what else
// happened.
std::string refusalOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const kw::NativeError& error) {
    EXPECT_FALSE(error.code()) << error.message();
    return error.message();
  } catch (const std::exception& error) {
    return std::string("other error: ") + error.what();
  }
  return "no error";
}

// The system's calls, counting how often access began and ended per folder
// and able to refuse access.
struct CountingOperations {
  std::map<std::string, int> starts;
  std::map<std::string, int> stops;
  bool grantAccess = true;

  Access::Operations make() {
    Access::Operations operations = Access::Operations::system();
    operations.start = [this](const fs::path& url) {
      if (!grantAccess) return false;
      ++starts[url.string()];
      return true;
    };
    operations.stop = [this](const fs::path& url) { ++stops[url.string()]; };
    return operations;
  }
  int open(const fs::path& url) { return starts[url.string()] - stops[url.string()]; }
};

class DirectoryAccess : public ::testing::Test {
 protected:
  DirectoryAccess()
      : root(kw::canonicalPath(dir.path())), profile(root / "profile"), nativeClient(profile / "native-client") {
    fs::create_directories(nativeClient);
    fs::create_directories(root / "work/app");
    fs::create_directories(root / "exports");
    fs::create_directories(root / "other");
  }

  std::unique_ptr<Access> make(bool sandboxed = false) {
    return std::make_unique<Access>(profile, sandboxed, calls.make());
  }
  std::unique_ptr<Access> activated() {
    auto access = make();
    access->activate(nativeClient);
    return access;
  }
  kw::JSONValue file() const { return kw::parseJSON(readFile(nativeClient / "directory-access.json")); }

  kw::testing::TemporaryFolder dir;
  fs::path root, profile, nativeClient;
  CountingOperations calls;
};

}  // namespace

TEST_F(DirectoryAccess, EveryOperationThatNeedsTheGrantsRefusesBeforeActivation) {
  auto access = make();
  const fs::path app = root / "work/app";
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"rememberSelection", [&] { access->rememberSelection(app, "export", false); }},
      {"rememberSelection persistent", [&] { access->rememberSelection(app, "workspace:" + app.string(), true); }},
      {"acquire", [&] { access->acquire("export", app.string()); }},
      {"rememberWorkspaceSelection", [&] { access->rememberWorkspaceSelection(app, std::nullopt); }},
      {"revoke", [&] { access->revoke("export"); }},
      {"workspaceStatusChanged ignored", [&] { access->workspaceStatusChanged(app.string(), "ignored"); }},
  };
  for (const auto& [name, work] : operations) EXPECT_EQ(refusalOf(work), Access::notReady) << name;

  EXPECT_EQ(refusalOf([&] { access->workspaceStatusChanged(app.string(), "active"); }), "no error");
  access->stopPendingAccess();
  EXPECT_EQ(calls.open(app), 0);
  EXPECT_FALSE(fs::exists(nativeClient / "directory-access.json"));
  EXPECT_EQ(access->storage(), profile / "directory-access.json");
}

TEST_F(DirectoryAccess, ActivationChecksTheGrantsFile) {
  const fs::path file = nativeClient / "directory-access.json";
  // A valid file padded with spaces to exactly `size` bytes.
  const auto validFile = [](std::size_t size) {
    std::string bytes =
        R"({"version":1,"records":{"export":{"data":")" + kw::encodeBase64("x") + R"(","canonicalPath":"/x"}}})";
    bytes.append(size - bytes.size(), ' ');
    return bytes;
  };
  // A file that is there but cannot be used stops every connection until
  // the user acts, so what is shown names it, says what is wrong and what
  // to do, and the code names it too.
  const std::string named = "native-client/directory-access.json ";
  const auto damaged = [&](const std::string& where) { return named + "is damaged (" + where + "): fix or remove it"; };
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string shown;  // "ok", or the message of the refusal
    std::size_t records = 0;
  };
  const Case cases[] = {
      {"no file", [] {}, "ok", 0},
      {"largest file", [&] { writeFile(file, validFile(Access::maxFileBytes)); }, "ok", 1},
      {"one byte more", [&] { writeFile(file, validFile(Access::maxFileBytes + 1)); },
       damaged("larger than 2097152 bytes")},
      {"version 2", [&] { writeFile(file, R"({"version":2,"records":{}})"); },
       named + "is of version 2, which this program does not read: remove it"},
      {"second hard link",
       [&] {
         writeFile(file, validFile(100));
         fs::create_hard_link(file, root / "copy.json");
       },
       named + "has a second name (a hard link): remove the other name or this file"},
      {"symbolic link",
       [&] {
         writeFile(root / "elsewhere.json", validFile(100));
         fs::create_symlink(root / "elsewhere.json", file);
       },
       named + "is a link or not a regular file: remove it"},
      {"dangling link", [&] { fs::create_symlink(root / "missing.json", file); },
       named + "is a link or not a regular file: remove it"},
      {"folder in its place", [&] { fs::create_directory(file); },
       named + "is a link or not a regular file: remove it"},
      {"cut short", [&] { writeFile(file, "{\"version\":1,"); }, damaged("line 1, column 14")},
      {"cut short on its third line", [&] { writeFile(file, "{\n  \"version\": 1,\n  \"records\": {\"a"); },
       damaged("line 3, column 17")},
      {"empty", [&] { writeFile(file, ""); }, damaged("empty")},
      {"bookmark not base64",
       [&] { writeFile(file, R"({"version":1,"records":{"export":{"data":"%%","canonicalPath":"/x"}}})"); },
       damaged(R"("records.export.data" is not valid)")},
      {"version a text", [&] { writeFile(file, R"({"version":"1","records":{}})"); },
       damaged(R"("version" has the wrong type)")},
      {"records missing", [&] { writeFile(file, R"({"version":1})"); }, damaged(R"("records" is missing)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(file, ignored);
    fs::remove(root / "copy.json", ignored);
    c.setUp();
    auto access = make();
    try {
      access->activate(nativeClient);
      EXPECT_EQ(c.shown, "ok");
    } catch (const kw::NativeError& error) {
      EXPECT_EQ(error.message(), c.shown);
      EXPECT_EQ(error.code(), "invalid_directory_access");
    }
    EXPECT_EQ(access->activated(), c.shown == "ok");
    EXPECT_EQ(access->bookmarks().size(), c.records);
  }
}

TEST_F(DirectoryAccess, ActivationRefusesAProfilePathThroughALink) {
  fs::create_directory_symlink(profile, root / "linked-profile");
  auto access = make();
  EXPECT_EQ(refusalOf([&] { access->activate(root / "linked-profile/native-client"); }), Access::notReady);
  EXPECT_EQ(refusalOf([&] { access->activate(nativeClient / "../native-client"); }), "no error");
  EXPECT_TRUE(access->activated());
  // A profile that has no folder yet has no grants; saving creates it.
  auto fresh = make();
  fresh->activate(root / "new-profile/native-client");
  fresh->rememberWorkspaceSelection(root / "work/app", std::nullopt);
  EXPECT_EQ(modeOf(root / "new-profile/native-client"), 0700u);
  EXPECT_EQ(modeOf(root / "new-profile/native-client/directory-access.json"), 0600u);
}

TEST_F(DirectoryAccess, WorkspaceChosenThroughALinkIsKeptUnderBothNames) {
  const fs::path app = root / "work/app";
  const std::string link = (root / "app-link").string();
  fs::create_directory_symlink(app, link);
  auto access = activated();

  EXPECT_EQ(access->rememberWorkspaceSelection(link, link), link);

  const std::string data = access->bookmarks().at("workspace:" + app.string()).data;
  const kw::JSONValue record =
      kw::JSONValue::object({{"data", kw::encodeBase64(data)}, {"canonicalPath", app.string()}});
  EXPECT_EQ(file(), kw::JSONValue::object({{"version", 1},
                                           {"records", kw::JSONValue::object({{"workspace:" + app.string(), record},
                                                                              {"workspace:" + link, record}})}}));
  EXPECT_EQ(modeOf(nativeClient / "directory-access.json"), 0600u);
  EXPECT_EQ(calls.open(app), 0);
  EXPECT_EQ(calls.open(link), 0);

  // Either name opens the folder, also in a later run.
  auto later = activated();
  for (const std::string& name : {app.string(), link}) {
    auto lease = later->acquire("workspace:" + name, name);
    EXPECT_EQ(kw::canonicalPath(lease->url()), app);
  }

  // Revoking one name forgets the folder under every name.
  later->revoke("workspace:" + link);
  EXPECT_TRUE(later->bookmarks().empty());
  EXPECT_EQ(file(), kw::JSONValue::object({{"version", 1}, {"records", kw::JSONValue::Object{}}}));
}

TEST_F(DirectoryAccess, WorkspaceChoices) {
  const fs::path app = root / "work/app";
  const fs::path other = root / "other";
  fs::create_directory_symlink(app, root / "alias-1");
  fs::create_directory_symlink(app, root / "alias-2");
  auto access = activated();

  // Without a named root only the canonical name is kept and returned.
  EXPECT_EQ(access->rememberWorkspaceSelection(root / "alias-1", std::nullopt), app.string());
  EXPECT_EQ(access->bookmarks().size(), 1u);

  access->rememberWorkspaceSelection(root / "alias-1", (root / "alias-1").string());
  access->rememberWorkspaceSelection(other, std::nullopt);
  // The same folder under another name replaces its older names only.
  access->rememberWorkspaceSelection(app, (root / "alias-2").string());
  std::vector<std::string> names;
  for (const auto& [purpose, bookmark] : access->bookmarks()) names.push_back(purpose);
  EXPECT_EQ(names, (std::vector<std::string>{"workspace:" + (root / "alias-2").string(), "workspace:" + other.string(),
                                             "workspace:" + app.string()}));

  // A hook status other than "ignored" keeps the grant; "ignored" drops it.
  access->workspaceStatusChanged(other.string(), "active");
  EXPECT_EQ(access->bookmarks().count("workspace:" + other.string()), 1u);
  access->workspaceStatusChanged(other.string(), "ignored");
  EXPECT_EQ(access->bookmarks().count("workspace:" + other.string()), 0u);
  EXPECT_EQ(access->bookmarks().size(), 2u);

  const auto names_before = access->bookmarks();
  EXPECT_EQ(refusalOf([&] { access->rememberWorkspaceSelection("/", std::nullopt); }), Access::chooseSpecificWorkspace);
  EXPECT_EQ(refusalOf([&] { access->rememberWorkspaceSelection(app, other.string()); }), Access::folderMismatch);
  EXPECT_EQ(refusalOf([&] { access->rememberWorkspaceSelection(root / "missing", std::nullopt); }),
            Access::folderMissing);
  EXPECT_EQ(access->bookmarks(), names_before);
  for (const auto& [url, count] : calls.starts) EXPECT_EQ(calls.open(url), 0) << url;
}

TEST_F(DirectoryAccess, PendingExportGrant) {
  const fs::path exports = root / "exports";
  auto access = activated();
  EXPECT_EQ(refusalOf([&] { access->acquire("export", exports.string()); }), Access::chooseInPicker);

  access->rememberSelection(exports, "export", false);
  EXPECT_EQ(calls.open(exports), 1);
  EXPECT_FALSE(fs::exists(nativeClient / "directory-access.json"));

  // Another folder than the operation's keeps the pending grant.
  EXPECT_EQ(refusalOf([&] { access->acquire("export", (root / "other").string()); }), Access::folderMismatch);
  ASSERT_EQ(access->pending().count("export"), 1u);
  EXPECT_EQ(calls.open(exports), 1);

  // The operation's folder takes the grant over from the pending one.
  auto lease = access->acquire("export", (exports / "." / "").string());
  EXPECT_TRUE(access->pending().empty());
  EXPECT_EQ(calls.open(exports), 1);
  lease->end();
  EXPECT_EQ(calls.open(exports), 0);
  EXPECT_EQ(refusalOf([&] { access->acquire("export", exports.string()); }), Access::chooseInPicker);

  // Revoking a purpose without a record rewrites the same records and ends
  // the pending grant.
  access->rememberWorkspaceSelection(root / "work/app", std::nullopt);
  const kw::JSONValue before = file();
  access->rememberSelection(exports, "export", false);
  access->revoke("export");
  EXPECT_EQ(file(), before);
  EXPECT_TRUE(access->pending().empty());
  EXPECT_EQ(calls.open(exports), 0);
}

TEST_F(DirectoryAccess, AFolderReplacedAtTheSamePathIsStale) {
  const fs::path app = root / "work/app";
  activated()->rememberWorkspaceSelection(app, std::nullopt);
  fs::rename(app, root / "work/app-old");
  fs::create_directory(app);

  auto access = activated();
  EXPECT_EQ(refusalOf([&] { access->acquire("workspace:" + app.string(), app.string()); }), Access::grantExpired);
  fs::remove(app);
  EXPECT_EQ(refusalOf([&] { access->acquire("workspace:" + app.string(), app.string()); }), Access::grantExpired);

  // Choosing the folder again renews the grant.
  fs::create_directory(app);
  access->rememberWorkspaceSelection(app, std::nullopt);
  EXPECT_NE(access->acquire("workspace:" + app.string(), app.string()), nullptr);

  // A bookmark that is no record of ours fails as a system error.
  writeFile(nativeClient / "directory-access.json", R"({"version":1,"records":{"export":{"data":")" +
                                                        kw::encodeBase64("{\"path\":3}") +
                                                        R"(","canonicalPath":"/x"}}})");
  access->activate(nativeClient);
  EXPECT_THROW(access->acquire("export", "/x"), std::system_error);
}

TEST_F(DirectoryAccess, FoldersThatCannotBeGranted) {
  writeFile(root / "a-file", "");
  auto open = activated();
  for (const fs::path& url : {root / "missing", root / "a-file"}) {
    EXPECT_EQ(refusalOf([&] { open->rememberSelection(url, "import", false); }), Access::folderMissing) << url;
    EXPECT_EQ(calls.starts[url.string()], 1) << url;
    EXPECT_EQ(calls.open(url), 0) << url;
  }
  EXPECT_TRUE(open->pending().empty());

  // Access that cannot begin: refused in the sandboxed edition, granted
  // without anything to end elsewhere.
  calls.grantAccess = false;
  auto sandboxed = make(true);
  sandboxed->activate(nativeClient);
  EXPECT_EQ(refusalOf([&] { sandboxed->rememberSelection(root / "exports", "export", false); }), Access::accessDenied);
  auto desktop = make(false);
  desktop->activate(nativeClient);
  desktop->rememberSelection(root / "exports", "export", false);
  auto lease = desktop->acquire("export", (root / "exports").string());
  EXPECT_FALSE(lease->holdsAccess());
}

TEST_F(DirectoryAccess, ALeaseEndsItsAccessExactlyOnce) {
  const fs::path exports = root / "exports";
  using Lease = std::shared_ptr<NativeDirectoryLease>;
  struct Ending {
    const char* name;
    bool handedOut;  // acquired by the caller, else kept pending by the access object
    std::function<void(Access&, Lease&)> end;
    int stillOpen;
  };
  const Ending endings[] = {
      {"end twice", true,
       [](Access&, Lease& lease) {
         lease->end();
         lease->end();
       },
       0},
      {"last reference", true, [](Access&, Lease& lease) { lease.reset(); }, 0},
      {"end, then release", true,
       [](Access&, Lease& lease) {
         lease->end();
         lease.reset();
       },
       0},
      {"access object gone first", true, [](Access&, Lease&) {}, 1},
      {"replaced pending", false, [&](Access& a, Lease&) { a.rememberSelection(exports, "export", false); }, 1},
      {"stopPendingAccess", false,
       [](Access& a, Lease&) {
         a.stopPendingAccess();
         a.stopPendingAccess();
       },
       0},
      {"deactivate", false, [](Access& a, Lease&) { a.deactivate(); }, 0},
      {"reactivated", false, [&](Access& a, Lease&) { a.activate(nativeClient); }, 0},
      {"revoked", false, [](Access& a, Lease&) { a.revoke("export"); }, 0},
      {"remembered for good", false, [&](Access& a, Lease&) { a.rememberSelection(exports, "export", true); }, 0},
  };
  for (const Ending& ending : endings) {
    calls.starts.clear();
    calls.stops.clear();
    Lease lease;
    {
      auto access = activated();
      access->rememberSelection(exports, "export", false);
      if (ending.handedOut) lease = access->acquire("export", exports.string());
      ending.end(*access, lease);
      EXPECT_EQ(calls.open(exports), ending.stillOpen) << ending.name;
    }
    // A lease handed out keeps its access past the access object's end.
    EXPECT_EQ(calls.open(exports), lease && lease->holdsAccess() ? 1 : 0) << ending.name;
    lease.reset();
    EXPECT_EQ(calls.stops[exports.string()], calls.starts[exports.string()]) << ending.name;
  }
}

TEST_F(DirectoryAccess, AFailedSaveChangesNothing) {
  auto access = activated();
  access->rememberWorkspaceSelection(root / "work/app", std::nullopt);
  access->rememberSelection(root / "exports", "export", false);
  const auto bookmarks = access->bookmarks();
  // A folder where the file goes: the final rename of the write fails.
  fs::remove(nativeClient / "directory-access.json");
  fs::create_directory(nativeClient / "directory-access.json");
  writeFile(nativeClient / "directory-access.json" / "keep", "");

  EXPECT_TRUE(refusalOf([&] { access->revoke("export"); }).starts_with("other error"));
  EXPECT_TRUE(
      refusalOf([&] { access->rememberWorkspaceSelection(root / "other", std::nullopt); }).starts_with("other error"));
  EXPECT_EQ(access->bookmarks(), bookmarks);
  EXPECT_EQ(access->pending().count("export"), 1u);
  EXPECT_EQ(calls.open(root / "other"), 0);
}

TEST_F(DirectoryAccess, DeactivationForgetsTheGrantsUntilTheNextActivation) {
  auto access = activated();
  access->rememberWorkspaceSelection(root / "work/app", std::nullopt);
  access->deactivate();
  EXPECT_FALSE(access->activated());
  EXPECT_TRUE(access->bookmarks().empty());
  EXPECT_EQ(refusalOf([&] { access->acquire("workspace:" + (root / "work/app").string(), "x"); }), Access::notReady);
  access->activate(nativeClient);
  EXPECT_EQ(access->bookmarks().size(), 1u);
}
