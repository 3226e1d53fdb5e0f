#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/features/transfer/LegacyProfileFixture.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using testing::buildFailure;
using testing::buildProfile;
using testing::encryptV10;
using testing::LegacyProfile;
using testing::ReportLog;
using testing::testKey;

JSONValue evidenceOf(const std::string& id, const JSONValue& input) {
  JSONValue::Object value = parseJSON(R"({"domain":"history","execution":"historical","status":"completed",
      "originalStatus":"legacy_record","occurredAt":null,"sessionId":null,"sourceDeviceId":null,"result":null,
      "errorCode":null,"acknowledged":null})")
                                .dictionary();
  value["operationId"] = JSONValue(id);
  value["input"] = input;
  return JSONValue(std::move(value));
}

TEST(NativeLegacySoul, FilesBecomeRecordsByTheirNames) {
  LegacyProfile profile;
  profile.config("{}")
      .file("agent_soul/b.md", "lower")
      .file("agent_soul/Z.MD", "upper first")
      .file("agent_soul/sessions/s1.md", "continuity")
      .file("agent_soul/sessions/deep/old.md", "deeper")
      .file("agent_soul/notes/n.md", "elsewhere")
      .file("agent_soul/character/state.json", R"({"mood":"warm"})")
      .file("agent_soul/USER.profile-reflection.json", "[1,2]")
      .file("agent_soul/character/events.jsonl", "{\"e\":1}\n\n  \t\n{bad\n{\"e\":3}\n")
      .file("agent_soul/log.jsonl", "{\"a\":1}\r\n\"two\"\n")
      .file("agent_soul/secret.json", encryptV10(R"({"hidden":true})", testKey('k')))
      .file("agent_soul/.hidden", "\xff\xfe")
      .file("agent_soul/bad.md", "\xc0");
  ReportLog reports;
  std::vector<SecureBytes> keys;
  keys.push_back(testKey('k'));
  const auto built = buildProfile(profile, std::move(keys));
  const auto& read = built.read;

  // Upper-case names first, then in code point order, depth first.
  std::vector<std::string> order;
  for (const JSONValue& r : read.records) order.push_back(r.text("kind", "") + " " + r.text("id", ""));
  EXPECT_EQ(order, (std::vector<std::string>{
                       "business-settings settings",
                       "onboarding-fact onboarding",
                       "profile state",
                       "memory Z.MD",
                       "memory b.md",
                       "character-event legacy-file:character/events.jsonl:0",
                       "character-event legacy-file:character/events.jsonl:2",
                       "character state",
                       "execution-evidence legacy-file:log.jsonl:0",
                       "execution-evidence legacy-file:log.jsonl:1",
                       "execution-evidence legacy-file:notes/n.md",
                       "execution-evidence legacy-file:secret.json",
                       "execution-evidence legacy-file:sessions/deep/old.md",
                       "continuity s1.md",
                   }));

  const fs::path note = profile / "agent_soul/Z.MD";
  const auto stamp = NativeLegacyProfilePackage::stamp(note);
  EXPECT_EQ(*read.record("memory", "Z.MD").find("value"),
            parseJSON(R"({"file":"Z.MD","content":"upper first","revision":0,"deleted":false,"updatedAt":)" +
                      std::to_string(stamp.seconds * 1000 + stamp.nanos / 1000000) + "}"));
  EXPECT_EQ(read.record("continuity", "s1.md").find("value")->text("file", ""), "s1.md");
  EXPECT_EQ(*read.record("character", "state").find("value"),
            parseJSON(R"({"revision":0,"state":{"mood":"warm"},"attunement":null})"));
  EXPECT_EQ(*read.record("profile", "state").find("value"), parseJSON(R"({"revision":0,"state":[1,2]})"));
  EXPECT_EQ(*read.record("character-event", "legacy-file:character/events.jsonl:2").find("value"),
            parseJSON(R"({"event":{"e":3}})"));
  EXPECT_EQ(*read.record("execution-evidence", "legacy-file:sessions/deep/old.md").find("value"),
            evidenceOf("legacy-file:sessions/deep/old.md", JSONValue("deeper")));
  EXPECT_EQ(*read.record("execution-evidence", "legacy-file:log.jsonl:1").find("value"),
            evidenceOf("legacy-file:log.jsonl:1", JSONValue("two")));
  EXPECT_EQ(*read.record("execution-evidence", "legacy-file:secret.json").find("value"),
            evidenceOf("legacy-file:secret.json", parseJSON(R"({"hidden":true})")));

  // The broken line keeps its index; unreadable text is skipped by kind.
  EXPECT_EQ(read.count("character-event"), (NativeLegacyImportCount{3, 2, 1, {{"invalid_json", 1}}}));
  EXPECT_EQ(read.count("memory"), (NativeLegacyImportCount{3, 2, 1, {{"invalid_json", 1}}}));
  EXPECT_EQ(read.count("execution-evidence"), (NativeLegacyImportCount{6, 5, 1, {{"invalid_json", 1}}}));
  EXPECT_EQ(reports.count("legacy_export_record_skipped"), 3u);
}

