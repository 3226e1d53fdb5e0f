#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/features/transfer/LegacyProfileFixture.h"
#include "features/transfer/NativeLegacyActivity.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "services/NativeFailureCode.h"
#include "support/base/Base64.h"
#include "support/base/Digest.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using testing::buildFailure;
using testing::buildProfile;
using testing::LegacyProfile;
using testing::ReportLog;

const JSONValue& valueOf(const testing::ReadPackage& read, std::string_view kind, std::string_view id) {
  return *read.record(kind, id).find("value");
}

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

const char* const ledger = R"(
  CREATE TABLE activity_facts(id TEXT, body_json TEXT, created_at TEXT);
  INSERT INTO activity_facts VALUES ('f1', '{"t":1}', 'c'), ('7', 'null', 'c'), ('f3', '{bad', 'c');
  CREATE TABLE activity_observations(id TEXT, source_fact_ids_json TEXT);
  INSERT INTO activity_observations VALUES ('o1', '["f1","gone","f1"]'), ('o2', NULL);
  CREATE TABLE activity_cards(id TEXT, is_deleted, observation_ids_json TEXT);
  INSERT INTO activity_cards VALUES ('c1', 0, '["o1","x"]'), ('c2', 3, '[1,2]'), ('c3', 1, NULL),
                                    ('c4', 2, '["o2"]');
  CREATE TABLE activity_batches(id TEXT);
  INSERT INTO activity_batches VALUES ('b1');
  CREATE TABLE activity_analysis_runs(id TEXT, started_at TEXT);
  INSERT INTO activity_analysis_runs VALUES ('r1', 's');
  CREATE TABLE activity_worklines(id TEXT);
  INSERT INTO activity_worklines VALUES ('w1');
  CREATE TABLE activity_artifacts(id TEXT, kind TEXT, is_deleted, file_path TEXT, mime_type);
  INSERT INTO activity_artifacts VALUES
    ('s1', 'screen.image', 0, NULL, NULL), ('s1', 'screen.image', 0, NULL, NULL), ('s1', 'screen.image', 0, NULL, NULL),
    ('a1', 'file', 0, 'C:\Users\x\activity-artifacts\big.bin', 'application/x'),
    ('a2', 'file', 0, '/old/activity/artifacts/one.bin', 5),
    ('a3', 'file', 0, 'activity-artifacts/empty.bin', ''),
    ('a4', 'file', 1, 'activity-artifacts/gone.bin', NULL),
    ('a5', 'file', 0, 'activity-artifacts/gone.bin', NULL),
    ('a6', 'file', 0, 'activity-artifacts/x/../../config.json', NULL),
    ('a7', 'file', 0, '/profile/other/file.bin', NULL);
  CREATE TABLE activity_links(id TEXT, kind TEXT, fact_id, observation_id, card_id, artifact_id, batch_id);
  INSERT INTO activity_links VALUES
    ('l1', 'pomodoro-session', 'f1', NULL, NULL, NULL, NULL),
    ('l2', 'rel', 'f1', NULL, NULL, 's1', NULL),
    ('l3', 'rel', NULL, NULL, NULL, 's1', 'b1'),
    ('l4', 'rel', 7, NULL, NULL, NULL, NULL),
    ('l5', 'rel', 'nope', NULL, NULL, NULL, NULL),
    ('l6', 'rel', NULL, NULL, 'c1', 'a1', 'b1');
  CREATE TABLE activity_batch_items(batch_id TEXT, item_kind TEXT, item_id TEXT);
  INSERT INTO activity_batch_items VALUES ('b1', 'fact', 'f1'), ('b1', 'observation', 'o1'),
    ('b1', 'observation', 'a1'), ('b2', 'fact', 'f1'), ('b1', 'fact', NULL);
  CREATE TABLE activity_workline_cards(card_id TEXT, workline_id TEXT, user_corrected);
  INSERT INTO activity_workline_cards VALUES ('c1', 'w1', 1), ('c9', 'w1', 'yes');
  CREATE TABLE activity_recaps(id, summary TEXT);
  INSERT INTO activity_recaps VALUES ('rc1', 'sum'), (5, 'number id');
  CREATE TABLE "Activity2"(x);
  INSERT INTO "Activity2" VALUES (1), (2);
  CREATE TABLE misc_notes(note_json, label);
  INSERT INTO misc_notes VALUES ('{"a":1}', 'x'), (NULL, 'y');
)";

