#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files/AtomicWrite.h"
#include "tests/support/files/FaultyFileCalls.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;
using kw::AtomicWriteError;
using kw::testing::FaultyFileCalls;
using kw::testing::readFile;
using kw::testing::TemporaryFolder;
using kw::testing::writeFile;
using Step = AtomicWriteError::Step;

namespace {

// The file calls of one atomic write, in the order that makes it survive a
// crash or power loss at any point.
const std::vector<std::string> kCalls = {"open file", "write",       "fsync file",   "close file",
                                         "rename",    "open folder", "fsync folder", "close folder"};

std::vector<std::string> entriesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(AtomicWriteSteps, WritesSyncsClosesRenamesThenSyncsTheFolder) {
  TemporaryFolder dir;
  FaultyFileCalls disk;
  kw::atomicWrite(dir / "state.json", "new", disk);
  EXPECT_EQ(disk.calls(), kCalls);
  EXPECT_EQ(readFile(dir / "state.json"), "new");
}

// The disk breaks at each call in turn. Before the rename the old file
// stays whole; after it the new one is in place. No temporary file is left
// either way, and the error names the step and carries the system's error.
TEST(AtomicWriteSteps, AFailureAtEachCallIsNamedAndLosesNothing) {
  struct Expected {
    Step step;
    const char* named;
    const char* content;
  };
  const Expected expected[] = {
      {Step::create, "create ", "old"},
      {Step::write, "write ", "old"},
      {Step::sync, "sync ", "old"},
      {Step::close, "close ", "old"},
      {Step::rename, "rename ", "old"},
      {Step::syncFolder, "sync folder ", "new"},
      {Step::syncFolder, "sync folder ", "new"},
      {Step::syncFolder, "sync folder ", "new"},
  };
  static_assert(std::size(expected) == 8);
  for (std::size_t i = 0; i < kCalls.size(); ++i) {
    SCOPED_TRACE(kCalls[i]);
    TemporaryFolder dir;
    writeFile(dir / "state.json", "old");
    FaultyFileCalls disk;
    disk.failAt(i, ENOSPC);
    try {
      kw::atomicWrite(dir / "state.json", "new", disk);
      ADD_FAILURE() << "the failure went unreported";
    } catch (const AtomicWriteError& error) {
      EXPECT_EQ(error.step(), expected[i].step);
      EXPECT_EQ(error.code().value(), ENOSPC);
      EXPECT_EQ(std::string(error.what()).rfind(expected[i].named, 0), 0u) << error.what();
    }
    EXPECT_EQ(readFile(dir / "state.json"), expected[i].content);
    EXPECT_EQ(entriesIn(dir.path()), std::vector<std::string>{"state.json"});
    // Nothing was tried after the broken call (no rename of content that
    // is not known to be on disk).
    EXPECT_EQ(disk.calls().size(), i + 1);
  }
}

}  // namespace
