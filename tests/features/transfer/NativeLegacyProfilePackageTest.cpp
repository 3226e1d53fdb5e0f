#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/features/transfer/LegacyProfileFixture.h"
#include "features/transfer/NativeLegacyProfilePackage.h"
#include "services/NativeFailureCode.h"
#include "support/async/Async.h"
#include "support/async/CancellationError.h"
#include "support/async/ManualExecutor.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/Base64.h"
#include "support/base/Digest.h"
#include "support/calendar/Calendar.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using testing::buildFailure;
using testing::buildProfile;
using testing::encryptV10;
using testing::entriesOf;
using testing::LegacyProfile;
using testing::ReportLog;
using testing::testKey;

NativeLegacyImportCount count(std::int64_t read, std::int64_t imported, std::int64_t skipped,
                              std::map<std::string, std::int64_t> reasons = {}) {
  return {read, imported, skipped, std::move(reasons)};
}

std::string codeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    return NativeFailureCode::of(std::current_exception());
  }
  return "no failure";
}

// --- Package format ---

TEST(NativeLegacyProfilePackage, ConfigAloneGivesTwoRecordsAndAVerifiableManifest) {
  LegacyProfile profile;
  profile.config(R"({"uiLanguage":"en-US","aiApiKey":"sk-secret"})");
  const auto built = buildProfile(profile);
  const auto& read = built.read;

  EXPECT_EQ(read.entryNames, (std::vector<std::string>{"records.jsonl", "manifest.json"}));
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].text("kind", ""), "business-settings");
  EXPECT_EQ(read.records[1].text("kind", ""), "onboarding-fact");
  // Every line is compact with sorted keys: "id" first, "version" last.
  EXPECT_EQ(read.recordsText.rfind("{\"id\":\"settings\",\"kind\":\"business-settings\",\"value\":{", 0), 0u);
  EXPECT_NE(read.recordsText.find("},\"version\":1}\n{\"id\":\"onboarding\""), std::string::npos);
  EXPECT_EQ(read.recordsText.find("sk-secret"), std::string::npos);

  EXPECT_EQ(read.manifest, parseJSON(R"({"checksum":")" + sha256Hex(read.recordsText) + R"(","counts":{
      "business-settings":{"imported":1,"read":1,"reasons":{},"skipped":0},
      "onboarding-fact":{"imported":1,"read":1,"reasons":{},"skipped":0}},
      "recordCount":2,"sourceVersion":"1.3.5","version":1})"));
  EXPECT_EQ(read.manifestText.rfind("{\"checksum\":", 0), 0u);
  EXPECT_NE(read.manifestText.back(), '\n');

  EXPECT_EQ(built.package.importId, NativeLegacyProfilePackage::hashFile(profile.scratch() / "out.zip"));
  EXPECT_EQ(built.package.counts.at("business-settings"), count(1, 1, 0));
  struct stat st {};
  ASSERT_EQ(::stat((profile.scratch() / "out.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the package stays next to the output: the working folder is gone.
  EXPECT_EQ(entriesOf(profile.scratch()), (std::vector<std::string>{"out.zip", "profile"}));

  const std::string zip = (profile.scratch() / "out.zip").string();
  EXPECT_EQ(std::system(("unzip -tq " + zip + " >/dev/null").c_str()), 0);
  // The same inputs give the same archive, byte for byte.
  const std::string first = testing::readFile(zip);
  buildProfile(profile);
  EXPECT_EQ(testing::readFile(zip), first);
}

TEST(NativeLegacyProfilePackage, CredentialsAreDroppedAtEveryDepth) {
  LegacyProfile profile;
  profile.config("{}").file("agent_soul/tools.json",
                            R"({"apiKey":"a","APIKEY":"b","apiKeyHint":"kept","nested":{"list":[
                               {"Token":"t","name":"one"},{"password":"p","name":"two"}],"sessionToken":"s"}})");
  const auto built = buildProfile(profile);
  EXPECT_EQ(built.read.record("execution-evidence", "legacy-file:tools.json").find("value")->find("input") != nullptr,
            true);
  EXPECT_EQ(*built.read.record("execution-evidence", "legacy-file:tools.json").find("value")->find("input"),
            parseJSON(R"({"apiKeyHint":"kept","nested":{"list":[{"name":"one"},{"name":"two"}]}})"));
}

