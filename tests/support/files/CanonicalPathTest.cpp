#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/files/CanonicalPath.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;

TEST(CanonicalPath, ResolvesTheLinksOfWhatExistsAndNormalisesTheRest) {
  kw::testing::TemporaryFolder dir;
  const fs::path root = fs::canonical(dir.path());
  fs::create_directories(root / "real/inner");
  fs::create_directory_symlink(root / "real", root / "link");
  fs::create_directory_symlink(root / "real/inner", root / "deep");

  struct Case {
    fs::path path;
    fs::path canonical;
    fs::path lexical;
  };
  const Case cases[] = {
      {root / "real", root / "real", root / "real"},
      {root / "link", root / "real", root / "link"},
      {root / "link/", root / "real", root / "link"},
      {root / "link//inner/.", root / "real/inner", root / "link/inner"},
      // Links before "..": the folder above the target, not above the link.
      {root / "deep/..", root / "real", root},
      {root / "link/not-yet/../later/", root / "real/later", root / "link/later"},
      {root / "missing/a/b", root / "missing/a/b", root / "missing/a/b"},
      {"/", "/", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kw::canonicalPath(c.path), c.canonical) << c.path;
    EXPECT_EQ(kw::lexicalPath(c.path), c.lexical) << c.path;
  }

  // A relative path is taken from the working folder.
  const fs::path working = fs::current_path();
  fs::current_path(root / "link");
  EXPECT_EQ(kw::canonicalPath("inner"), root / "real/inner");
  EXPECT_EQ(kw::lexicalPath("inner"), root / "real/inner");
  fs::current_path(working);
}
