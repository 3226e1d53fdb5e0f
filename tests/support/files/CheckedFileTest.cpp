#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;
using kw::testing::modeOf;
using kw::testing::readFile;
using kw::testing::TemporaryFolder;
using kw::testing::writeFile;

namespace {

std::size_t entriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicWrite, ReplacesWholeFileAsPrivateAndLeavesNoTemporary) {
  TemporaryFolder dir;
  const fs::path target = dir / "state.json";
  writeFile(target, "old content that is longer");
  ::chmod(target.c_str(), 0644);

  kw::atomicWrite(target, "{\"a\":1}");

  EXPECT_EQ(readFile(target), "{\"a\":1}");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicWrite, ReplacesALinkInsteadOfWritingThroughIt) {
  TemporaryFolder dir;
  const fs::path victim = dir / "victim";
  writeFile(victim, "keep");
  fs::create_symlink(victim, dir / "state.json");

  kw::atomicWrite(dir / "state.json", "new");

  EXPECT_EQ(readFile(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "state.json"));
  EXPECT_EQ(readFile(dir / "state.json"), "new");
}

TEST(AtomicWrite, FailureLeavesOldFileAndNoTemporary) {
  TemporaryFolder dir;
  // A folder in the destination's place: the final rename fails.
  fs::create_directory(dir / "state.json");
  writeFile(dir / "state.json" / "inside", "x");

  EXPECT_THROW(kw::atomicWrite(dir / "state.json", "new"), std::system_error);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
  EXPECT_THROW(kw::atomicWrite(dir / "missing" / "state.json", "new"), std::system_error);
}

TEST(CheckedFile, RefusesWhatIsNotAPlainSingleLinkFile) {
  TemporaryFolder dir;
  writeFile(dir / "plain", "data");
  writeFile(dir / "linked", "data");
  fs::create_hard_link(dir / "linked", dir / "second-name");
  fs::create_symlink(dir / "plain", dir / "symlink");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::errc error;
  } cases[] = {
      {"symlink", std::errc::too_many_symbolic_link_levels},
      {"linked", std::errc::too_many_links},
      {"second-name", std::errc::too_many_links},
      {"folder", std::errc::invalid_argument},
      {"fifo", std::errc::invalid_argument},  // non-blocking: no writer, no hang
      {"missing", std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    std::error_code error;
    kw::UniqueFd fd = kw::openCheckedFile(AT_FDCWD, (dir / c.name).c_str(), O_RDONLY, 0, error);
    EXPECT_FALSE(fd.valid()) << c.name;
    EXPECT_EQ(error, std::make_error_code(c.error)) << c.name;
  }
  std::error_code error;
  EXPECT_TRUE(kw::openCheckedFile(AT_FDCWD, (dir / "plain").c_str(), O_RDONLY, 0, error).valid());
}

TEST(CheckedFile, ReadHonoursTheSizeCapExactly) {
  TemporaryFolder dir;
  writeFile(dir / "at-cap", std::string(100, 'x'));
  writeFile(dir / "over-cap", std::string(101, 'x'));
  std::error_code error;
  std::optional<std::string> atCap = kw::readCheckedFile(dir / "at-cap", 100, error);
  ASSERT_TRUE(atCap.has_value());
  EXPECT_EQ(atCap->size(), 100u);
  EXPECT_FALSE(kw::readCheckedFile(dir / "over-cap", 100, error).has_value());
  EXPECT_EQ(error, std::errc::file_too_large);
}

TEST(PrivateDirectories, CreatesMissingFoldersPrivateAndKeepsExistingModes) {
  TemporaryFolder dir;
  fs::create_directory(dir / "shared");
  ::chmod((dir / "shared").c_str(), 0755);

  kw::createPrivateDirectories(dir / "shared" / "a" / "b");

  EXPECT_EQ(modeOf(dir / "shared"), 0755u);
  EXPECT_EQ(modeOf(dir / "shared" / "a"), 0700u);
  EXPECT_EQ(modeOf(dir / "shared" / "a" / "b"), 0700u);
  kw::createPrivateDirectories(dir / "shared" / "a" / "b");  // existing: fine

  writeFile(dir / "file", "");
  std::error_code error;
  kw::createPrivateDirectories(dir / "file" / "sub", error);
  EXPECT_TRUE(error);
}