// --- Configuration records ---

TEST(NativeLegacyProfilePackage, SettingsAndOnboardingFromConfig) {
  const std::string zone = systemTimeZoneIdentifier();
  auto settings = [&](const std::string& body) {
    return parseJSON(R"({"revision":0,"settings":{"timeZone":")" + zone + "\"," + body + "}}");
  };
  const std::string defaults =
      R"("uiLanguage":"system","proactive":{"enabled":true,"interrupt":"direct","maxSilenceMinutes":60},
         "activity":{"semanticAnalysisEnabled":false},"reflection":{"enabled":false})";
  struct Case {
    const char* what;
    std::string config;
    std::optional<JSONValue> settings;  // none: skipped as invalid_record
    JSONValue onboarding;
  };
  const JSONValue noOnboarding =
      parseJSON(R"({"completedAt":null,"completedVia":null,"welcomeSentAt":null,"welcome":null})");
  const Case cases[] = {
      {"null members take their defaults", R"({"uiLanguage":null})", settings(defaults), noOnboarding},
      {"a proactive array counts as an empty object", R"({"proactive":[1,2]})", settings(defaults), noOnboarding},
      {"given values are carried unchecked",
       R"({"uiLanguage":"ja-JP","proactive":{"enabled":false,"interrupt":"anything","maxSilenceMinutes":-5.0},
           "debug":{"activitySemanticAnalysisEnabled":true,"userProfileReflectionEnabled":true},
           "onboarding":{"completedAt":"2024-01-01","extra":1}})",
       settings(R"("uiLanguage":"ja-JP","proactive":{"enabled":false,"interrupt":"anything","maxSilenceMinutes":-5},
                  "activity":{"semanticAnalysisEnabled":true},"reflection":{"enabled":true})"),
       parseJSON(R"({"completedAt":"2024-01-01","completedVia":null,"welcomeSentAt":null,"welcome":null})")},
      {"a text where minutes belong skips only the settings", R"({"proactive":{"maxSilenceMinutes":"60"}})",
       std::nullopt, noOnboarding},
      {"a number where a switch belongs skips only the settings", R"({"debug":{"userProfileReflectionEnabled":1}})",
       std::nullopt, noOnboarding},
      {"a null onboarding member stays null", R"({"onboarding":{"completedVia":null,"welcomeSentAt":7}})",
       settings(defaults),
       parseJSON(R"({"completedAt":null,"completedVia":null,"welcomeSentAt":7,"welcome":null})")},
  };
  for (const Case& c : cases) {
    LegacyProfile profile;
    profile.config(c.config);
    const auto built = buildProfile(profile);
    if (c.settings) {
      EXPECT_EQ(*built.read.record("business-settings", "settings").find("value"), *c.settings) << c.what;
    } else {
      EXPECT_FALSE(built.read.has("business-settings", "settings")) << c.what;
      EXPECT_EQ(built.read.count("business-settings"), count(1, 0, 1, {{"invalid_record", 1}})) << c.what;
    }
    EXPECT_EQ(*built.read.record("onboarding-fact", "onboarding").find("value"), c.onboarding) << c.what;
  }
}

TEST(NativeLegacyProfilePackage, UnusableConfigWritesNothingAndFails) {
  struct Case {
    const char* what;
    std::string config;
    const char* reason;
  };
  const Case cases[] = {
      {"not JSON", "{nope", "invalid_json"},
      {"not UTF-8", "{\"uiLanguage\":\"\xff\"}", "invalid_json"},
      {"a bare string", "\"text\"", "invalid_record"},
      {"nested ten thousand deep", std::string(10000, '[') + std::string(10000, ']'), "invalid_json"},
      {"encrypted with no key", encryptV10("{}", testKey('a')), "decryption_failed"},
  };
  for (const Case& c : cases) {
    LegacyProfile profile;
    profile.config(c.config);
    ReportLog reports;
    EXPECT_EQ(buildFailure(profile, profile.scratch() / "out.zip"), "legacy_source_unreadable") << c.what;
    EXPECT_EQ(reports.count("legacy_export_record_skipped"), 2u) << c.what;
    EXPECT_EQ(reports.count("legacy_export_failed legacy_source_unreadable export error"), 1u) << c.what;
    EXPECT_EQ(entriesOf(profile.scratch()), std::vector<std::string>{"profile"}) << c.what;
  }
}

