#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "backend/package/CanonicalProfilePackage.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/Digest.h"
#include "support/json/JSON.h"
#include "tests/backend/failure/BackendFailureTesting.h"
#include "tests/backend/packagewriter/CanonicalPackageWriter.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr std::int64_t chunk = CanonicalProfilePackage::chunkBytes;

class PackageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kw-package-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const Lines& lines, bool finalLineFeed = true, const std::string& name = "package.jsonl") {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text += lines[i];
      if (i + 1 < lines.size() || finalLineFeed) text += '\n';
    }
    fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

  std::string verify(const Lines& lines, bool finalLineFeed = true) {
    fs::path path = write(lines, finalLineFeed);
    return testing::failureCodeOf([&] { CanonicalProfilePackage package(path); });
  }

  fs::path folder_;
};

// Coverage (lines 0, 1), "m1" of 10 bytes (2, 3), "h1" of three chunks
// (4 to 7), manifest (8).
testing::PackageDescription fixture() {
  testing::PackageDescription description;
  description.records = {{"memory", "m1", testing::patternBytes(10, 1)},
                         {"history", "h1", testing::patternBytes(2 * chunk + 5, 2)}};
  return description;
}

JSONValue parsed(const std::string& line) { return parseJSON(line); }

// Rewrites one line through a change to its JSON value.
Lines edit(Lines lines, std::size_t index, const std::function<void(JSONValue::Object&)>& change) {
  JSONValue value = parsed(lines[index]);
  change(*value.mutableObject());
  lines[index] = writeJSON(value);
  return lines;
}

JSONValue::Object& descriptorOf(JSONValue::Object& entity) { return *entity["descriptor"].mutableObject(); }
JSONValue::Object& manifestOf(JSONValue::Object& line) { return *line["manifest"].mutableObject(); }

TEST_F(PackageFiles, GeneratedPackageIsAcceptedWithOrWithoutFinalLineFeed) {
  testing::WrittenPackage written = testing::writePackage(fixture());
  for (bool finalLineFeed : {true, false}) {
    CanonicalProfilePackage package(write(written.lines, finalLineFeed));
    EXPECT_EQ(package.manifest(), written.manifest);
    EXPECT_EQ(package.sourceFingerprint(), std::string(64, 'c'));
    EXPECT_EQ(package.rowCount(), 9);
    EXPECT_EQ(package.rowCount(),
              written.manifest.number("recordCount", -1) + written.manifest.number("chunkCount", -1) + 1);
  }
}

TEST_F(PackageFiles, ReadInBackgroundGivesTheSameResultOnTheCallersExecutor) {
  testing::WrittenPackage written = testing::writePackage(fixture());
  ManualExecutor executor;
  auto handle = spawn(executor, CanonicalProfilePackage::readInBackground(write(written.lines)));
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  EXPECT_EQ(handle.get().rowCount(), 9);
  auto refused = spawn(executor, CanonicalProfilePackage::readInBackground(write({"{}"}, true, "bad.jsonl")));
  ASSERT_TRUE(executor.runUntil([&] { return refused.isDone(); }));
  EXPECT_EQ(testing::failureCodeOf([&] { refused.get(); }), "invalid_profile_package");
}

TEST(CanonicalProfilePackageKeys, RecordKeyQuotesControlCharactersAndKeepsTheRest) {
  // Written out by hand: b, t, n, f, r, quote and backslash get their short
  // escapes, other controls \u00xx in lower case, "/" and non-ASCII stay.
  std::string id = "a\b\t\n\f\r\"\\\x01\x1f/\xc3\xa9\x7f";
  std::string expected = "[\"history\",\"a\\b\\t\\n\\f\\r\\\"\\\\\\u0001\\u001f/\xc3\xa9\x7f\"]";
  EXPECT_EQ(CanonicalProfilePackage::recordKey("history", id), sha256Hex(expected));
}

