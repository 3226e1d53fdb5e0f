#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tests/features/transfer/TransferFixtures.h"
#include "features/transfer/NativeLegacyFailure.h"
#include "features/transfer/NativeLegacyZIP.h"
#include "support/async/CancellationError.h"

namespace kw {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint32_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// Entries read back through libzip: name and contents, in archive order.
std::vector<std::pair<std::string, std::string>> readBack(const std::filesystem::path& archive) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(zip, nullptr) << "libzip error " << error;
  std::vector<std::pair<std::string, std::string>> entries;
  if (!zip) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    std::string data(st.size, '\0');
    if (st.size) {
      EXPECT_EQ(zip_fread(file, data.data(), st.size), static_cast<zip_int64_t>(st.size));
    }
    zip_fclose(file);
    entries.emplace_back(st.name, data);
  }
  zip_close(zip);
  return entries;
}

TEST(NativeLegacyZIP, WritesExactBytes) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string expectedHex;
  };
  const Case cases[] = {
      {"no entries: only the end record", {}, "504b0506000000000000000000000000000000000000"},
      {"one entry \"a\" holding \"a\"",
       {{"a", "a"}},
       // Local header, name, data.
       "504b0304" "1400" "0008" "0000" "0000" "2128" "43beb7e8" "01000000" "01000000" "0100" "0000" "61" "61"
       // Central directory header, name.
       "504b0102" "1400" "1400" "0008" "0000" "0000" "2128" "43beb7e8" "01000000" "01000000" "0100" "0000" "0000"
       "0000" "0000" "00000000" "00000000" "61"
       // End record: one entry, directory of 47 bytes at offset 32.
       "504b0506" "0000" "0000" "0100" "0100" "2f000000" "20000000" "0000"},
      {"an empty source: CRC 0, sizes 0",
       {{"e", ""}},
       "504b0304" "1400" "0008" "0000" "0000" "2128" "00000000" "00000000" "00000000" "0100" "0000" "65"
       "504b0102" "1400" "1400" "0008" "0000" "0000" "2128" "00000000" "00000000" "00000000" "0100" "0000" "0000"
       "0000" "0000" "00000000" "00000000" "65"
       "504b0506" "0000" "0000" "0100" "0100" "2f000000" "1f000000" "0000"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::vector<NativeLegacyZIP::Entry> entries;
    int index = 0;
    for (const auto& [name, data] : c.entries) {
      auto source = folder / ("source" + std::to_string(index++));
      writeFile(source, data);
      entries.push_back({name, source});
    }
    int cancelChecks = 0;
    NativeLegacyZIP::write(folder / "out.zip", entries, [&] { ++cancelChecks; });
    EXPECT_EQ(hex(readFile(folder / "out.zip")), c.expectedHex) << c.what;
    struct stat st {};
    ASSERT_EQ(::stat((folder / "out.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    // Only non-empty chunks are checked: one per pass of a one-byte entry.
    EXPECT_EQ(cancelChecks, c.entries.empty() || c.entries[0].second.empty() ? 0 : 2) << c.what;
  }
}

TEST(NativeLegacyZIP, PackageEntriesInOrderReadableAndDeterministic) {
  TempFolder folder;
  const std::string records = std::string(70000, 'r') + "\n";  // more than one chunk
  const std::string manifest = "{\"version\":1}";
  writeFile(folder / "records.jsonl", records);
  writeFile(folder / "manifest.json", manifest);
  writeFile(folder / "name", "x");
  const std::vector<NativeLegacyZIP::Entry> entries = {{"records.jsonl", folder / "records.jsonl"},
                                                       {"manifest.json", folder / "manifest.json"},
                                                       {"naïve/日本.txt", folder / "name"}};
  NativeLegacyZIP::write(folder / "one.zip", entries, {});
  // Other modification times of the sources change nothing.
  std::filesystem::last_write_time(folder / "records.jsonl", std::filesystem::file_time_type::clock::now() -
                                                                 std::chrono::hours(1000));
  NativeLegacyZIP::write(folder / "two.zip", entries, {});
  const std::string bytes = readFile(folder / "one.zip");
  EXPECT_EQ(bytes, readFile(folder / "two.zip"));

  EXPECT_EQ(u32(bytes, 0), 0x04034B50u);
  const std::size_t second = 30 + 13 + records.size();
  EXPECT_EQ(u32(bytes, second), 0x04034B50u);
  EXPECT_EQ(bytes.substr(second + 30, 13), "manifest.json");
  const std::size_t third = second + 30 + 13 + manifest.size();
  EXPECT_EQ(u16(bytes, third + 6), 0x0800u);
  EXPECT_EQ(bytes.substr(third + 30, std::string("naïve/日本.txt").size()), "naïve/日本.txt");

  // The central directory lists the same order, with the local offsets.
  const std::size_t end = bytes.size() - 22;
  EXPECT_EQ(u16(bytes, end + 8), 3u);
  std::size_t at = u32(bytes, end + 16);
  const std::uint32_t offsets[] = {0, static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(third)};
  for (std::uint32_t offset : offsets) {
    ASSERT_EQ(u32(bytes, at), 0x02014B50u);
    EXPECT_EQ(u16(bytes, at + 4), 20u);   // made by MS-DOS, 2.0
    EXPECT_EQ(u16(bytes, at + 8), 0x0800u);
    EXPECT_EQ(u32(bytes, at + 38), 0u);  // external attributes
    EXPECT_EQ(u32(bytes, at + 42), offset);
    at += 46 + u16(bytes, at + 28);
  }
  EXPECT_EQ(at, end);

  const auto back = readBack(folder / "one.zip");
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0], std::make_pair(std::string("records.jsonl"), records));
  EXPECT_EQ(back[1], std::make_pair(std::string("manifest.json"), manifest));
  EXPECT_EQ(back[2].first, "naïve/日本.txt");
  EXPECT_EQ(std::system(("unzip -tq " + (folder / "one.zip").string() + " >/dev/null").c_str()), 0);
}

TEST(NativeLegacyZIP, ExistingOutputIsLeftUntouched) {
  TempFolder folder;
  writeFile(folder / "out.zip", "mine");
  writeFile(folder / "a", "a");
  try {
    NativeLegacyZIP::write(folder / "out.zip", {{"a", folder / "a"}}, {});
    FAIL() << "expected the creation to fail";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EEXIST);
  }
  EXPECT_EQ(readFile(folder / "out.zip"), "mine");
}