TEST(NativeLegacyProfilePackage, ParseReadsJSONEncryptedValuesAndEnvelopes) {
  const SecureBytes first = testKey('a');
  const SecureBytes second = testKey('B');
  std::vector<SecureBytes> keys;
  keys.push_back(first);
  keys.push_back(second);
  const std::string onlySecond = encryptV10(R"({"k":"v"})", second);
  struct Case {
    const char* what;
    std::string data;
    std::vector<SecureBytes> keys;
    std::string expected;  // JSON, or the failure code
  };
  std::vector<Case> cases;
  cases.push_back({"a value only the second key decrypts", onlySecond, keys, R"({"k":"v"})"});
  cases.push_back({"a fragment under encryption", encryptV10("42", first), keys, "42"});
  cases.push_back({"v10 of 3 + 15 bytes", "v10" + std::string(15, 'x'), keys, "legacy_decryption_failed"});
  cases.push_back({"v10 with no keys", onlySecond, {}, "legacy_decryption_failed"});
  cases.push_back({"v10 under neither key", encryptV10("{}", testKey('z')), keys, "legacy_decryption_failed"});
  cases.push_back({"an envelope of a v10 value",
                   R"({"version":1,"encrypted":")" + encodeBase64(onlySecond) + "\"}", keys, R"({"k":"v"})"});
  cases.push_back({"an envelope of an envelope",
                   R"({"version":1.0,"encrypted":")" +
                       encodeBase64(R"({"version":1,"encrypted":")" + encodeBase64("[1]") + "\"}") + "\"}",
                   keys, "[1]"});
  cases.push_back({"a third member makes an ordinary object", R"({"version":1,"encrypted":"AA==","x":0})", keys,
                   R"({"version":1,"encrypted":"AA==","x":0})"});
  cases.push_back({"a non-text payload is the object itself", R"({"version":1,"encrypted":5})", keys,
                   R"({"version":1,"encrypted":5})"});
  cases.push_back({"base64 with a line break", "{\"version\":1,\"encrypted\":\"AA\\n==\"}", keys,
                   "legacy_invalid_record"});
  cases.push_back({"a bare string", "\"hello\"", keys, "\"hello\""});
  cases.push_back({"not UTF-8", "\"\xc3\x28\"", keys, "legacy_invalid_json"});
  cases.push_back({"not JSON", "{", keys, "unknown:jsonerror"});
  for (const Case& c : cases) {
    std::string got;
    try {
      got = writeJSON(NativeLegacyProfilePackage::parse(c.data, c.keys));
    } catch (...) {
      got = NativeFailureCode::of(std::current_exception());
    }
    const std::optional<JSONValue> expected = tryParseJSON(c.expected);
    EXPECT_EQ(got, expected ? writeJSON(*expected) : c.expected) << c.what;
  }
}

// --- Checks before the build ---

