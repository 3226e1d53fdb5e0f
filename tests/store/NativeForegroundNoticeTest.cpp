#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/NativeForegroundNotice.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;
using kw::NativeForegroundNotice;

namespace {

// `bytes` padded with spaces (still the same JSON) to exactly `size` bytes.
std::string padded(std::string bytes, std::size_t size) {
  bytes.resize(size, ' ');
  return bytes;
}

TEST(ForegroundNotice, AnythingButTheRecordReadsAsNeverShown) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    std::optional<std::int64_t> shownAt;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, std::nullopt},
      {"shown", R"({"shownAt":1700000000123})", 1700000000123},
      {"other keys are ignored", R"({"version":2,"shownAt":5})", 5},
      {"at the size cap", padded(R"({"shownAt":7})", 4096), 7},
      {"over the size cap", padded(R"({"shownAt":7})", 4097), std::nullopt},
      {"empty object", "{}", std::nullopt},
      {"null", R"({"shownAt":null})", std::nullopt},
      {"text", R"({"shownAt":"1700000000123"})", std::nullopt},
      {"fraction", R"({"shownAt":1.5})", std::nullopt},
      {"beyond 64 bits", R"({"shownAt":1e300})", std::nullopt},
      {"not an object", R"([1700000000123])", std::nullopt},
      {"not JSON", "shown", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kw::testing::TemporaryFolder folder;
    const fs::path file = folder / NativeForegroundNotice::fileName;
    if (c.content) kw::testing::writeFile(file, *c.content);
    EXPECT_EQ(NativeForegroundNotice::read(file).shownAt, c.shownAt);
  }
}

TEST(ForegroundNotice, ALinkIsNotFollowed) {
  kw::testing::TemporaryFolder folder;
  kw::testing::writeFile(folder / "elsewhere.json", R"({"shownAt":9})");
  fs::create_symlink(folder / "elsewhere.json", folder / NativeForegroundNotice::fileName);
  EXPECT_EQ(NativeForegroundNotice::read(folder / NativeForegroundNotice::fileName).shownAt, std::nullopt);
}

TEST(ForegroundNotice, SavedPrivatelyAndReadBack) {
  kw::testing::TemporaryFolder folder;
  const fs::path file = folder / "profile/native-client" / NativeForegroundNotice::fileName;
  NativeForegroundNotice{1700000000123}.save(file);
  EXPECT_EQ(kw::parseJSON(kw::testing::readFile(file)), kw::JSONValue::object({{"shownAt", 1700000000123}}));
  EXPECT_EQ(kw::testing::modeOf(file), 0600u);
  EXPECT_EQ(NativeForegroundNotice::read(file).shownAt, 1700000000123);

  // A notice never shown keeps no time at all.
  NativeForegroundNotice{}.save(file);
  EXPECT_EQ(kw::testing::readFile(file), "{}");
}

TEST(ForegroundNotice, AFailedSaveThrows) {
  kw::testing::TemporaryFolder folder;
  kw::testing::writeFile(folder / "native-client", "a file where the folder belongs");
  EXPECT_ANY_THROW(NativeForegroundNotice{1}.save(folder / "native-client" / NativeForegroundNotice::fileName));
}

}  // namespace