TEST(NativeLegacyActivity, LedgerRowsAttachmentsAndExclusions) {
  LegacyProfile profile;
  const std::string big = pattern(131072 * 2 + 65536);
  const std::string one = pattern(131072);
  profile.config("{}")
      .database("activity.sqlite3", ledger)
      .file("activity-artifacts/big.bin", big)
      .file("activity/artifacts/one.bin", one)
      .file("activity-artifacts/empty.bin", "");
  ReportLog reports;
  const auto built = buildProfile(profile);
  const auto& read = built.read;

  EXPECT_EQ(valueOf(read, "activity-state", "fact:f1"),
            parseJSON(R"({"type":"fact","fact":{"id":"f1","body":{"t":1},"createdAt":"c"}})"));
  EXPECT_TRUE(read.has("activity-state", "fact:7"));
  EXPECT_EQ(*valueOf(read, "activity-state", "observation:o1").find("observation")->find("sourceFactIds"),
            parseJSON(R"(["f1","f1"])"));
  EXPECT_EQ(*valueOf(read, "activity-state", "card:c1").find("card"),
            parseJSON(R"({"id":"c1","deleted":false,"observationIds":["o1"]})"));
  EXPECT_EQ(*valueOf(read, "activity-state", "card:c4").find("card"),
            parseJSON(R"({"id":"c4","deleted":true,"observationIds":["o2"]})"));
  EXPECT_EQ(valueOf(read, "activity-state", "analysis-run:r1"),
            parseJSON(R"({"type":"analysis-run","run":{"id":"r1","startedAt":"s"}})"));

  // Attachments: the descriptor and its parts come before their artifact.
  const std::string bigAsset = "asset_" + sha256Hex(big);
  const std::string oneAsset = "asset_" + sha256Hex(one);
  const std::string emptyAsset = "asset_" + sha256Hex("");
  EXPECT_EQ(read.ids("attachment"), (std::vector<std::string>{
                                        "descriptor:" + bigAsset,
                                        "part:" + bigAsset + ":0",
                                        "part:" + bigAsset + ":1",
                                        "part:" + bigAsset + ":2",
                                        "descriptor:" + oneAsset,
                                        "part:" + oneAsset + ":0",
                                        "descriptor:" + emptyAsset,
                                    }));
  EXPECT_EQ(valueOf(read, "attachment", "descriptor:" + bigAsset),
            parseJSON(R"({"type":"descriptor","attachmentId":")" + bigAsset +
                      R"(","mimeType":"application/x","bytes":327680,"sha256":")" + sha256Hex(big) +
                      R"(","parts":3})"));
  EXPECT_EQ(valueOf(read, "attachment", "part:" + bigAsset + ":2"),
            parseJSON(R"({"type":"part","attachmentId":")" + bigAsset + R"(","index":2,"data":")" +
                      encodeBase64(big.substr(262144)) + "\"}"));
  EXPECT_EQ(valueOf(read, "attachment", "descriptor:" + oneAsset).text("mimeType", ""), "application/octet-stream");
  EXPECT_EQ(valueOf(read, "attachment", "descriptor:" + oneAsset).number("parts", 0), 1);
  EXPECT_EQ(valueOf(read, "attachment", "descriptor:" + emptyAsset).text("mimeType", "?"), "");
  EXPECT_EQ(valueOf(read, "attachment", "descriptor:" + emptyAsset).number("parts", -1), 0);
  std::size_t descriptorAt = 0, artifactAt = 0;
  for (std::size_t i = 0; i < read.records.size(); ++i) {
    if (read.records[i].text("id", "") == "descriptor:" + bigAsset) descriptorAt = i;
    if (read.records[i].text("id", "") == "artifact:a1") artifactAt = i;
  }
  EXPECT_EQ(artifactAt, descriptorAt + 4);
  EXPECT_EQ(*valueOf(read, "activity-state", "artifact:a1").find("artifact"),
            parseJSON(R"({"id":"a1","kind":"file","isDeleted":false,"deleted":false,"mimeType":"application/x",
                          "attachmentId":")" + bigAsset + "\"}"));
  EXPECT_TRUE(valueOf(read, "activity-state", "artifact:a4").find("artifact")->find("attachmentId")->isNull());
  EXPECT_EQ(read.ids("activity-state").size(), 18u);

  // Links: screen images let go of the link, known endpoints by text form.
  EXPECT_EQ(*valueOf(read, "activity-state", "link:l2").find("link"),
            parseJSON(R"({"id":"l2","kind":"rel","factId":"f1","observationId":null,"cardId":null,"artifactId":null,
                          "batchId":null})"));
  EXPECT_TRUE(read.has("activity-state", "link:l4"));
  EXPECT_TRUE(read.has("activity-state", "link:l6"));
  const std::string itemDigest = sha256Hex(R"(["b1","observation","a1"])");
  EXPECT_EQ(valueOf(read, "activity-state", "batch-item:" + itemDigest),
            parseJSON(R"({"type":"batch-item","item":{"batchId":"b1","itemKind":"observation","itemId":"a1"}})"));
  EXPECT_EQ(valueOf(read, "activity-state", "workline-assignment:c1"),
            parseJSON(R"({"type":"workline-assignment","assignment":{"cardId":"c1","worklineId":"w1",
                          "userCorrected":true}})"));
  EXPECT_EQ(valueOf(read, "recap", "rc1"), parseJSON(R"({"revision":0,"recap":{"id":"rc1","summary":"sum"}})"));
  EXPECT_EQ(read.ids("execution-evidence"),
            (std::vector<std::string>{"legacy-activity:misc_notes:0", "legacy-activity:misc_notes:1"}));
  EXPECT_EQ(*valueOf(read, "execution-evidence", "legacy-activity:misc_notes:0").find("input"),
            parseJSON(R"({"note":{"a":1},"label":"x"})"));
  EXPECT_EQ(valueOf(read, "execution-evidence", "legacy-activity:misc_notes:0").text("domain", ""), "activity");

  const std::pair<const char*, NativeLegacyImportCount> counts[] = {
      {"activity-state.fact", {3, 2, 1, {{"invalid_json", 1}}}},
      {"activity-state.observation", {2, 1, 1, {{"invalid_record", 1}}}},
      {"activity-state.card", {4, 2, 2, {{"invalid_record", 2}}}},
      {"activity-state.batch", {1, 1, 0, {}}},
      {"activity-state.artifact", {8, 4, 4, {{"excluded_or_orphaned", 1}, {"invalid_record", 3}}}},
      {"attachment", {7, 7, 0, {}}},
      {"activity-state.link", {6, 3, 3, {{"excluded_or_orphaned", 3}}}},
      {"activity-state.batch-item", {5, 2, 3, {{"excluded_or_orphaned", 2}, {"invalid_record", 1}}}},
      {"activity-state.workline-assignment", {2, 1, 1, {{"invalid_record", 1}}}},
      {"recap", {2, 1, 1, {{"invalid_record", 1}}}},
      {"unknown", {2, 0, 2, {{"unsupported_table", 2}}}},
      {"execution-evidence", {2, 2, 0, {}}},
  };
  for (const auto& [key, expected] : counts) EXPECT_EQ(read.count(key), expected) << key;
  // Exclusions and refused tables are counted without reports.
  EXPECT_EQ(reports.count("legacy_export_record_skipped legacy_attachment_path"), 2u);
  EXPECT_EQ(reports.count("legacy_export_record_skipped legacy_attachment_missing"), 1u);
  EXPECT_EQ(reports.count("legacy_export_record_skipped"), 10u);
}

