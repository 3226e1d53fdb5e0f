#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/preferences/NativeClientPreferences.h"
#include "tests/support/files/TemporaryFolder.h"

namespace fs = std::filesystem;
using kw::JSONValue;
using kw::NativeClientPreferences;
using kw::testing::modeOf;
using kw::testing::readFile;
using kw::testing::TemporaryFolder;
using kw::testing::writeFile;

namespace {

bool isValid(const JSONValue& preferences) {
  try {
    NativeClientPreferences::validate(preferences.dictionary());
    return true;
  } catch (const kw::NativeError& error) {
    EXPECT_EQ(error.message(), "invalid_local_preferences");
    EXPECT_FALSE(error.code().has_value());
    return false;
  }
}

bool isValidJSON(const std::string& json) { return isValid(kw::parseJSON(json)); }

JSONValue excludedApplications(int count) {
  JSONValue::Array items;
  for (int i = 0; i < count; ++i) {
    items.push_back(JSONValue::object({{"bundleID", "com.example.app" + std::to_string(i)}, {"name", "App"}}));
  }
  return JSONValue::object({{"captureExcludedApplications", JSONValue(std::move(items))}});
}

}  // namespace

TEST(NativeClientPreferences, KeySetsAreTheDocumentedOnes) {
  EXPECT_EQ(NativeClientPreferences::keys().size(), 20u);
  EXPECT_TRUE(NativeClientPreferences::keys().count("localWhisperExtraArgs"));
  EXPECT_FALSE(NativeClientPreferences::keys().count("analyticsInstallId"));
  EXPECT_EQ(NativeClientPreferences::analyticsKeys().size(), 2u);
}

TEST(NativeClientPreferences, ValidationTable) {
  struct Case {
    const char* json;
    bool valid;
  } cases[] = {
      {R"({})", true},
      {R"({"scale":0.25})", true},
      {R"({"scale":1})", true},
      {R"({"scale":0.2})", false},
      {R"({"scale":1.01})", false},
      {R"({"scale":"0.5"})", false},
      {R"({"ttsVolume":0})", true},
      {R"({"ttsVolume":-0.01})", false},
      {R"({"voiceTimeoutMs":15000})", true},
      {R"({"voiceTimeoutMs":300000})", true},
      {R"({"voiceTimeoutMs":14999})", false},
      {R"({"voiceTimeoutMs":300001})", false},
      {R"({"quietUntil":0})", true},
      {R"({"quietUntil":253402300799.5})", true},
      {R"({"quietUntil":253402300800})", false},
      {R"({"quietUntil":-1})", false},
      {R"({"alwaysOnTop":true,"followMouse":false})", true},
      {R"({"alwaysOnTop":1})", false},
      {R"({"alwaysOnTop":null})", false},
      {R"({"voiceLanguage":null})", false},
      {R"({"voiceLanguage":"","localWhisperExtraArgs":"--x 1"})", true},
      {R"({"speechOutputMode":"placeholder"})", true},
      {R"({"speechOutputMode":"TTS"})", false},
      {R"({"voiceHotkey":"caps-lock"})", true},
      {R"({"voiceHotkey":"right-alt"})", false},
      {R"({"debug":{}})", true},
      {R"({"debug":{"activitySamplingIntervalSeconds":30,"activitySamplingArtifactMode":"ephemeral",)"
       R"("activitySamplingArtifactRetentionDays":7,"activityAutoOrganizeIntervalMinutes":30,)"
       R"("activitySamplingMinTextDeltaRatio":1,"activitySamplingEnabled":false}})",
       true},
      {R"({"debug":{"activitySamplingIntervalSeconds":29}})", false},
      {R"({"debug":{"activityAutoOrganizeIntervalMinutes":20}})", false},
      {R"({"debug":{"activitySamplingArtifactRetentionDays":2}})", false},
      {R"({"debug":{"somethingElse":true}})", false},
      {R"({"debug":[]})", false},
      {R"({"analyticsInstallId":"0f8fad5b-d9cb-469f-a165-70867728950e"})", true},
      {R"({"analyticsInstallId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})", true},
      {R"({"analyticsInstallId":"0f8fad5bd9cb469fa16570867728950e"})", false},
      {R"({"analyticsInstallId":"not-a-uuid"})", false},
      {R"({"analyticsLastActiveDay":"2026-03-01"})", true},
      {R"({"analyticsLastActiveDay":"2026"})", false},
      {R"({"analyticsLastActiveDay":"2026-03-01\n"})", false},
      {R"({"somethingElse":true})", false},
      {R"({"scale":0.5,"unknown":null})", false},
      {R"({"captureExcludedApplications":[]})", true},
      {R"({"captureExcludedApplications":[{"bundleID":"com.a","name":"A"},{"bundleID":"com.b","name":"B"}]})", true},
      {R"({"captureExcludedApplications":[{"bundleID":"com.A","name":"A"},{"bundleID":"COM.a","name":"B"}]})", false},
      {R"({"captureExcludedApplications":[{"bundleID":"com.Ä","name":"A"},{"bundleID":"com.ä","name":"B"}]})", false},
      {R"({"captureExcludedApplications":[{"bundleID":"com.a","name":"A","icon":"x"}]})", false},
      {R"({"captureExcludedApplications":[{"bundleID":"com.a"}]})", false},
      {R"({"captureExcludedApplications":[{"bundleID":"com.a","name":""}]})", false},
      {R"({"captureExcludedApplications":[{"bundleID":"com.a","name":5}]})", false},
      {R"({"captureExcludedApplications":["com.a"]})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidJSON(c.json), c.valid) << c.json;
}

TEST(NativeClientPreferences, NumbersThatAreNotFiniteFailEveryRangeCheck) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const char* key : {"scale", "ttsVolume", "voiceTimeoutMs", "quietUntil"}) {
    EXPECT_FALSE(isValid(JSONValue::object({{key, nan}}))) << key;
    EXPECT_FALSE(isValid(JSONValue::object({{key, inf}}))) << key;
  }
  EXPECT_FALSE(
      isValid(JSONValue::object({{"debug", JSONValue::object({{"activitySamplingMinTextDeltaRatio", nan}})}})));
}

