#include "support/documents/ClientData.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "support/base/Base64.h"
#include "support/documents/ClientDataTexts.h"
#include "tests/support/documents/DocumentFixtures.h"

namespace kw {
namespace {

using testing::changedDocument;
using testing::jsonAsDocumentText;

struct Decoder {
  const char* name;
  std::function<void(std::string_view)> decode;  // with the document's own name
  std::string_view embedded;
};

std::vector<Decoder> decoders() {
  return {
      {"catalog", [](std::string_view t) { ClientData::decodeCatalog(t); }, client_data_text::catalog},
      {"theme", [](std::string_view t) { ClientData::decodeTheme(t); }, client_data_text::theme},
      {"optional-capabilities", [](std::string_view t) { ClientData::decodeOptionalCapabilities(t); },
       client_data_text::optionalCapabilities},
      {"capture-privacy", [](std::string_view t) { ClientData::decodeCapturePrivacy(t); },
       client_data_text::capturePrivacy},
      {"onboarding-occupation", [](std::string_view t) { ClientData::decodeOnboardingOccupation(t); },
       client_data_text::onboardingOccupation},
      {"distribution", [](std::string_view t) { ClientData::decodeDistribution(t); }, client_data_text::distribution},
  };
}

std::string failureOf(const Decoder& d, std::string_view text) {
  try {
    d.decode(text);
  } catch (const ClientDataError& e) {
    return e.what();
  }
  return "";
}

TEST(ClientDataTest, CompiledDocumentsAreSingleLineBase64OfCompactJSONWithTheVersionFirst) {
  for (const Decoder& d : decoders()) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.embedded.find_first_of(" \n\r\t"), std::string_view::npos);
    std::optional<std::string> json = decodeBase64Strict(d.embedded);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->rfind("{\"schemaVersion\":1,", 0), 0u);
    EXPECT_EQ(json->find('\n'), std::string::npos);
    EXPECT_NO_THROW(d.decode(d.embedded));
  }
}

// Every way a document can be broken stops the program with a message that
// names the document; the version is checked before the record.
TEST(ClientDataTest, BrokenDocumentsFailWithTheirNameAndReason) {
  struct Case {
    const char* what;
    std::function<std::string(std::string_view embedded)> text;
    std::vector<std::string> expected;  // parts of the message after the name
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"version 2",
       [](std::string_view e) { return changedDocument(e, [](JSONValue::Object& o) { o["schemaVersion"] = 2; }); },
       {"Unsupported schemaVersion: 2"},
       {}},
      {"no version, nothing else either",
       [](std::string_view) { return jsonAsDocumentText("{\"x\":1}"); },
       {"schemaVersion"},
       {"colors", "entries", "items", "applications", "question"}},
      {"version as text",
       [](std::string_view e) { return changedDocument(e, [](JSONValue::Object& o) { o["schemaVersion"] = "1"; }); },
       {"schemaVersion"},
       {}},
      {"fractional version",
       [](std::string_view e) { return changedDocument(e, [](JSONValue::Object& o) { o["schemaVersion"] = 1.5; }); },
       {"schemaVersion"},
       {}},
      {"version 2 and an unreadable record",
       [](std::string_view) { return jsonAsDocumentText("{\"schemaVersion\":2}"); },
       {"Unsupported schemaVersion: 2"},
       {}},
      {"not JSON",
       [](std::string_view) { return jsonAsDocumentText("{\"schemaVersion\":1,"); },
       {"not valid JSON"},
       {}},
      {"top level array", [](std::string_view) { return jsonAsDocumentText("[1]"); }, {"object"}, {}},
      {"line break in the base64",
       [](std::string_view e) { return std::string(e.substr(0, 8)) + "\n" + std::string(e.substr(8)); },
       {"base64"},
       {}},
      {"version only", [](std::string_view) { return jsonAsDocumentText("{\"schemaVersion\":1}"); }, {"No value"}, {}},
  };
  for (const Decoder& d : decoders()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(d.name) + ": " + c.what);
      std::string message = failureOf(d, c.text(d.embedded));
      EXPECT_EQ(message.rfind("client-data/" + std::string(d.name) + ".json: ", 0), 0u) << message;
      for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
      for (const std::string& part : c.absent) EXPECT_EQ(message.find(part), std::string::npos) << message;
    }
  }
}

TEST(ClientDataTest, VersionWrittenAsOnePointZeroIsAccepted) {
  for (const Decoder& d : decoders()) {
    SCOPED_TRACE(d.name);
    std::string json = *decodeBase64Strict(d.embedded);
    json.replace(0, std::string("{\"schemaVersion\":1").size(), "{\"schemaVersion\":1.0");
    EXPECT_EQ(failureOf(d, encodeBase64(json)), "");
  }
}

