#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "features/sensing/NativeRemoteArtifactCache.h"
#include "support/async/ManualExecutor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Spawn.h"
#include "support/base/Digest.h"
#include "support/base/UUID.h"
#include "support/json/JSONValue.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using testing::TemporaryFolder;
using Part = std::optional<std::int64_t>;

// Bytes of an artifact of `size` that start as a PNG does.
std::string artifactBytes(std::size_t size) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  bytes.resize(size);
  for (std::size_t i = 8; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  if (size < 8) bytes.resize(size);
  return bytes;
}

BackendArtifactPart describe(const std::string& bytes, const std::string& mimeType = "image/png") {
  const auto parts = static_cast<std::int64_t>((bytes.size() + BackendArtifactPart::partSize - 1) /
                                               BackendArtifactPart::partSize);
  const JSONValue document = JSONValue::object({{"generation", "g1"},
                                                {"artifactId", "art"},
                                                {"attachmentId", "att"},
                                                {"mimeType", mimeType},
                                                {"sha256", sha256Hex(bytes)},
                                                {"bytes", static_cast<std::int64_t>(bytes.size())},
                                                {"parts", parts},
                                                {"part", nullptr}});
  return BackendArtifactPart(document, "g1", "art", std::nullopt);
}

BackendArtifactPart partOf(const BackendArtifactPart& descriptor, const std::string& bytes, std::uint64_t index) {
  BackendArtifactPart part = descriptor;
  part.index = index;
  part.data = bytes.substr(index * BackendArtifactPart::partSize, BackendArtifactPart::partSize);
  return part;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().filename());
  return names;
}

// The backend's artifact read, scripted: answers an artifact's descriptor
// and parts, lets a test change an answer, and can hold one part back.
class NativeRemoteArtifactCacheTest : public ::testing::Test {
 protected:
  void serve(std::string bytes, std::string mimeType = "image/png") {
    served = std::move(bytes);
    descriptor = describe(served, mimeType);
  }
  std::shared_ptr<NativeRemoteArtifactCache> make() {
    return std::make_shared<NativeRemoteArtifactCache>(directory, [this](std::string, Part part) -> Task<BackendArtifactPart> {
      asked.push_back(part);
      if (part && held && *held == *part) {
        auto gate = std::make_shared<NativeAsyncResult<bool>>();
        heldGate = gate;
        co_await NativeAsyncResult<bool>::Awaiter(*gate);
      }
      if (!part) co_return *descriptor;
      BackendArtifactPart answer = partOf(*descriptor, served, static_cast<std::uint64_t>(*part));
      if (tamper) tamper(answer);
      co_return answer;
    });
  }
  // Runs a download to its end; the file, or the failure's code.
  struct Outcome {
    std::optional<std::filesystem::path> file;
    std::string failure;
  };
  TaskHandle<std::filesystem::path> begin(NativeRemoteArtifactCache& cache) {
    auto handle = spawn(executor, cache.download("art"));
    executor.runUntilIdle();
    return handle;
  }
  static Outcome outcomeOf(const TaskHandle<std::filesystem::path>& handle) {
    try {
      return {handle.get(), ""};
    } catch (const BackendFailure& failure) {
      return {std::nullopt, failure.code()};
    } catch (const CancellationError&) {
      return {std::nullopt, "cancelled"};
    }
  }
  Outcome download(NativeRemoteArtifactCache& cache) { return outcomeOf(begin(cache)); }

  TemporaryFolder folder;
  std::filesystem::path directory = folder / "capture" / "remote-artifacts";
  ManualExecutor executor;
  std::string served;
  std::optional<BackendArtifactPart> descriptor;
  std::function<void(BackendArtifactPart&)> tamper;
  std::vector<Part> asked;
  std::optional<std::int64_t> held;
  std::shared_ptr<NativeAsyncResult<bool>> heldGate;
};

