#include <stdio.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "features/transfer/NativeLegacyProfilePackage.h"
#include "tests/features/transfer/LegacyProfileFixture.h"
#include "tests/features/transfer/LegacyProfileGenerator.h"

namespace kw {
namespace {

std::string run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (pipe && ::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) {
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  return out;
}

// A whole profile of every kind of source, built as the importer builds it,
// checked against what the generator says it holds and by other readers.
TEST(LegacyGeneratedProfile, PackageMatchesTheGeneratorsExpectation) {
  testing::TempFolder folder;
  const SecureBytes key = testing::testKey('g');
  const auto expected = testing::generateLegacyProfile(folder / "profile", {}, key);
  EXPECT_TRUE(std::filesystem::exists(folder / "profile/pet-brannock.sqlite3-wal"));

  std::vector<SecureBytes> keys;
  keys.push_back(testing::testKey('x'));  // a key of something else comes first
  keys.push_back(key);
  const auto package = NativeLegacyProfilePackage::build(folder / "profile", folder / "one.zip", keys);
  const auto read = testing::readPackage(folder / "one.zip");

  EXPECT_EQ(package.counts, expected.counts);
  for (const auto& [kind, count] : expected.counts) EXPECT_EQ(read.count(kind), count) << kind;
  EXPECT_EQ(static_cast<std::int64_t>(read.records.size()), expected.records);
  EXPECT_EQ(read.manifest.number("recordCount", -1), static_cast<double>(expected.records));
  EXPECT_EQ(read.recordsText.find("sk-generated"), std::string::npos);
  EXPECT_EQ(read.record("business-settings", "settings").find("value")->find("settings")->text("uiLanguage", ""),
            "en-US");

  const std::string zip = (folder / "one.zip").string();
  EXPECT_NE(run("unzip -t " + zip).find("No errors detected"), std::string::npos);
  EXPECT_EQ(run("unzip -p " + zip + " records.jsonl | sha256sum").substr(0, 64),
            read.manifest.text("checksum", ""));
  EXPECT_EQ(run("sha256sum " + zip).substr(0, 64), package.importId);

  // The same source gives the same bytes again.
  NativeLegacyProfilePackage::build(folder / "profile", folder / "two.zip", keys);
  EXPECT_EQ(testing::readFile(folder / "two.zip"), testing::readFile(folder / "one.zip"));
}

}  // namespace
}  // namespace kw
