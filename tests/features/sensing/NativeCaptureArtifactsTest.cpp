#include "features/sensing/NativeCaptureArtifacts.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "features/sensing/NativeCaptureImage.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using kw::NativeCaptureArtifactStore;
using kw::testing::modeOf;
using kw::testing::readFile;
using kw::testing::TemporaryFolder;
using kw::testing::writeFile;

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kT0 = 1'700'000'000'000;

kw::BackendBinding binding(std::string generation = "gen-1") {
  return kw::BackendBinding::make("https://backend.example", "server", "account", "device", std::move(generation));
}

std::string png(std::int64_t width = 4, std::int64_t height = 3) {
  NativeImage image{width, height, false, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 200)};
  return nativePNG(image.view());
}

std::string failureOf(auto&& call) {
  try {
    call();
  } catch (const kw::NativeError& e) {
    return e.message();
  } catch (const kw::BackendFailure& e) {
    return e.code();
  } catch (const std::system_error& e) {
    return "system:" + std::to_string(e.code().value());
  }
  return "none";
}

struct NativeCaptureArtifactsTest : ::testing::Test {
  TemporaryFolder root;
  std::filesystem::path folder = root / "artifacts";

  // An artifact retained and confirmed under batch "B".
  std::string confirmed(NativeCaptureArtifactStore& store, std::int64_t capturedAt = kT0, int retention = 3) {
    const std::string source = kw::makeUUID();
    const std::string id = *store.retain(png(), source, capturedAt, "standard", retention);
    store.confirm({source}, "B", {"fact-" + source});
    return id;
  }
  kw::JSONValue index() const { return kw::parseJSON(readFile(folder / "index.json")); }
};

TEST_F(NativeCaptureArtifactsTest, RetainConfirmAndServe) {
  NativeCaptureArtifactStore store(folder, binding());
  EXPECT_FALSE(std::filesystem::exists(folder));  // nothing on disk until something is kept

  const std::string source = kw::makeUUID();
  const std::string id = *store.retain(png(), source, kT0, "ephemeral", 7);
  EXPECT_TRUE(kw::isUUIDText(id));
  for (char c : id) EXPECT_FALSE(c >= 'a' && c <= 'f');
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / (id + ".png")), 0600u);
  EXPECT_EQ(modeOf(folder / "index.json"), 0600u);
  const kw::JSONValue written = index();
  const kw::JSONValue& record = written.list("records").at(0);
  EXPECT_EQ(record.text("id", ""), id);
  EXPECT_FALSE(record["batchId"]);
  EXPECT_FALSE(record["factId"]);

  // Unconfirmed: never served and not listed.
  EXPECT_EQ(failureOf([&] { store.file(id); }), "local_artifact_unavailable");
  EXPECT_EQ(store.items("B").values().size(), 0u);

  store.confirm({source}, "B", {"F1"});
  store.confirm({source}, "B2", {"F2"});  // the first confirmation stays
  EXPECT_EQ(store.file(id), folder / (id + ".png"));
  const kw::JSONValue items = store.items("B");
  ASSERT_EQ(items.values().size(), 1u);
  EXPECT_EQ(items.values()[0], kw::JSONValue::object({{"id", id},
                                                      {"kind", "screen.image"},
                                                      {"capturedAt", static_cast<double>(kT0)},
                                                      {"byteSize", static_cast<double>(png().size())},
                                                      {"retentionPolicy", "ephemeral"}}));
  EXPECT_EQ(store.items("B2").values().size(), 0u);
  EXPECT_EQ(index().list("records").at(0).text("factId", ""), "F1");

  // Ids compare as exact text.
  EXPECT_EQ(failureOf([&] {
              std::string lower = id;
              for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
              store.file(lower);
            }),
            "local_artifact_unavailable");
  EXPECT_EQ(failureOf([&] { store.file("../index"); }), "local_artifact_unavailable");

  // Reopened under the same binding, the confirmed artifact is still served.
  NativeCaptureArtifactStore reopened(folder, binding());
  EXPECT_EQ(reopened.records(), store.records());
  EXPECT_EQ(reopened.file(id), folder / (id + ".png"));
}