TEST_F(NativeRemoteArtifactCacheTest, APartedArtifactBecomesOnePrivateFileNamedByAUUID) {
  serve(artifactBytes(2 * BackendArtifactPart::partSize + 100));
  auto cache = make();
  const Outcome first = download(*cache);
  ASSERT_TRUE(first.file) << first.failure;
  EXPECT_EQ(asked, (std::vector<Part>{std::nullopt, 0, 1, 2}));
  EXPECT_EQ(testing::readFile(*first.file), served);
  const std::string name = first.file->filename();
  EXPECT_TRUE(isUUIDText(name.substr(0, 36)));
  EXPECT_EQ(name.substr(36), ".png");
  struct stat info {};
  ASSERT_EQ(::stat(first.file->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(directory.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The next download replaces it: one file in the folder, the new one.
  serve(artifactBytes(1000), "image/jpeg");
  const Outcome second = download(*cache);
  ASSERT_TRUE(second.file) << second.failure;
  EXPECT_EQ(second.file->extension(), ".jpg");
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{second.file->filename()});
  EXPECT_EQ(cache->current(), second.file);
}

TEST_F(NativeRemoteArtifactCacheTest, AnEmptyArtifactIsAnEmptyFileWhenItsDigestIsRight) {
  serve("");
  auto cache = make();
  const Outcome empty = download(*cache);
  ASSERT_TRUE(empty.file) << empty.failure;
  EXPECT_EQ(std::filesystem::file_size(*empty.file), 0u);

  descriptor->sha256 = sha256Hex("not empty");
  EXPECT_EQ(download(*cache).failure, "artifact_checksum_mismatch");
  EXPECT_EQ(cache->current(), empty.file);
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{empty.file->filename()});
}

TEST_F(NativeRemoteArtifactCacheTest, APartThatDisagreesWithTheDescriptorFails) {
  struct Case {
    const char* name;
    std::function<void(BackendArtifactPart&)> tamper;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"digest", [](BackendArtifactPart& p) { p.sha256 = sha256Hex("other"); }, "artifact_changed"},
      {"size", [](BackendArtifactPart& p) { p.bytes += 1; }, "artifact_changed"},
      {"part count", [](BackendArtifactPart& p) { p.parts += 1; }, "artifact_changed"},
      {"type", [](BackendArtifactPart& p) { p.mimeType = "image/jpeg"; }, "artifact_changed"},
      {"attachment", [](BackendArtifactPart& p) { p.attachmentId = "other"; }, "artifact_changed"},
      {"artifact", [](BackendArtifactPart& p) { p.artifactId = "other"; }, "artifact_changed"},
      {"no index", [](BackendArtifactPart& p) { p.index.reset(); }, "artifact_changed"},
      {"another index", [](BackendArtifactPart& p) { p.index = *p.index + 1; }, "artifact_changed"},
      {"no data", [](BackendArtifactPart& p) { p.data.reset(); }, "artifact_changed"},
      {"other bytes of the same size", [](BackendArtifactPart& p) { (*p.data)[20] ^= 1; },
       "artifact_checksum_mismatch"},
  };
  serve(artifactBytes(300));
  auto cache = make();
  const Outcome earlier = download(*cache);
  ASSERT_TRUE(earlier.file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tamper = c.tamper;
    EXPECT_EQ(download(*cache).failure, c.failure);
    EXPECT_FALSE(cache->busy());
    EXPECT_EQ(cache->current(), earlier.file);
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{earlier.file->filename()});
  }
}

TEST_F(NativeRemoteArtifactCacheTest, AnUnsupportedTypeFailsBeforeAnythingIsWritten) {
  serve(artifactBytes(300), "image/gif");
  auto cache = make();
  EXPECT_EQ(download(*cache).failure, "artifact_preview_type_unsupported");
  EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST_F(NativeRemoteArtifactCacheTest, OneDownloadAtATimeAndClearStopsTheRunningOne) {
  serve(artifactBytes(5 * BackendArtifactPart::partSize));
  auto cache = make();
  held = 1;
  auto first = begin(*cache);
  ASSERT_TRUE(heldGate);
  EXPECT_EQ(download(*cache).failure, "artifact_download_in_progress");
  heldGate->finish(true);
  executor.runUntilIdle();
  const Outcome finished = outcomeOf(first);
  ASSERT_TRUE(finished.file) << finished.failure;

  // Cleared while the fourth of five parts is on its way.
  held = 3;
  heldGate.reset();
  auto second = begin(*cache);
  ASSERT_TRUE(heldGate);
  ASSERT_EQ(namesIn(directory).size(), 2u);  // the finished file and the partial one
  cache->clear();
  EXPECT_FALSE(std::filesystem::exists(*finished.file));
  heldGate->finish(true);
  executor.runUntilIdle();
  EXPECT_EQ(outcomeOf(second).failure, "cancelled");
  EXPECT_EQ(asked.back(), Part(3));
  EXPECT_TRUE(namesIn(directory).empty());
  EXPECT_FALSE(cache->busy());
  EXPECT_FALSE(cache->current());
}

}  // namespace
}  // namespace kw