TEST(ClientDataTest, ThemeMissingAFieldAnywhereFailsAndNamesIt) {
  std::string text = changedDocument(client_data_text::theme,
                                     [](JSONValue::Object& o) { o["spacing"].mutableObject()->erase("titlebar"); });
  try {
    ClientData::decodeTheme(text);
    FAIL() << "decoded";
  } catch (const ClientDataError& e) {
    EXPECT_NE(std::string(e.what()).find("titlebar"), std::string::npos) << e.what();
  }
  std::string nullColour = changedDocument(
      client_data_text::theme, [](JSONValue::Object& o) { (*o["motion"].mutableObject())["curve"] = nullptr; });
  EXPECT_THROW(ClientData::decodeTheme(nullColour), ClientDataError);
}

TEST(ClientDataTest, ThemeHoldsTheDesignTokens) {
  const ClientTheme& theme = ClientData::theme();
  EXPECT_EQ(theme.schemaVersion, 1);
  ASSERT_EQ(theme.colors.light.size(), 26u);
  EXPECT_EQ(theme.colors.dark, theme.colors.light);
  for (const auto& [name, rgba] : theme.colors.light) EXPECT_EQ(rgba.size(), 4u) << name;
  EXPECT_EQ(theme.colors.light.at("bubbleFillTop"), (std::vector<double>{1, 252.0 / 255, 245.0 / 255, 1}));
  EXPECT_EQ(theme.colors.light.at("hover"), (std::vector<double>{0.27, 0.24, 0.21, 0.035}));
  EXPECT_EQ(theme.fontSizes.figure, 22);
  EXPECT_EQ(theme.spacing.titlebar, 52);
  EXPECT_EQ(theme.radii.floating, 16);
  EXPECT_EQ(theme.shadow.floating.color, (std::vector<double>{0.27, 0.24, 0.21, 0.08}));
  EXPECT_EQ(theme.shadow.floating.y, 2);
  EXPECT_EQ(theme.motion.curve, (std::vector<double>{0.2, 0, 0, 1}));
  EXPECT_EQ(theme.motion.insertionOffset, 4);
}

TEST(ClientDataTest, ThemeColourChecksAreLeftToItsReaders) {
  std::string text = changedDocument(client_data_text::theme, [](JSONValue::Object& o) {
    auto& light = *(*o["colors"].mutableObject())["light"].mutableObject();
    light["unlisted"] = JSONValue::array({0.5});
  });
  EXPECT_EQ(ClientData::decodeTheme(text).colors.light.at("unlisted"), std::vector<double>{0.5});
}

TEST(ClientDataTest, CapturePrivacyListsTheApplicationsAndMarkers) {
  const CapturePrivacyDefaults& privacy = ClientData::capturePrivacy();
  ASSERT_EQ(privacy.applications.size(), 10u);
  EXPECT_EQ(privacy.privateWindowTitleMarkers.size(), 10u);
  EXPECT_EQ(privacy.privateWindowTitleMarkers.back(), "プライベート ウィンドウ");
  std::set<std::string> bundleIds;
  for (const auto& app : privacy.applications) bundleIds.insert(app.macBundleIds.begin(), app.macBundleIds.end());
  EXPECT_EQ(bundleIds.size(), 11u);
  EXPECT_TRUE(bundleIds.count("com.dashlane.Dashlane"));
  EXPECT_TRUE(privacy.applications[3].macBundleIds.empty());  // KeePass
  EXPECT_EQ(privacy.applications[3].name, "KeePass");
  EXPECT_TRUE(privacy.applications[8].windowsProcesses.empty());  // Keychain Access
  EXPECT_TRUE(privacy.applications[9].windowsProcesses.empty());  // Passwords
  EXPECT_EQ(privacy.applications[2].linuxAppIds.front(), "keepassxc");
}

TEST(ClientDataTest, CapturePrivacyIgnoresTheNoteAndToleratesNoLinuxIds) {
  std::string text = changedDocument(client_data_text::capturePrivacy, [](JSONValue::Object& o) {
    o.erase("note");
    for (JSONValue& app : *o["applications"].mutableArray()) app.mutableObject()->erase("linuxAppIds");
  });
  CapturePrivacyDefaults decoded = ClientData::decodeCapturePrivacy(text);
  CapturePrivacyDefaults expected = ClientData::capturePrivacy();
  for (auto& app : expected.applications) app.linuxAppIds.clear();
  EXPECT_EQ(decoded, expected);
}

TEST(ClientDataTest, AccessorsDecodeOnceForConcurrentFirstReaders) {
  const ClientTheme* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = &ClientData::theme(); });
  std::thread b([&] { seen[1] = &ClientData::theme(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  ClientTheme copy = ClientData::theme();
  copy.spacing.xs = 99;
  EXPECT_EQ(ClientData::theme().spacing.xs, 4);
}

}  // namespace
}  // namespace kw