TEST(NativeLegacyActivity, NoScreenImagesStillRecordsTheirCount) {
  LegacyProfile profile;
  profile.config("{}").database("activity.sqlite3",
                                "CREATE TABLE activity_artifacts(id TEXT, kind TEXT, is_deleted, file_path TEXT);");
  const auto built = buildProfile(profile);
  EXPECT_EQ(built.read.count("activity-state.artifact"),
            (NativeLegacyImportCount{0, 0, 0, {{"excluded_or_orphaned", 0}}}));
}

TEST(NativeLegacyActivity, AttachmentThroughALinkEndsTheBuild) {
  LegacyProfile profile;
  profile.config("{}")
      .database("activity.sqlite3",
                "CREATE TABLE activity_artifacts(id TEXT, kind TEXT, is_deleted, file_path TEXT);"
                "INSERT INTO activity_artifacts VALUES ('a', 'file', 0, 'activity-artifacts/in/x.bin');")
      .file("elsewhere/x.bin", "outside");
  fs::create_directories(profile / "activity-artifacts");
  fs::create_directory_symlink(profile / "elsewhere", profile / "activity-artifacts/in");
  EXPECT_EQ(buildFailure(profile, profile.scratch() / "out.zip"), "legacy_source_alias");
}

TEST(NativeLegacyActivity, CamelCaseNamesAndDecodedColumns) {
  const JSONValue::Object row = parseJSON(R"({"created_at":1,"content_json":"[1]","_lead":2,"two__parts":3,
      "é_x":4,"empty_json":null})")
                                    .dictionary();
  EXPECT_EQ(JSONValue(NativeLegacyActivity::camel(row)),
            parseJSON(R"({"createdAt":1,"content":[1],"Lead":2,"twoParts":3,"éX":4,"empty":null})"));
  auto code = [](const char* json) {
    try {
      NativeLegacyActivity::camel(parseJSON(json).dictionary());
    } catch (...) {
      return NativeFailureCode::of(std::current_exception());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(code(R"({"x_json":5})"), "legacy_invalid_record");
  EXPECT_EQ(code(R"({"x_json":"{"})"), "unknown:jsonerror");
}

}  // namespace
}  // namespace kw