TEST(NativeLegacyProfilePackage, SourceAndOutputChecks) {
  struct Case {
    const char* what;
    std::function<void(LegacyProfile&)> prepare;
    std::function<fs::path(const LegacyProfile&)> output;
    const char* code;
  };
  auto beside = [](const LegacyProfile& p) { return p.scratch() / "out.zip"; };
  const Case cases[] = {
      {"a migrated profile", [](LegacyProfile& p) { p.file("migration.json", "{}"); }, beside,
       "profile_source_not_supported"},
      {"a history profile", [](LegacyProfile& p) { p.file("history-profile.json", "{}"); }, beside,
       "profile_source_not_supported"},
      {"no config.json", [](LegacyProfile& p) { fs::remove(p / "config.json"); }, beside,
       "profile_source_not_supported"},
      {"the output is the source in other letters", {},
       [](const LegacyProfile& p) { return p.scratch() / "PROFILE"; }, "legacy_output_inside_source"},
      {"the output lies inside the source", {}, [](const LegacyProfile& p) { return p / "sub/../out.zip"; },
       "legacy_output_inside_source"},
      {"something is at the output", [](LegacyProfile& p) { testing::writeFile(p.scratch() / "out.zip", "x"); },
       beside, "migration_output_exists"},
      {"the output's folder is missing", {}, [](const LegacyProfile& p) { return p.scratch() / "none/out.zip"; },
       "legacy_source_unreadable"},
      {"the source is reached through a linked folder",
       [](LegacyProfile& p) { fs::create_directory_symlink(p.path(), p.scratch() / "link"); },
       [](const LegacyProfile& p) { return p.scratch() / "out.zip"; }, "legacy_source_alias"},
  };
  for (const Case& c : cases) {
    LegacyProfile profile;
    profile.config("{}");
    if (c.prepare) c.prepare(profile);
    const auto before = entriesOf(profile.scratch());
    fs::path source = profile.path();
    if (fs::exists(profile.scratch() / "link")) source = profile.scratch() / "link";
    std::string code;
    try {
      NativeLegacyProfilePackage::build(source, c.output(profile), {});
      code = "no failure";
    } catch (...) {
      code = NativeFailureCode::of(std::current_exception());
    }
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(entriesOf(profile.scratch()), before) << c.what;
  }
  // A sibling whose name only begins with the source's name is outside it.
  LegacyProfile profile;
  profile.config("{}");
  const fs::path sibling = profile.scratch() / "profile-export";
  fs::create_directory(sibling);
  NativeLegacyProfilePackage::build(profile.path().string() + "/", sibling / "out.zip", {});
  EXPECT_TRUE(fs::exists(sibling / "out.zip"));
}

// --- Changes and cancellation during the build ---

