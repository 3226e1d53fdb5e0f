// The defaults file: what it keeps across a reopen, how it starts from a
// damaged file, and a write that fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "services/NativeUserDefaults.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

TEST(FileUserDefaults, SurvivesAReopenAndStartsEmptyFromDamage) {
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "config" / "kelwick" / "defaults.json";
  {
    FileUserDefaults defaults(file);
    defaults.set("text", std::string("value"));
    defaults.set("count", std::int64_t{9007199254740993});
    defaults.set("flag", true);
    defaults.set("gone", std::string("x"));
    defaults.remove("gone");
    EXPECT_TRUE(defaults.synchronize());
  }
  FileUserDefaults reopened(file);
  EXPECT_EQ(reopened.string("text"), "value");
  EXPECT_EQ(reopened.integer("count"), 9007199254740993);
  EXPECT_EQ(reopened.boolean("flag"), true);
  EXPECT_FALSE(reopened.value("gone"));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  testing::writeFile(file, "{not json");
  EXPECT_FALSE(FileUserDefaults(file).value("text"));
}

TEST(FileUserDefaults, WriteFailureIsReportedBySynchronize) {
  testing::TemporaryFolder folder;
  testing::writeFile(folder.path() / "blocker", "a file where the folder should be");
  FileUserDefaults defaults(folder.path() / "blocker" / "defaults.json");
  defaults.set("key", true);
  EXPECT_EQ(defaults.boolean("key"), true);
  EXPECT_FALSE(defaults.synchronize());
}

}  // namespace
}  // namespace kw
