#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/NativeObservability.h"
#include "services/NativeUserDefaults.h"
#include "services/profile/NativeDirectoryAccess.h"
#include "store/WorkspaceCanonicalization.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;
using kw::JSONValue;
using kw::NativeDirectoryAccess;

namespace {

// A profile with real folders, links and grants:
//   work/a/b/c, work/a/bc, work/a/file.txt, work/new, work/ungranted/x,
//   work/denied, outside/
//   work/a/b/out   -> outside       (leaves the grant of work/a/b)
//   work/a/b/inner -> work/a/b/c    (stays inside it)
//   work/alias     -> work/a        (a workspace the user named through a link)
// Granted: work/a, work/a/b, work/new, and work/a again under "work/alias".
class WorkspaceCanonicalization : public testing::Test {
 protected:
  WorkspaceCanonicalization()
      : access(folder.path() / "profile", false, countingOperations()),
        reporting(
            std::make_shared<kw::MemoryUserDefaults>(),
            [](auto) {
              return kw::NativeDailyReportCap::CivilDay{2024, 1, 1};
            },
            [] { return kw::NativeDailyReportCap::Date(); }) {
    for (const char* path : {"work/a/b/c", "work/a/bc", "work/new", "work/ungranted/x", "work/denied", "outside",
                             "profile/native-client"}) {
      fs::create_directories(folder / path);
    }
    kw::testing::writeFile(folder / "work/a/file.txt", "not a folder");
    fs::create_directory_symlink(folder / "outside", folder / "work/a/b/out");
    fs::create_directory_symlink(folder / "work/a/b/c", folder / "work/a/b/inner");
    fs::create_directory_symlink(folder / "work/a", folder / "work/alias");

    access.activate(folder / "profile/native-client");
    access.rememberWorkspaceSelection(folder / "work/a", std::nullopt);
    access.rememberWorkspaceSelection(folder / "work/a/b", std::nullopt);
    access.rememberWorkspaceSelection(folder / "work/new", std::nullopt);
    access.rememberWorkspaceSelection(folder / "work/a", path("work/alias"));
    starts.clear();
    stops.clear();

    settings = JSONValue::object(
        {{"externalAgentActivity",
          JSONValue::object({{"workspaces", JSONValue::array({
                                                workspace("work/a", "allowed"),
                                                workspace("work/a/b", "allowed"),
                                                workspace("work/alias", "allowed"),
                                                workspace("work/ungranted", "allowed"),
                                                workspace("work/denied", "denied"),
                                                JSONValue::object({{"rootPath", 5}, {"status", "allowed"}}),
                                            })}})}});
  }

  std::string path(const std::string& relative) const { return (folder / relative).string(); }

  JSONValue workspace(const std::string& relative, const char* status) const {
    return JSONValue::object({{"rootPath", path(relative)}, {"status", status}});
  }

  NativeDirectoryAccess::Operations countingOperations() {
    NativeDirectoryAccess::Operations operations = NativeDirectoryAccess::Operations::system();
    operations.start = [this](const fs::path& url) {
      starts.push_back(url.string());
      return true;
    };
    operations.stop = [this](const fs::path& url) { stops.push_back(url.string()); };
    return operations;
  }

  kw::RuntimeLogSink sink() {
    return [this](std::string_view level, std::string_view event, const JSONValue::Object& fields) {
      logLines.push_back(std::string(level) + " " + std::string(event) + " " + kw::writeJSON(JSONValue(fields)));
    };
  }

  std::optional<std::string> canonicalize(const std::string& rootPath, const std::string& intent) {
    const JSONValue result = kw::canonicalizeWorkspace(rootPath, intent, settings, access, sink(), reporting);
    EXPECT_TRUE(result.isObject());
    EXPECT_EQ(result.dictionary().size(), 1u);
    const JSONValue* answer = result["path"];
    if (!answer || answer->isNull()) return std::nullopt;
    return answer->text();
  }