TEST(NativeLegacyProfilePackage, SourceChangedDuringTheBuildFails) {
  struct Case {
    const char* what;
    std::function<void(const LegacyProfile&, const fs::path& justRead)> change;
  };
  const Case cases[] = {
      {"a file below agent_soul touched after its read",
       [](const LegacyProfile& p, const fs::path& read) {
         if (read.filename() == "note.md")
           fs::last_write_time(read, fs::last_write_time(read) + std::chrono::seconds(5));
       }},
      {"a file added below agent_soul",
       [](const LegacyProfile& p, const fs::path& read) {
         if (read.filename() == "note.md") testing::writeFile(p / "agent_soul/late.md", "late");
       }},
      {"a database replaced after it was copied",
       [](const LegacyProfile& p, const fs::path& read) {
         if (read.filename() == "config.json" && !fs::exists(p.scratch() / "swapped")) {
           testing::writeFile(p.scratch() / "swapped", "");
           testing::sqlite(p.scratch() / "new.sqlite3", "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
           fs::rename(p.scratch() / "new.sqlite3", p / "todo.sqlite3");
         }
       }},
  };
  for (const Case& c : cases) {
    LegacyProfile profile;
    profile.config("{}").file("agent_soul/note.md", "hello");
    profile.database("todo.sqlite3", "CREATE TABLE tasks(title TEXT); INSERT INTO tasks VALUES ('a');");
    ReportLog reports;
    const std::string code = buildFailure(profile, profile.scratch() / "out.zip", {},
                                          [&](const fs::path& read) { c.change(profile, read); });
    EXPECT_EQ(code, "migration_source_changed") << c.what;
    EXPECT_EQ(reports.count("legacy_export_failed migration_source_changed export error"), 1u) << c.what;
    std::vector<std::string> left = entriesOf(profile.scratch());
    std::erase(left, "swapped");
    EXPECT_EQ(left, std::vector<std::string>{"profile"}) << c.what;
  }
}

TEST(NativeLegacyProfilePackage, CancellationLeavesNothingAndReportsNothing) {
  // Each poll in turn: the build is stopped at every point where it checks.
  for (int stopAt = 1;; ++stopAt) {
    LegacyProfile profile;
    profile.config("{}").file("agent_soul/note.md", "hello");
    profile.database("todo.sqlite3", "CREATE TABLE tasks(title TEXT); INSERT INTO tasks VALUES ('a');");
    ReportLog reports;
    int polls = 0;
    std::string code;
    try {
      NativeLegacyProfilePackage::build(profile.path(), profile.scratch() / "out.zip", {}, [&] {
        if (++polls == stopAt) throw CancellationError();
      });
      code = "finished";
    } catch (const CancellationError&) {
      code = "cancelled";
    }
    if (code == "finished") {
      EXPECT_GT(stopAt, 10);
      break;
    }
    EXPECT_EQ(entriesOf(profile.scratch()), std::vector<std::string>{"profile"}) << "stopped at poll " << stopAt;
    EXPECT_EQ(reports.count("legacy_export_failed"), 0u) << "stopped at poll " << stopAt;
  }
}

TEST(NativeLegacyProfilePackage, BackgroundBuildStopsWhenItsTaskIsCancelled) {
  LegacyProfile profile;
  profile.config("{}").file("agent_soul/note.md", "hello");
  ManualExecutor executor;
  ThreadPoolExecutor pool(1);
  std::promise<void> reading;
  std::promise<void> cancelled;
  auto gate = cancelled.get_future().share();
  bool signalled = false;
  auto handle = spawn(executor, NativeLegacyProfilePackage::buildInBackground(
                                    profile.path(), profile.scratch() / "out.zip", {},
                                    [&](const fs::path&) {
                                      if (!signalled) {
                                        signalled = true;
                                        reading.set_value();
                                        gate.wait();
                                      }
                                    },
                                    pool));
  executor.runUntilIdle();
  reading.get_future().wait();  // the build is inside its first read
  handle.cancel();
  cancelled.set_value();
  ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
  EXPECT_THROW(handle.get(), CancellationError);
  EXPECT_EQ(entriesOf(profile.scratch()), std::vector<std::string>{"profile"});
}

// --- Source checks ---

TEST(NativeLegacyProfilePackage, RegularStampAndHashChecks) {
  testing::TempFolder folder;
  testing::writeFile(folder / "file", "x");
  testing::writeFile(folder / "empty", "");
  fs::create_directory(folder / "dir");
  fs::create_symlink(folder / "file", folder / "link");
  fs::create_directory_symlink(folder / "dir", folder / "dirlink");
  testing::writeFile(folder / "dir/inner", "y");
  struct Case {
    fs::path url;
    bool directory;
    const char* code;
  };
  const Case cases[] = {
      {folder / "file", false, "no failure"},
      {folder / "dir", true, "no failure"},
      {"/", true, "no failure"},
      {folder / "missing", false, "legacy_source_unreadable"},
      {folder / "dir", false, "legacy_source_unreadable"},
      {folder / "file", true, "legacy_source_unreadable"},
      {folder / "link", false, "legacy_source_alias"},
      {folder / "dirlink/inner", false, "legacy_source_alias"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(codeOf([&] { NativeLegacyProfilePackage::regular(c.url, c.directory); }), c.code) << c.url;

  EXPECT_EQ(NativeLegacyProfilePackage::hashFile(folder / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The same length and time under a new inode is another file.
  const auto before = NativeLegacyProfilePackage::stamp(folder / "file");
  const auto time = fs::last_write_time(folder / "file");
  testing::writeFile(folder / "copy", "x");
  fs::last_write_time(folder / "copy", time);
  fs::rename(folder / "copy", folder / "file");
  const auto after = NativeLegacyProfilePackage::stamp(folder / "file");
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.nanos, before.nanos);
  EXPECT_FALSE(after == before);

  ReportLog reports;
  NativeLegacyProfilePackage::cleanup(folder / "missing");
  NativeLegacyProfilePackage::cleanup(folder / "dir");
  EXPECT_FALSE(fs::exists(folder / "dir"));
  EXPECT_TRUE(reports.lines().empty());
}

}  // namespace
}  // namespace kw