TEST(NativeLegacyZIP, FailuresRemoveThePartialArchive) {
  TempFolder folder;
  writeFile(folder / "records.jsonl", "records\n");
  writeFile(folder / "manifest.json", "{}");
  const std::vector<NativeLegacyZIP::Entry> entries = {{"records.jsonl", folder / "records.jsonl"},
                                                       {"manifest.json", folder / "manifest.json"}};
  // Checks: first entry's two passes, then the second entry's first pass;
  // the fourth is the second pass of the second entry.
  int checks = 0;
  EXPECT_THROW(NativeLegacyZIP::write(folder / "out.zip", entries,
                                      [&] {
                                        if (++checks == 4) throw CancellationError();
                                      }),
               CancellationError);
  EXPECT_EQ(checks, 4);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.zip"));

  EXPECT_THROW(NativeLegacyZIP::write(folder / "out.zip", {{"gone", folder / "missing"}}, {}), std::system_error);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.zip"));
}

// Each 32-bit field refuses the Zip64 marker; a smaller limit stands in for
// 0xFFFFFFFE so that every boundary is reached with a few bytes.
TEST(NativeLegacyZIP, RefusesWhatWouldNeedZip64) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::uint64_t limit;
    bool refused;
    int cancelChecks;  // one per non-empty chunk passed
  };
  const std::string twenty(20, 'x');
  const Case cases[] = {
      // Refused after the first pass, before any data is copied.
      {"an entry one byte longer than the limit", {{"a", std::string(11, 'x')}}, 10, true, 1},
      // The second local header would start at 30 + 1 + 6 = 37.
      {"a local header offset past the limit", {{"a", "123456"}, {"b", ""}}, 36, true, 2},
      // One entry of 20 bytes: the directory starts at 51 and is 47 long.
      {"a directory offset at the limit", {{"a", twenty}}, 51, false, 2},
      {"a directory offset past the limit", {{"a", twenty}}, 50, true, 2},
      // One entry of 6 bytes: the directory starts at 37 and is 47 long.
      {"a directory size at the limit", {{"a", "123456"}}, 47, false, 2},
      {"a directory size past the limit", {{"a", "123456"}}, 46, true, 2},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::vector<NativeLegacyZIP::Entry> entries;
    int index = 0;
    for (const auto& [name, data] : c.entries) {
      auto source = folder / ("source" + std::to_string(index++));
      writeFile(source, data);
      entries.push_back({name, source});
    }
    int checks = 0;
    try {
      NativeLegacyZIP::write(folder / "out.zip", entries, [&] { ++checks; }, c.limit);
      EXPECT_FALSE(c.refused) << c.what;
      EXPECT_EQ(readBack(folder / "out.zip").size(), c.entries.size()) << c.what;
    } catch (const NativeLegacyFailure& e) {
      EXPECT_TRUE(c.refused) << c.what;
      EXPECT_EQ(e.code(), "legacy_package_too_large") << c.what;
      EXPECT_FALSE(std::filesystem::exists(folder / "out.zip")) << c.what;
    }
    EXPECT_EQ(checks, c.cancelChecks) << c.what;
  }
}

}  // namespace
}  // namespace kw