  kw::testing::TemporaryFolder folder;
  std::vector<std::string> starts;
  std::vector<std::string> stops;
  NativeDirectoryAccess access;
  kw::NativeObservability::State reporting;
  JSONValue settings;
  std::vector<std::string> logLines;
};

struct Case {
  const char* name;
  std::string rootPath;  // "@" stands for the test folder
  const char* intent;
  std::optional<std::string> expected;  // "@/..." or none for a refusal
  std::optional<std::string> opened;    // the granted folder acquired, if any
};

TEST_F(WorkspaceCanonicalization, AnswersTheCanonicalPathOrRefuses) {
  const std::vector<Case> cases = {
      // Spelling is normalised before any folder is opened.
      {"spaces, newline, slash and dotdot", "  @/work/a/b/c/../c/\n", "event", "@/work/a/b/c", "@/work/a/b"},
      {"relative", "proj", "event", std::nullopt, std::nullopt},
      {"empty", "", "event", std::nullopt, std::nullopt},
      {"blank", " \n", "allow", std::nullopt, std::nullopt},
      {"NUL", std::string("@/work/a\0/b", 11), "event", std::nullopt, std::nullopt},
      {"unknown intent", "@/work/a/b", "remove", std::nullopt, std::nullopt},
      {"root", "/", "allow", std::nullopt, std::nullopt},
      {"dotdot to root", "/tmp/../", "deny", std::nullopt, std::nullopt},
      // Deny only needs the listing, whatever the status.
      {"deny listed as denied", "@/work/denied/", "deny", "@/work/denied", std::nullopt},
      {"deny listed as allowed", "@/work/a", "deny", "@/work/a", std::nullopt},
      {"deny unlisted", "@/work/new", "deny", std::nullopt, std::nullopt},
      // Events outside the allowed workspaces are answered as written.
      {"event outside, missing", "@/elsewhere/x/./y", "event", "@/elsewhere/x/y", std::nullopt},
      {"event under a denied one", "@/work/denied/x", "event", "@/work/denied/x", std::nullopt},
      // The longest allowed root covering the path is the one opened.
      {"longest covering root", "@/work/a/b/c", "event", "@/work/a/b/c", "@/work/a/b"},
      {"root covers itself", "@/work/a/b", "event", "@/work/a/b", "@/work/a/b"},
      {"a/b does not cover a/bc", "@/work/a/bc", "event", "@/work/a/bc", "@/work/a"},
      {"link inside the grant", "@/work/a/b/inner", "event", "@/work/a/b/c", "@/work/a/b"},
      {"link out of the grant", "@/work/a/b/out", "event", std::nullopt, "@/work/a/b"},
      {"below a link out of the grant", "@/work/a/b/out/x", "event", std::nullopt, "@/work/a/b"},
      {"missing folder", "@/work/a/b/missing", "event", std::nullopt, "@/work/a/b"},
      {"a file, not a folder", "@/work/a/file.txt", "event", std::nullopt, "@/work/a"},
      {"workspace named through a link", "@/work/alias/b/c", "event", "@/work/a/b/c", "@/work/a"},
      // Allowing opens the folder itself, ignoring covering workspaces.
      {"allow a granted folder", "@/work/new", "allow", "@/work/new", "@/work/new"},
      {"allow a folder granted under a link's name", "@/work/alias/", "allow", "@/work/a", "@/work/a"},
  };
  const auto expand = [&](std::string text) {
    if (const std::size_t at = text.find("@/"); at != std::string::npos) {
      text.replace(at, 1, folder.path().string());
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    starts.clear();
    stops.clear();
    const std::optional<std::string> result = canonicalize(expand(c.rootPath), c.intent);
    EXPECT_EQ(result, c.expected ? std::optional(expand(*c.expected)) : std::nullopt);
    EXPECT_EQ(starts, c.opened ? std::vector{expand(*c.opened)} : std::vector<std::string>{});
    // Whatever the answer, the access acquired has ended.
    EXPECT_EQ(stops, starts);
    EXPECT_TRUE(access.pending().empty());
  }
}

TEST_F(WorkspaceCanonicalization, AFolderWithoutAGrantIsRefusedAndLoggedWithItsIntent) {
  // "allow" opens the folder itself, which has no grant of its own although
  // an allowed workspace covers it; "event" opens the covering workspace,
  // which was never granted.
  EXPECT_EQ(canonicalize(path("work/a/b/c"), "allow"), std::nullopt);
  EXPECT_EQ(canonicalize(path("work/ungranted/x"), "event"), std::nullopt);
  EXPECT_TRUE(starts.empty());
  ASSERT_EQ(logLines.size(), 2u);
  EXPECT_TRUE(logLines[0].starts_with("warn workspace.canonicalize_failed {")) << logLines[0];
  EXPECT_NE(logLines[0].find(R"("stage":"allow")"), std::string::npos) << logLines[0];
  EXPECT_NE(logLines[1].find(R"("stage":"event")"), std::string::npos) << logLines[1];
  // The log carries codes and stages only, never the paths.
  EXPECT_EQ(logLines[1].find(folder.path().string()), std::string::npos) << logLines[1];
}

TEST_F(WorkspaceCanonicalization, ReadsTheWorkspaceListLeniently) {
  for (const JSONValue& list : {JSONValue(), JSONValue("work"), JSONValue::object({})}) {
    settings = JSONValue::object({{"externalAgentActivity", JSONValue::object({{"workspaces", list}})}});
    EXPECT_EQ(canonicalize(path("work/a/b/c"), "event"), path("work/a/b/c")) << "no folder opened";
    EXPECT_EQ(canonicalize(path("work/a"), "deny"), std::nullopt);
  }
  EXPECT_TRUE(starts.empty());
  // An entry without a status lists a folder for denying but allows nothing.
  settings = JSONValue::object(
      {{"externalAgentActivity",
        JSONValue::object({{"workspaces", JSONValue::array({JSONValue::object({{"rootPath", path("work/a")}})})}})}});
  EXPECT_EQ(canonicalize(path("work/a"), "deny"), path("work/a"));
  EXPECT_EQ(canonicalize(path("work/a/b/out"), "event"), path("work/a/b/out"));
  EXPECT_TRUE(starts.empty());
}

TEST_F(WorkspaceCanonicalization, RefusesEverythingBeforeTheGrantsAreLoaded) {
  NativeDirectoryAccess fresh(folder.path() / "profile", false, countingOperations());
  const JSONValue result = kw::canonicalizeWorkspace(path("work/a/b"), "event", settings, fresh, sink(), reporting);
  EXPECT_EQ(result, JSONValue::object({{"path", nullptr}}));
  EXPECT_EQ(logLines.size(), 1u);
}

TEST(BusinessProfile, IsTheBoundProfileWhileConnected) {
  const fs::path root = "/profiles/one/native-client";
  EXPECT_EQ(kw::requireBusinessProfile(true, root), root);
  for (const auto& [connected, bound] : std::vector<std::pair<bool, std::optional<fs::path>>>{
           {false, root}, {true, std::nullopt}, {false, std::nullopt}}) {
    try {
      kw::requireBusinessProfile(connected, bound);
      ADD_FAILURE() << "no error";
    } catch (const kw::NativeError& error) {
      EXPECT_EQ(error.message(), "engine-profile-not-ready");
      EXPECT_FALSE(error.code());
    }
  }
}

}  // namespace
