// The player's journal as a file: what loads, what is refused and with
// which code, the repair after a crash in a playback, and how a write
// fails without leaving anything behind.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/base/UUID.h"
#include "tests/features/deliveries/AmbientScript.h"
#include "tests/support/files/FaultyFileCalls.h"

namespace kw::testing {
namespace {

JSONValue record(const std::string& candidate, const std::string& stage = "playback") {
  return JSONValue::object({{"candidateId", candidate},
                            {"deliveryId", "del-" + candidate},
                            {"stage", stage},
                            {"operationId", makeLowerCaseUUID()},
                            {"executing", false}});
}

JSONValue comment(const std::string& batch) {
  return JSONValue::object({{"batchId", batch}, {"operationId", makeLowerCaseUUID()}});
}

JSONValue::Array skipped(std::size_t count, std::size_t length = 8) {
  JSONValue::Array out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string id = std::to_string(100000 + i);
    id.resize(std::max(length, id.size()), 'x');
    out.push_back(JSONValue(id));
  }
  return out;
}

void set(JSONValue& document, const std::string& key, JSONValue value) {
  (*document.mutableObject())[key] = std::move(value);
}

struct LoadCase {
  const char* name;
  std::function<void(JSONValue&)> change;
  const char* code;  // "" when it loads
};

class JournalLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(JournalLoad, RefusesWhatBreaksItsRulesAndLoadsTheRest) {
  AmbientScript script;
  JSONValue document = script.journalWith({record("a")}, {comment("b1")});
  GetParam().change(document);
  script.writeJournal(document);
  const std::string before = readFile(script.directory / "ambient-delivery.json");
  EXPECT_EQ(thrownBy([&] { script.make(); }), GetParam().code);
  if (*GetParam().code != '\0') {
    // A refused journal is left as it was for the store to decide about.
    EXPECT_EQ(readFile(script.directory / "ambient-delivery.json"), before);
  }
}

void otherBinding(JSONValue& document, const char* field) {
  JSONValue binding = *document.find("binding");
  (*binding.mutableObject())[field] = std::string(field) == "endpoint" ? "https://other.example" : "other";
  set(document, "binding", binding);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalLoad,
    ::testing::Values(
        LoadCase{"endpoint", [](JSONValue& d) { otherBinding(d, "endpoint"); }, "delivery_binding_mismatch"},
        LoadCase{"server", [](JSONValue& d) { otherBinding(d, "serverID"); }, "delivery_binding_mismatch"},
        LoadCase{"account", [](JSONValue& d) { otherBinding(d, "accountID"); }, "delivery_binding_mismatch"},
        LoadCase{"device", [](JSONValue& d) { otherBinding(d, "deviceID"); }, "delivery_binding_mismatch"},
        LoadCase{"generation", [](JSONValue& d) { otherBinding(d, "generation"); }, "delivery_binding_mismatch"},
        LoadCase{"twentyRecords",
                 [](JSONValue& d) {
                   JSONValue::Array records;
                   for (int i = 0; i < 20; ++i) records.push_back(record("c" + std::to_string(i)));
                   set(d, "records", records);
                 },
                 ""},
        LoadCase{"twentyOneRecords",
                 [](JSONValue& d) {
                   JSONValue::Array records;
                   for (int i = 0; i < 21; ++i) records.push_back(record("c" + std::to_string(i)));
                   set(d, "records", records);
                 },
                 "delivery_binding_mismatch"},
        LoadCase{"twoCommentsOneBatch",
                 [](JSONValue& d) { set(d, "comments", JSONValue::array({comment("b"), comment("b")})); },
                 "delivery_binding_mismatch"},
        LoadCase{"twoRecordsOneCandidate",
                 [](JSONValue& d) { set(d, "records", JSONValue::array({record("a"), record("a", "cancel")})); },
                 "delivery_binding_mismatch"},
        LoadCase{"stageQueued", [](JSONValue& d) { set(d, "records", JSONValue::array({record("a", "queued")})); },
                 "delivery_binding_mismatch"},
        LoadCase{"operationIdNotUUID",
                 [](JSONValue& d) {
                   JSONValue bad = record("a");
                   (*bad.mutableObject())["operationId"] = "op-1";
                   set(d, "records", JSONValue::array({bad}));
                 },
                 "delivery_binding_mismatch"},
        LoadCase{"commentOperationIdNotUUID",
                 [](JSONValue& d) {
                   set(d, "comments", JSONValue::array({JSONValue::object({{"batchId", "b"}, {"operationId", "x"}})}));
                 },
                 "delivery_binding_mismatch"},
        LoadCase{"emptyDeliveryId",
                 [](JSONValue& d) {
                   JSONValue bad = record("a");
                   (*bad.mutableObject())["deliveryId"] = "";
                   set(d, "records", JSONValue::array({bad}));
                 },
                 "delivery_binding_mismatch"},
        LoadCase{"skipped4096", [](JSONValue& d) { set(d, "quietSkipped", skipped(4096)); }, ""},
        LoadCase{"skipped256Bytes", [](JSONValue& d) { set(d, "quietSkipped", skipped(1, 256)); }, ""},
        LoadCase{"skipped4097", [](JSONValue& d) { set(d, "quietSkipped", skipped(4097)); },
                 "invalid_delivery_journal"},
        LoadCase{"skippedEmpty", [](JSONValue& d) { set(d, "quietSkipped", JSONValue::array({"a", ""})); },
                 "invalid_delivery_journal"},
        LoadCase{"skipped257Bytes", [](JSONValue& d) { set(d, "quietSkipped", skipped(1, 257)); },
                 "invalid_delivery_journal"},
        LoadCase{"unknownKeysIgnored", [](JSONValue& d) { set(d, "version", 3); }, ""}),
    [](const ::testing::TestParamInfo<LoadCase>& point) { return std::string(point.param.name); });

TEST(JournalFile, IsReadUpToItsSizeCapAndNotOneByteMore) {
  for (const std::size_t size : {std::size_t{1'048'576}, std::size_t{1'048'577}}) {
    AmbientScript script;
    std::string bytes = writeJSON(script.journalWith({record("a")}));
    bytes.resize(size, ' ');  // trailing white space keeps the JSON valid
    std::filesystem::create_directories(script.directory);
    writeFile(script.directory / "ambient-delivery.json", bytes);
    EXPECT_EQ(thrownBy([&] { script.make(); }), size == 1'048'576 ? "" : "invalid_delivery_journal") << size;
  }
}

TEST(JournalFile, WhatIsNotAPlainFileIsRefused) {
  AmbientScript script;
  std::filesystem::create_directories(script.directory);
  writeFile(script.folder / "elsewhere.json", writeJSON(script.journalWith({record("a")})));
  std::filesystem::create_symlink(script.folder / "elsewhere.json", script.directory / "ambient-delivery.json");
  EXPECT_THROW(script.make(), std::system_error) << "a link is not followed";

  std::filesystem::remove(script.directory / "ambient-delivery.json");
  std::filesystem::create_directory(script.directory / "ambient-delivery.json");
  EXPECT_THROW(script.make(), std::system_error);

  std::filesystem::remove(script.directory / "ambient-delivery.json");
  writeFile(script.directory / "ambient-delivery.json", "{\"binding\":");
  EXPECT_THROW(script.make(), JSONError) << "a decoding error comes through unchanged";
}

TEST(JournalFile, NoFileStartsEmptyAndWritesNothing) {
  AmbientScript script;
  auto player = script.make();
  EXPECT_TRUE(player->records().empty());
  EXPECT_FALSE(player->quietDrainPending());
  EXPECT_FALSE(std::filesystem::exists(script.directory));
}

TEST(JournalFile, IsRewrittenAtOnceWithEveryKeySkippedIdsSortedAndPrivate) {
  AmbientScript script;
  JSONValue document = script.journalWith({});
  set(document, "quietSkipped", JSONValue::array({"zeta", "alpha", "mu"}));
  script.writeJournal(document);
  ::chmod((script.directory / "ambient-delivery.json").c_str(), 0644);
  auto player = script.make();
  const JSONValue written = script.journalFile();
  EXPECT_EQ(written["quietSkipped"] ? *written["quietSkipped"] : JSONValue(), JSONValue::array({"alpha", "mu", "zeta"}));
  EXPECT_EQ(written["quietDrainPending"] ? *written["quietDrainPending"] : JSONValue(), JSONValue(false));
  EXPECT_EQ(written["binding"] ? *written["binding"] : JSONValue(), script.binding.json());
  EXPECT_EQ(modeOf(script.directory / "ambient-delivery.json"), 0600u);

  // Without both optional keys: an empty set and false, both written back.
  script.writeJournal(script.journalWith({}));
  player = script.make();
  EXPECT_TRUE(player->quietSkipped().empty());
  EXPECT_TRUE(script.journalFile().find("quietSkipped"));
  EXPECT_TRUE(script.journalFile().find("quietDrainPending"));
}

TEST(JournalFile, FolderIsMadePrivateOnTheFirstWrite) {
  AmbientScript script;
  auto player = script.make();
  player->save();
  EXPECT_EQ(modeOf(script.directory), 0700u);
  EXPECT_EQ(modeOf(script.directory / "ambient-delivery.json"), 0600u);
}

TEST(JournalFile, CrashInAPlaybackIsRepairedAndWrittenAtOnce) {
  struct Case {
    std::optional<bool> dismissAfterPlayback;
    const char* outcome;
  };
  for (const Case c : {Case{true, "played"}, Case{false, "cancelled"}, Case{std::nullopt, "cancelled"}}) {
    AmbientScript script;
    JSONValue interrupted = record("a");
    (*interrupted.mutableObject())["executing"] = true;
    (*interrupted.mutableObject())["started"] = true;
    if (c.dismissAfterPlayback) (*interrupted.mutableObject())["dismissAfterPlayback"] = *c.dismissAfterPlayback;
    script.writeJournal(script.journalWith({interrupted, record("b")}));
    auto player = script.make();
    ASSERT_EQ(player->records().size(), 2u);
    EXPECT_FALSE(player->records()[0].executing);
    EXPECT_EQ(player->records()[0].outcome, c.outcome);
    EXPECT_EQ(player->records()[1].outcome, std::nullopt) << "a record that was not playing is left alone";
    const JSONValue file = script.journalFile();
    const JSONValue& written = file.list("records")[0];
    EXPECT_EQ(written.text("outcome", ""), c.outcome);
    EXPECT_FALSE(written.flag("executing", true));
  }
}

// Each step of a write broken in turn: the write fails with the journal's
// code, no temporary is left, and a failure before the rename leaves the
// previous journal in place.
TEST(JournalFile, AFailedWriteLeavesNoTemporaryAndTheOldJournal) {
  struct Case {
    const char* step;
    bool replaced;
  };
  for (const Case c : {Case{"open file", false}, Case{"write", false}, Case{"fsync file", false},
                       Case{"rename", false}, Case{"fsync folder", true}}) {
    AmbientScript script;
    script.writeJournal(script.journalWith({record("a")}));
    FaultyFileCalls calls;
    auto player = script.make(calls);
    const std::string before = readFile(script.directory / "ambient-delivery.json");
    calls.failWhileNamed({c.step}, EIO);
    const std::string code = thrownBy([&] { player->quietBegan(); });
    EXPECT_EQ(code, "delivery_journal_write_failed") << c.step;
    EXPECT_FALSE(player->quietDrainPending()) << "quietBegan undoes its mark: " << c.step;
    const bool changed = readFile(script.directory / "ambient-delivery.json") != before;
    EXPECT_EQ(changed, c.replaced) << c.step;
    for (const auto& entry : std::filesystem::directory_iterator(script.directory)) {
      EXPECT_EQ(entry.path().filename(), "ambient-delivery.json") << c.step;
    }
  }
}

}  // namespace
}  // namespace kw::testing
