#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/NativeCalendarImportPreferences.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;
using kw::NativeCalendarImportPreferences;
using Ids = std::set<std::string>;

namespace {

NativeCalendarImportPreferences saved(bool enabled, Ids included, std::optional<Ids> legacyExcluded,
                                      bool clearPending = false) {
  return {enabled, std::move(included), std::move(legacyExcluded), clearPending};
}

TEST(CalendarImportPreferences, DecodedOrNothingSaved) {
  const NativeCalendarImportPreferences nothing;
  std::string atCap = R"({"enabled":true,"included":["a"]})";
  atCap.resize(65536, ' ');
  std::string overCap = atCap + " ";
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    NativeCalendarImportPreferences expected;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, nothing},
      {"included", R"({"enabled":true,"included":["a","b"]})", saved(true, {"a", "b"}, std::nullopt)},
      {"included wins over excluded", R"({"enabled":true,"included":["a"],"excluded":["b"]})",
       saved(true, {"a"}, std::nullopt)},
      {"earlier form: excluded only", R"({"enabled":false,"excluded":["b"]})", saved(false, {}, Ids{"b"})},
      {"earlier form: neither list", R"({"enabled":true})", saved(true, {}, Ids{})},
      {"null lists count as absent", R"({"enabled":true,"included":null,"excluded":null})", saved(true, {}, Ids{})},
      {"clear pending", R"({"enabled":false,"included":[],"clearPending":true})", saved(false, {}, std::nullopt, true)},
      {"unknown keys are ignored", R"({"enabled":true,"included":[],"version":3})", saved(true, {}, std::nullopt)},
      {"at the size cap", atCap, saved(true, {"a"}, std::nullopt)},
      {"over the size cap", overCap, nothing},
      {"without enabled", R"({"included":["a"]})", nothing},
      {"enabled not a bool", R"({"enabled":1,"included":["a"]})", nothing},
      {"an id not a string", R"({"enabled":true,"included":["a",2]})", nothing},
      {"excluded not a list", R"({"enabled":true,"excluded":"b"})", nothing},
      {"clear pending not a bool", R"({"enabled":true,"clearPending":"yes"})", nothing},
      {"not an object", R"([true])", nothing},
      {"not JSON", "enabled", nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kw::testing::TemporaryFolder folder;
    const fs::path file = folder / "calendar-import.json";
    if (c.content) kw::testing::writeFile(file, *c.content);
    EXPECT_EQ(NativeCalendarImportPreferences::read(file), c.expected);
  }
}

TEST(CalendarImportPreferences, ALinkIsNotFollowed) {
  kw::testing::TemporaryFolder folder;
  kw::testing::writeFile(folder / "elsewhere.json", R"({"enabled":true,"included":["a"]})");
  fs::create_symlink(folder / "elsewhere.json", folder / "calendar-import.json");
  EXPECT_EQ(NativeCalendarImportPreferences::read(folder / "calendar-import.json"), NativeCalendarImportPreferences{});
}

}  // namespace