TEST(NativeClientPreferences, ExcludedApplicationLimits) {
  EXPECT_TRUE(isValid(excludedApplications(100)));
  EXPECT_FALSE(isValid(excludedApplications(101)));

  auto single = [](const std::string& bundleID) {
    return JSONValue::object({{"captureExcludedApplications",
                               JSONValue::array({JSONValue::object({{"bundleID", bundleID}, {"name", "A"}})})}});
  };
  EXPECT_TRUE(isValid(single(std::string(255, 'a'))));
  EXPECT_FALSE(isValid(single(std::string(256, 'a'))));
  std::string twoByte;
  for (int i = 0; i < 128; ++i) twoByte += "\xC3\xA9";  // é: 128 characters, 256 bytes
  EXPECT_FALSE(isValid(single(twoByte)));
}

class PreferencesFile : public ::testing::Test {
 protected:
  TemporaryFolder dir;
  fs::path url = dir / "native-client" / "preferences.json";
  void put(const std::string& bytes) {
    fs::create_directories(url.parent_path());
    writeFile(url, bytes);
  }
};

TEST_F(PreferencesFile, AnalyticsFieldsReadsOnlyAnalyticsMembersOfAnObjectFile) {
  EXPECT_TRUE(NativeClientPreferences::analyticsFields(url).empty());  // missing

  put(R"({"analyticsInstallId":"x","scale":0.5,"analyticsLastActiveDay":7})");
  auto fields = NativeClientPreferences::analyticsFields(url);
  EXPECT_EQ(JSONValue(fields), kw::parseJSON(R"({"analyticsInstallId":"x","analyticsLastActiveDay":7})"));

  for (const char* damaged : {"[1,2]", "{\"analyticsInstallId\":", "\"text\""}) {
    put(damaged);
    EXPECT_TRUE(NativeClientPreferences::analyticsFields(url).empty()) << damaged;
  }
}

