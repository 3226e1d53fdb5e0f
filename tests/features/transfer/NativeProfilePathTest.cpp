#include "features/transfer/NativeProfilePath.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/features/transfer/TransferFixtures.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

// Each row lays out links in a fresh folder (whose own path is resolved
// first, since the system's temporary folder may itself be a link) and asks
// for one location; "none" stands for no result.
TEST(NativeProfilePath, CanonicalLocations) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& root)> scene;
    std::string asked;     // below the root
    std::string expected;  // below the root, "/" for the root itself, or "none"
  };
  const Case cases[] = {
      {"an existing folder reached through a link",
       [](const fs::path& r) {
         fs::create_directories(r / "real/inner");
         fs::create_directory_symlink(r / "real", r / "via");
       },
       "via/inner", "real/inner"},
      {"a relative link to a missing entry of its own folder",
       [](const fs::path& r) {
         fs::create_directories(r / "dir");
         fs::create_symlink("missing", r / "dir/link");
       },
       "dir/link", "dir/missing"},
      {"a link to itself", [](const fs::path& r) { fs::create_symlink("self", r / "self"); }, "self", "none"},
      {"two links that point to each other",
       [](const fs::path& r) {
         fs::create_symlink("b", r / "a");
         fs::create_symlink("a", r / "b");
       },
       "a", "none"},
      {"a loop below a missing tail",
       [](const fs::path& r) { fs::create_symlink("self", r / "self"); }, "self/x/y", "none"},
      {"a relative destination starting with ..",
       [](const fs::path& r) {
         fs::create_directories(r / "a/b");
         fs::create_symlink("../gone", r / "a/b/link");
       },
       "a/b/link", "a/gone"},
      {"two missing components below a folder reached through a link",
       [](const fs::path& r) {
         fs::create_directories(r / "real");
         fs::create_directory_symlink(r / "real", r / "via");
       },
       "via/one/two", "real/one/two"},
      {"a parent that is a dangling link to a missing folder",
       [](const fs::path& r) { fs::create_symlink(r / "later", r / "dangling"); }, "dangling/one/two",
       "later/one/two"},
      {". and .. folded before anything is asked",
       [](const fs::path& r) { fs::create_directories(r / "x"); }, "x/./../x/new", "x/new"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const fs::path root = fs::canonical(folder.path());
    c.scene(root);
    const std::optional<fs::path> found = NativeProfilePath::canonical(root / c.asked);
    if (std::string(c.expected) == "none") {
      EXPECT_FALSE(found) << c.what << ": " << found.value_or("").string();
      continue;
    }
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->string(), (root / c.expected).string()) << c.what;
    EXPECT_EQ(found->string().find(".."), std::string::npos) << c.what;
  }
  EXPECT_EQ(NativeProfilePath::canonical("/"), fs::path("/"));
}

TEST(NativeProfilePath, ContainmentComparesWholeComponents) {
  TempFolder folder;
  const fs::path root = fs::canonical(folder.path());
  fs::create_directories(root / "profile");
  fs::create_directories(root / "profile-other");
  fs::create_directory_symlink(root / "profile", root / "alias");
  fs::create_symlink("loop", root / "loop");
  EXPECT_TRUE(NativeProfilePath::contains(root / "profile", root / "alias/native-client/new"));
  EXPECT_TRUE(NativeProfilePath::contains(root / "profile", root / "alias"));
  EXPECT_FALSE(NativeProfilePath::contains(root / "profile", root / "profile-other"));
  EXPECT_FALSE(NativeProfilePath::contains(root / "loop", root / "loop/inside"));
}

TEST(NativeProfileSourceProgress, ReadsOnlyWellFormedEvents) {
  struct Case {
    const char* event;
    std::optional<std::string> phase;  // none: refused
    std::optional<std::int64_t> completed;
    std::optional<std::int64_t> total;
  };
  const Case cases[] = {
      {R"({"type":"progress","phase":"convert"})", "convert", std::nullopt, std::nullopt},
      {R"({"type":"progress","phase":"ready","completedFiles":3,"totalFiles":10})", "ready", 3, 10},
      {R"({"type":"progress","phase":"inspect","completedFiles":0,"totalFiles":0})", "inspect", 0, 0},
      {R"({"type":"progress","phase":"recover","completedFiles":9007199254740991,"totalFiles":9007199254740991})",
       "recover", 9007199254740991, 9007199254740991},
      {R"({"type":"progress","phase":"convert","completedFiles":11,"totalFiles":10})", {}, {}, {}},
      {R"({"type":"progress","phase":"convert","totalFiles":10})", {}, {}, {}},
      {R"({"type":"progress","phase":"convert","completedFiles":1})", {}, {}, {}},
      {R"({"type":"progress","phase":"convert","extra":null})", {}, {}, {}},
      {R"({"type":"progress","phase":"convert","completedFiles":1,"totalFiles":2,"x":1})", {}, {}, {}},
      {R"({"type":"progress","phase":"convert","completedFiles":1.5,"totalFiles":10})", {}, {}, {}},
      {R"({"type":"progress","phase":"convert","completedFiles":-1,"totalFiles":10})", {}, {}, {}},
      {R"({"type":"progress","phase":"convert","completedFiles":1,"totalFiles":9007199254740992})", {}, {}, {}},
      {R"({"type":"progress","phase":"convert","completedFiles":"1","totalFiles":"2"})", {}, {}, {}},
      {R"({"type":"progress","phase":"upload"})", {}, {}, {}},
      {R"({"type":"progress","phase":"Convert"})", {}, {}, {}},
      {R"({"type":"status","phase":"convert"})", {}, {}, {}},
      {R"({"phase":"convert"})", {}, {}, {}},
      {R"([{"type":"progress","phase":"convert"}])", {}, {}, {}},
      {R"("progress")", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const JSONValue event = parseJSON(c.event);
    if (!c.phase) {
      try {
        profileSourceProgress(event);
        ADD_FAILURE() << c.event << " was accepted";
      } catch (const NativeError& error) {
        EXPECT_EQ(error.message(), "profile_source_invalid_progress") << c.event;
        EXPECT_FALSE(error.code()) << c.event;
      }
      continue;
    }
    const NativeProfileSourceProgress progress = profileSourceProgress(event);
    EXPECT_EQ(progress.phase, *c.phase) << c.event;
    EXPECT_EQ(progress.completedFiles, c.completed) << c.event;
    EXPECT_EQ(progress.totalFiles, c.total) << c.event;
  }
}

}  // namespace
}  // namespace kw::testing