TEST(NativeLegacySoul, CharacterStateThatIsNoObjectIsSkipped) {
  LegacyProfile profile;
  profile.config("{}").file("agent_soul/character/state.json", "[1]");
  const auto built = buildProfile(profile);
  EXPECT_EQ(built.read.count("character"), (NativeLegacyImportCount{1, 0, 1, {{"invalid_record", 1}}}));
}

TEST(NativeLegacySoul, LinksAndUnreadableNamesBelowTheFolder) {
  {
    LegacyProfile profile;
    profile.config("{}").file("agent_soul/real.md", "x");
    fs::create_symlink(profile / "agent_soul/real.md", profile / "agent_soul/link.md");
    EXPECT_EQ(buildFailure(profile, profile.scratch() / "out.zip"), "legacy_source_alias");
  }
  {
    LegacyProfile profile;
    profile.config("{}").file("agent_soul/a.md", "x").file("agent_soul/\xff.md", "y");
    const auto built = buildProfile(profile);
    EXPECT_EQ(built.read.count("memory"), (NativeLegacyImportCount{2, 1, 1, {{"unreadable_source", 1}}}));
  }
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// Each failure that a file's conversion absorbs is counted under the reason
// derived from its code; a document nested too deep is a syntax failure,
// not a stack overflow.
TEST(NativeLegacySoul, SkipReasonsFollowTheFailure) {
  LegacyProfile profile;
  profile.config("{}")
      .file("agent_soul/sealed.json", encryptV10("{}", testKey('q')))
      .file("agent_soul/short.json", "v10" + std::string(17, 'x'))
      .file("agent_soul/syntax.json", "{")
      .file("agent_soul/deep.json", std::string(10000, '[') + std::string(10000, ']'))
      .file("agent_soul/bytes.txt", "\xff")
      .file("agent_soul/envelope.json", R"({"version":1,"encrypted":"not base64"})")
      .file("agent_soul/\xfe", "x");
  ReportLog reports;
  const auto built = buildProfile(profile);
  EXPECT_EQ(built.read.count("execution-evidence"),
            (NativeLegacyImportCount{7, 0, 7,
                                     {{"decryption_failed", 2},
                                      {"invalid_json", 3},
                                      {"invalid_record", 1},
                                      {"unreadable_source", 1}}}));
  EXPECT_EQ(reports.count("legacy_export_record_skipped"), 7u);
  EXPECT_EQ(reports.count("legacy_export_record_skipped legacy_decryption_failed"), 2u);
  EXPECT_EQ(reports.count("legacy_export_record_skipped unknown:jsonerror"), 2u);
}

}  // namespace
}  // namespace kw