TEST_F(PreferencesFile, SizeCapIsSixtyFourKibibytesInclusive) {
  const std::string head = R"({"analyticsInstallId":"0f8fad5b-d9cb-469f-a165-70867728950e","voiceLanguage":")";
  const std::string tail = "\"}";
  put(head + std::string(65536 - head.size() - tail.size(), 'a') + tail);
  EXPECT_EQ(NativeClientPreferences::analyticsFields(url).size(), 1u);
  put(head + std::string(65537 - head.size() - tail.size(), 'a') + tail);
  EXPECT_TRUE(NativeClientPreferences::analyticsFields(url).empty());
  EXPECT_FALSE(NativeClientPreferences::saveAnalyticsFields({{"analyticsLastActiveDay", "2026-01-01"}}, url));
}

TEST_F(PreferencesFile, SymbolicLinksAreNotRead) {
  const fs::path elsewhere = dir / "elsewhere.json";
  writeFile(elsewhere, R"({"analyticsInstallId":"x"})");
  fs::create_directories(url.parent_path());
  fs::create_symlink(elsewhere, url);
  EXPECT_TRUE(NativeClientPreferences::analyticsFields(url).empty());
  EXPECT_FALSE(NativeClientPreferences::saveAnalyticsFields({{"analyticsInstallId", "y"}}, url));
  EXPECT_EQ(readFile(elsewhere), R"({"analyticsInstallId":"x"})");
}

// A hard-linked copy of the profile (cp -al) keeps its settings, and a save
// replaces this name without writing through to the other one.
TEST_F(PreferencesFile, HardLinkedFileIsReadAndReplacedOnSave) {
  const fs::path copy = dir / "copy.json";
  put(R"({"analyticsInstallId":"x","scale":0.5})");
  fs::create_hard_link(url, copy);
  std::optional<JSONValue::Object> read = NativeClientPreferences::readObject(url);
  ASSERT_TRUE(read);
  EXPECT_EQ(JSONValue(*read), kw::parseJSON(R"({"analyticsInstallId":"x","scale":0.5})"));
  ASSERT_TRUE(NativeClientPreferences::saveAnalyticsFields({{"analyticsInstallId", "y"}}, url));
  EXPECT_EQ(kw::parseJSON(readFile(url)), kw::parseJSON(R"({"analyticsInstallId":"y","scale":0.5})"));
  EXPECT_EQ(readFile(copy), R"({"analyticsInstallId":"x","scale":0.5})");
}

TEST_F(PreferencesFile, SaveMergesAnalyticsMembersAndKeepsTheRest) {
  put(R"({"scale":0.75,"analyticsInstallId":"old","bogus":[1]})");
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  ASSERT_TRUE(NativeClientPreferences::saveAnalyticsFields({{"analyticsInstallId", id}, {"scale", 0.3}}, url));
  EXPECT_EQ(kw::parseJSON(readFile(url)),
            kw::parseJSON(R"({"scale":0.75,"analyticsInstallId":")" + id + R"(","bogus":[1]})"));
  EXPECT_EQ(modeOf(url), 0600u);
}

TEST_F(PreferencesFile, SaveRefusesANonObjectFileAndCreatesAMissingOne) {
  put("[1,2]");
  EXPECT_FALSE(NativeClientPreferences::saveAnalyticsFields({{"analyticsInstallId", "x"}}, url));
  EXPECT_EQ(readFile(url), "[1,2]");

  const fs::path fresh = dir / "profile" / "native-client" / "preferences.json";
  ASSERT_TRUE(NativeClientPreferences::saveAnalyticsFields(
      {{"analyticsLastActiveDay", "2026-03-01"}, {"followMouse", false}}, fresh));
  EXPECT_EQ(kw::parseJSON(readFile(fresh)), kw::parseJSON(R"({"analyticsLastActiveDay":"2026-03-01"})"));
  EXPECT_EQ(modeOf(fresh.parent_path()), 0700u);
  EXPECT_EQ(modeOf(dir / "profile"), 0700u);
}