TEST_F(NativeCaptureArtifactsTest, ServedFileIsCheckedOnDisk) {
  NativeCaptureArtifactStore store(folder, binding());
  const std::string id = confirmed(store);
  const std::filesystem::path path = folder / (id + ".png");
  std::string bytes = readFile(path);

  std::string changed = bytes;
  changed[changed.size() / 2] ^= 1;
  writeFile(path, changed);
  EXPECT_EQ(failureOf([&] { store.file(id); }), "invalid_local_artifact");
  EXPECT_TRUE(std::filesystem::exists(path));  // the file is not deleted

  writeFile(path, bytes + "x");
  EXPECT_EQ(failureOf([&] { store.file(id); }), "invalid_local_artifact");

  // A link put in the file's place is refused rather than followed.
  const std::filesystem::path elsewhere = root / "elsewhere.png";
  writeFile(elsewhere, bytes);
  std::filesystem::remove(path);
  std::filesystem::create_symlink(elsewhere, path);
  EXPECT_EQ(failureOf([&] { store.file(id); }), "invalid_local_artifact");

  std::filesystem::remove(path);
  EXPECT_EQ(failureOf([&] { store.file(id); }), "system:" + std::to_string(ENOENT));
}

TEST_F(NativeCaptureArtifactsTest, RetainRefusesBadPoliciesAndImages) {
  NativeCaptureArtifactStore store(folder, binding());
  EXPECT_EQ(store.retain(png(), kw::makeUUID(), kT0, "none", 3), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folder));

  struct Case {
    const char* why;
    std::string data;
    std::string sourceId;
    std::int64_t capturedAt;
    std::string mode;
    std::int64_t retention;
    const char* failure;
  };
  const std::string source = kw::makeUUID();
  std::string tooLarge = png();
  tooLarge.resize(4'194'305);
  const Case cases[] = {
      {"none with 5 days", png(), source, kT0, "none", 5, "invalid_artifact_policy"},
      {"unknown mode", png(), source, kT0, "forever", 3, "invalid_artifact_policy"},
      {"2 days", png(), source, kT0, "standard", 2, "invalid_artifact_policy"},
      {"jpeg", "\xFF\xD8\xFF\xE0" + std::string(100, 'j'), source, kT0, "standard", 3, "invalid_capture_artifact"},
      {"empty", "", source, kT0, "standard", 3, "invalid_capture_artifact"},
      {"over 4 MiB", tooLarge, source, kT0, "standard", 3, "invalid_capture_artifact"},
      {"16,385 wide", png(16'385, 1), source, kT0, "standard", 3, "invalid_capture_artifact"},
      {"signature only", png().substr(0, 8), source, kT0, "standard", 3, "invalid_capture_artifact"},
      {"source id", png(), "not-a-uuid", kT0, "standard", 3, "invalid_capture_artifact"},
      {"negative time", png(), source, -1, "standard", 3, "invalid_capture_artifact"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { store.retain(c.data, c.sourceId, c.capturedAt, c.mode, c.retention); }), c.failure)
        << c.why;
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(store.retain(png(16'384, 1), source, 0, "standard", 30));
}

TEST_F(NativeCaptureArtifactsTest, ConfirmChecksTheReceipt) {
  NativeCaptureArtifactStore store(folder, binding());
  const std::string source = kw::makeUUID();
  store.retain(png(), source, kT0, "standard", 3);
  EXPECT_EQ(failureOf([&] { store.confirm({source}, "", {"F"}); }), "invalid_artifact_receipt");
  EXPECT_EQ(failureOf([&] { store.confirm({source, kw::makeUUID()}, "B", {"F"}); }), "invalid_artifact_receipt");
  EXPECT_EQ(failureOf([&] { store.confirm({source, source}, "B", {"F", "G"}); }), "invalid_artifact_receipt");
  std::string lower = source;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  store.confirm({lower, kw::makeUUID()}, "B", {"F", "G"});
  EXPECT_FALSE(store.records()[0].batchId);
}

TEST_F(NativeCaptureArtifactsTest, PruneAtExactlyTheRetention) {
  struct Case {
    std::int64_t now;
    bool kept;
  };
  for (const Case c : {Case{kT0 + 3 * kDay - 1, true}, Case{kT0 + 3 * kDay, false}, Case{kT0 - 1, true}}) {
    TemporaryFolder fresh;
    NativeCaptureArtifactStore store(fresh / "a", binding());
    const std::string id = confirmed(store, kT0, 3);
    store.prune(c.now);
    EXPECT_EQ(std::filesystem::exists(fresh / "a" / (id + ".png")), c.kept) << c.now - kT0;
    EXPECT_EQ(store.records().size(), c.kept ? 1u : 0u);
    EXPECT_EQ(kw::parseJSON(readFile(fresh / "a" / "index.json")).list("records").size(), c.kept ? 1u : 0u);
  }
}

TEST_F(NativeCaptureArtifactsTest, OpeningDiscardsUnconfirmedArtifacts) {
  std::string kept;
  std::string dropped;
  std::string missing;
  {
    NativeCaptureArtifactStore store(folder, binding());
    kept = confirmed(store);
    dropped = *store.retain(png(), kw::makeUUID(), kT0, "standard", 3);
    missing = *store.retain(png(), kw::makeUUID(), kT0, "standard", 3);
    std::filesystem::remove(folder / (missing + ".png"));
  }
  NativeCaptureArtifactStore reopened(folder, binding());
  ASSERT_EQ(reopened.records().size(), 1u);
  EXPECT_EQ(reopened.records()[0].id, kept);
  EXPECT_FALSE(std::filesystem::exists(folder / (dropped + ".png")));
  EXPECT_EQ(index().list("records").size(), 1u);

  reopened.discardUnconfirmed();  // nothing to do
  EXPECT_EQ(reopened.records().size(), 1u);
}

TEST_F(NativeCaptureArtifactsTest, IndexRules) {
  std::string id;
  {
    NativeCaptureArtifactStore store(folder, binding());
    id = confirmed(store);
  }
  const std::string good = readFile(folder / "index.json");
  EXPECT_EQ(failureOf([&] { NativeCaptureArtifactStore(folder, binding("gen-2")); }), "artifact_binding_mismatch");

  // Each broken record, written over the good one's field.
  struct Case {
    const char* why;
    std::function<void(kw::JSONValue::Object&)> change;
  };
  auto set = [](const char* key, kw::JSONValue value) {
    return [key, value](kw::JSONValue::Object& record) { record[key] = value; };
  };
  const Case cases[] = {
      {"retention 2", set("retentionDays", std::int64_t{2})},
      {"mode none", set("mode", "none")},
      {"no bytes", set("bytes", std::int64_t{0})},
      {"bytes over 4 MiB", set("bytes", std::int64_t{4'194'305})},
      {"short digest", set("sha256", std::string(63, 'a'))},
      {"batch without fact", [](kw::JSONValue::Object& record) { record.erase("factId"); }},
      {"negative time", set("capturedAt", std::int64_t{-1})},
  };
  for (const Case& c : cases) {
    kw::JSONValue document = kw::parseJSON(good);
    kw::JSONValue::Array records = document.list("records");
    kw::JSONValue::Object record = *records[0].object();
    c.change(record);
    records[0] = kw::JSONValue(record);
    document.mutableObject()->at("records") = kw::JSONValue(records);
    writeFile(folder / "index.json", kw::writeJSON(document));
    EXPECT_EQ(failureOf([&] { NativeCaptureArtifactStore(folder, binding()); }), "invalid_artifact_cache") << c.why;
  }

  kw::JSONValue document = kw::parseJSON(good);
  kw::JSONValue::Array records = document.list("records");
  records.push_back(records[0]);
  document.mutableObject()->at("records") = kw::JSONValue(records);
  writeFile(folder / "index.json", kw::writeJSON(document));
  EXPECT_EQ(failureOf([&] { NativeCaptureArtifactStore(folder, binding()); }), "invalid_artifact_cache");

  // The size cap: padding with white space keeps the document valid.
  std::string padded = good + std::string(NativeCaptureArtifactStore::mostIndexBytes - good.size(), ' ');
  writeFile(folder / "index.json", padded);
  EXPECT_EQ(NativeCaptureArtifactStore(folder, binding()).records().size(), 1u);
  writeFile(folder / "index.json", padded + " ");
  EXPECT_EQ(failureOf([&] { NativeCaptureArtifactStore(folder, binding()); }), "invalid_artifact_cache");

  // A link in the index's place is not followed.
  writeFile(root / "planted.json", good);
  std::filesystem::remove(folder / "index.json");
  std::filesystem::create_symlink(root / "planted.json", folder / "index.json");
  EXPECT_EQ(failureOf([&] { NativeCaptureArtifactStore(folder, binding()); }), "invalid_artifact_cache");
}

}  // namespace