TEST_F(PackageFiles, ChunkSizesAtTheBoundary) {
  // 196,608 bytes fit one chunk; one byte more needs a second chunk of 1 byte.
  for (std::int64_t size : {chunk, chunk + 1}) {
    testing::PackageDescription description;
    description.records = {{"attachment", "a", testing::patternBytes(static_cast<std::size_t>(size))}};
    testing::WrittenPackage written = testing::writePackage(description);
    ASSERT_EQ(written.lines.size(), size == chunk ? 5u : 6u);
    EXPECT_EQ(verify(written.lines), "ok") << size;
  }
  // A record that claims one byte fewer or more than its chunks hold.
  testing::PackageDescription description;
  description.records = {{"attachment", "a", testing::patternBytes(static_cast<std::size_t>(chunk + 1))}};
  Lines lines = testing::writePackage(description).lines;
  EXPECT_EQ(verify(edit(lines, 2, [](auto& l) { descriptorOf(l)["bytes"] = JSONValue(chunk); })),
            "invalid_profile_package");
  EXPECT_EQ(verify(edit(lines, 2, [](auto& l) { descriptorOf(l)["chunks"] = JSONValue(std::int64_t{1}); })),
            "invalid_profile_package");
}

TEST_F(PackageFiles, EveryBrokenRuleIsRefused) {
  const Lines good = testing::writePackage(fixture()).lines;
  const std::string upperKey = [&] {
    std::string key = CanonicalProfilePackage::recordKey("memory", "m1");
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
  }();
  auto without = [&](std::size_t index) {
    Lines lines = good;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    return lines;
  };
  auto inserted = [&](std::size_t index, std::string line) {
    Lines lines = good;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    return lines;
  };
  struct Case {
    const char* name;
    Lines lines;
  };
  const Case cases[] = {
      {"empty file", {}},
      {"no manifest", without(8)},
      {"a blank line", inserted(3, "")},
      {"a line after the manifest", inserted(9, good[3])},
      {"the manifest twice", inserted(9, good[8])},
      {"upper-case record key",
       edit(edit(good, 2, [&](auto& l) { descriptorOf(l)["recordKey"] = JSONValue(upperKey); }), 3,
            [&](auto& l) { l["recordKey"] = JSONValue(upperKey); })},
      {"record key of another id", edit(good, 2, [](auto& l) { descriptorOf(l)["recordId"] = JSONValue("m2"); })},
      {"padding removed", edit(good, 3,
                               [](auto& l) {
                                 std::string data = *l["data"].string();
                                 while (!data.empty() && data.back() == '=') data.pop_back();
                                 l["data"] = JSONValue(data);
                               })},
      {"line break in data", edit(good, 3,
                                  [](auto& l) {
                                    std::string data = *l["data"].string();
                                    l["data"] = JSONValue(data.substr(0, 4) + "\n" + data.substr(4));
                                  })},
      {"chunks out of order",
       [&] {
         Lines lines = good;
         std::swap(lines[5], lines[6]);
         return lines;
       }()},
      {"entity before the last chunk", without(7)},
      {"chunk of another record key",
       edit(good, 3, [](auto& l) { l["recordKey"] = JSONValue(CanonicalProfilePackage::recordKey("memory", "x")); })},
      {"chunk of another dataset", edit(good, 3, [](auto& l) { l["datasetId"] = JSONValue("dataset-2"); })},
      {"entity of another dataset", edit(good, 2, [](auto& l) { l["datasetId"] = JSONValue("dataset-2"); })},
      {"checksum of other content",
       edit(good, 2, [](auto& l) { descriptorOf(l)["checksum"] = JSONValue(std::string(64, '0')); })},
      {"extra member", edit(good, 3, [](auto& l) { l["extra"] = JSONValue(true); })},
      {"unknown line kind", edit(good, 3, [](auto& l) { l["kind"] = JSONValue("blob"); })},
      {"unknown record kind",
       [&] {
         testing::PackageDescription description = fixture();
         description.records[0].kind = "secrets";
         return testing::writePackage(description).lines;
       }()},
      {"two records with one key",
       [&] {
         testing::PackageDescription description = fixture();
         description.records.push_back(description.records[0]);
         return testing::writePackage(description).lines;
       }()},
      {"no coverage record",
       [&] {
         testing::PackageDescription description = fixture();
         description.withCoverage = false;
         return testing::writePackage(description).lines;
       }()},
      {"two coverage records",
       [&] {
         testing::CanonicalPackageWriter::Sink sink;
         Lines lines;
         testing::CanonicalPackageWriter writer("dataset-1", [&](std::string_view l) { lines.emplace_back(l); });
         writer.addCoverage("one", testing::coverageValue(std::string(64, 'c')));
         writer.addCoverage("two", testing::coverageValue(std::string(64, 'c')));
         writer.finish("archive-1");
         return lines;
       }()},
      {"unknown time zone",
       [&] {
         testing::PackageDescription description = fixture();
         description.timeZone = "Mars/Olympus_Mons";
         return testing::writePackage(description).lines;
       }()},
      {"upper-case source fingerprint",
       [&] {
         testing::PackageDescription description = fixture();
         description.sourceFingerprint = std::string(64, 'C');
         return testing::writePackage(description).lines;
       }()},
      {"coverage over 1 MiB",
       [&] {
         Lines lines;
         testing::CanonicalPackageWriter writer("dataset-1", [&](std::string_view l) { lines.emplace_back(l); });
         JSONValue value = testing::coverageValue(std::string(64, 'c'));
         (*value.mutableObject())["padding"] = JSONValue(std::string(1'048'577, 'p'));
         writer.addCoverage("coverage", value);
         writer.finish("archive-1");
         return lines;
       }()},
      {"version as text", edit(good, 8, [](auto& l) { manifestOf(l)["version"] = JSONValue("2"); })},
      {"count of an unknown kind",
       edit(good, 8, [](auto& l) { (*manifestOf(l)["counts"].mutableObject())["secrets"] = JSONValue(0); })},
      {"count that differs",
       edit(good, 8, [](auto& l) { (*manifestOf(l)["counts"].mutableObject())["memory"] = JSONValue(2); })},
      {"total bytes that differ",
       edit(good, 8, [](auto& l) { manifestOf(l)["totalBytes"] = JSONValue(std::int64_t{1}); })},
      {"manifest checksum of other descriptors",
       edit(good, 8, [](auto& l) { manifestOf(l)["checksum"] = JSONValue(std::string(64, 'f')); })},
      {"line over 524,288 bytes",
       [&] {
         // Valid JSON and otherwise the same line: only its length is wrong.
         Lines lines = good;
         lines[2].insert(1, std::string(CanonicalProfilePackage::maxLineBytes, ' '));
         return lines;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(verify(c.lines), "invalid_profile_package") << c.name;

  // What the rules leave free is accepted: zero counts written out, 2.0 for
  // 2, member order and spacing of the file.
  const Case accepted[] = {
      {"zero count",
       edit(good, 8, [](auto& l) { (*manifestOf(l)["counts"].mutableObject())["recap"] = JSONValue(0); })},
      {"version 2.0", edit(good, 8, [](auto& l) { manifestOf(l)["version"] = JSONValue(2.0); })},
      {"spaced descriptor",
       [&] {
         Lines lines = good;
         lines[2] = writeJSON(parsed(lines[2]), {.pretty = true});
         std::erase(lines[2], '\n');
         return lines;
       }()},
  };
  for (const Case& c : accepted) EXPECT_EQ(verify(c.lines), "ok") << c.name;
}

TEST_F(PackageFiles, OnlyARegularFileAtItsOwnPathIsRead) {
  fs::path real = write(testing::writePackage(fixture()).lines);
  fs::path link = folder_ / "link.jsonl";
  fs::create_symlink(real, link);
  EXPECT_EQ(testing::failureCodeOf([&] { CanonicalProfilePackage package(link); }), "invalid_profile_package");
  EXPECT_EQ(testing::failureCodeOf([&] { CanonicalProfilePackage package(folder_); }), "invalid_profile_package");
  EXPECT_EQ(testing::failureCodeOf([&] { CanonicalProfilePackage package(real); }), "ok");
  try {
    CanonicalProfilePackage package(folder_ / "missing.jsonl");
    ADD_FAILURE() << "a missing file was read";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
}

}  // namespace
}  // namespace kw
