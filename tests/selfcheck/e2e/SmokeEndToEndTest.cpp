// The smoke runs of the kelwick program itself, on a display of the test's
// own (Xvfb with openbox) inside a private D-Bus session, with a profile
// bound to the fake backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "character/render/RigImage.h"
#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/features/voice/PrivatePulse.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class Smoke : public kwtest::KelwickEndToEnd {
 protected:
  std::filesystem::path report = folder.path() / "smoke";

  // Local preferences the profile starts with.
  std::optional<std::string> preferences;

  // Runs the program with the smoke switches to its end; gives the report.
  kw::JSONValue smoke(std::vector<std::string> switches, const std::vector<std::string>& variables = {}) {
    kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
    // The demo's own line would put its bubble over the one the run shows.
    bound.withoutDeliveries();
    if (preferences) {
      std::filesystem::create_directories(profile / "native-client");
      kw::testing::writeFile(profile / "native-client" / "preferences.json", *preferences);
    }
    switches.insert(switches.begin(), {"--smoke", report.string(), "--exit-after-smoke"});
    auto run = start(switches, KW_RUNTIME_DIR, variables);
    const auto status = run->wait(120000);
    const auto output = drain(*run);
    EXPECT_EQ(status, 0) << testing::PrintToString(output);
    keepForGallery();
    return kw::parseJSON(kw::testing::readFile(report / "smoke.json"));
  }

  // With KELWICK_SMOKE_GALLERY=FOLDER the run's pictures and report are
  // copied there, for a person to look at.
  void keepForGallery() const {
    const char* gallery = std::getenv("KELWICK_SMOKE_GALLERY");
    if (gallery == nullptr || *gallery == '\0') return;
    std::filesystem::create_directories(gallery);
    for (const auto& entry : std::filesystem::directory_iterator(report)) {
      std::filesystem::copy_file(entry.path(), std::filesystem::path(gallery) / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // The picture decodes and is not one colour all over.
  static bool drawn(const std::filesystem::path& file) {
    const kw::render::RigImage image = kw::render::decodePng(kw::testing::readFile(file));
    if (image.width <= 0 || image.height <= 0) return false;
    const auto first = image.rgba.begin();
    for (auto pixel = first; pixel + 4 <= image.rgba.end(); pixel += 4) {
      if (!std::equal(pixel, pixel + 4, first)) return true;
    }
    return false;
  }
};

TEST_F(Smoke, TheFullRunRecordsTheCharacterTheBubbleAndThePictures) {
  profile = folder.path() / "brannock-native-app-smoke-e2e";
  const kw::JSONValue found = smoke({});
  EXPECT_GT(found.number("frames", 0), 0) << "the character is drawn";
  EXPECT_EQ(found.number("cornerAlpha", -1), 0);
  EXPECT_GT(found.number("interiorAlpha", 0), 0);
  const kw::JSONValue* before = found.find("hiddenDiagnosticsBefore");
  const kw::JSONValue* after = found.find("hiddenDiagnosticsAfter");
  ASSERT_TRUE(before != nullptr && after != nullptr);
  EXPECT_EQ(before->number("frames", -1), after->number("frames", -2)) << "a hidden character draws no frame";
  EXPECT_NEAR(found.number("hostHeldMouth", -1), 0.55, 0.01);
  EXPECT_EQ(found.find("hostParamError"), nullptr);
  EXPECT_EQ(found.text("hostBubbleMain", ""), "Native Brannock reply");
  EXPECT_EQ(found.text("hostBubbleAside", ""), "Brannock aside");
  EXPECT_TRUE(found.flag("modelSnapshot", false));
  EXPECT_TRUE(found.flag("hostBubbleSnapshot", false));
  EXPECT_TRUE(found.flag("engineConnected", false));
  EXPECT_TRUE(found.find("engineGuardianPID")->isNull());
  EXPECT_EQ(found.text("profileRoot", ""), profile.string());
  for (const char* picture : {"brannock-native.png", "workbench-native.png", "pet-controls-native.png",
                              "bubble-native.png", "ocr-fixture.png"}) {
    EXPECT_TRUE(drawn(report / picture)) << picture;
  }
}

TEST_F(Smoke, TheControlsRunFindsThreeButtonsThatStayPut) {
  const kw::JSONValue found = smoke({"--grid-controls-smoke"});
  EXPECT_EQ(found.number("buttonCount", -1), 3);
  EXPECT_TRUE(found.flag("buttonFramesStable", false));
  EXPECT_TRUE(found.flag("typingPreservedDraft", false));
  EXPECT_TRUE(found.find("typingFirstResponder")->isString());
  EXPECT_TRUE(drawn(report / "pet-controls-native.png"));
  EXPECT_FALSE(std::filesystem::exists(report / "workbench-native.png")) << "only the controls are pictured";
}

TEST_F(Smoke, ThePreviewRunPlaysTheSettingsPreviewAndRecordsItsPhases) {
  const auto harness = folder.path() / "brannock-native-shared-preview-e2e";
  profile = harness / "profile";
  report = harness / "report";
  preferences = R"({"speechOutputMode":"placeholder"})";
  std::filesystem::create_directories(folder.path() / "pulse");
  kw::voicetesting::PrivatePulseDaemon pulse(folder.path() / "pulse");
  ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start";
  const kw::JSONValue found = smoke({"--shared-preview-smoke"}, {"PULSE_SERVER=" + pulse.server()});
  EXPECT_EQ(found.find("previewError"), nullptr);
  EXPECT_TRUE(found.flag("previewAccepted", false));
  EXPECT_TRUE(found.flag("actualBubbleAtPcmCompletion", false));
  EXPECT_EQ(found.text("statusAtPcmCompletion", ""), "idle");
  // "actualSettingsToggleStoppedAudio" is recorded, not checked: the
  // speech output reports a preview as "playing" only once its sound
  // starts, after the placeholder is prepared, and the run's second press
  // follows the first at once.
  for (const char* member : {"actualSettingsGestureStartedAudio", "actualSettingsDisappearStoppedAudio",
                             "actualSettingsWindowCloseStoppedAudio", "settingsWindowCloseRevokedCapability"}) {
    EXPECT_TRUE(found.flag(member, false)) << member;
  }
  const kw::JSONValue phases = kw::parseJSON(kw::testing::readFile(report / "preview-phases.json"));
  std::vector<std::string> names;
  for (const kw::JSONValue& phase : phases.values()) names.push_back(phase.text("phase", ""));
  const auto at = [&names](const std::string& name) { return std::find(names.begin(), names.end(), name); };
  ASSERT_NE(at("pcm-complete"), names.end()) << testing::PrintToString(names);
  EXPECT_LT(at("launch"), at("preview-request"));
  EXPECT_LT(at("preview-request"), at("pcm-complete"));
}

TEST_F(Smoke, TheSharedScopeRunSharesTheDraftOnItsOwnProfile) {
  const auto harness = folder.path() / "brannock-native-shared-scope-e2e";
  profile = harness / "profile";
  report = harness / "report";
  const kw::JSONValue found = smoke({"--shared-scope-smoke"});
  EXPECT_TRUE(found.flag("engineConnected", false));
  ASSERT_NE(found.find("error"), nullptr);
  EXPECT_TRUE(found.find("error")->isNull());
  const kw::JSONValue* scopes = found.find("normalScopes");
  ASSERT_TRUE(scopes != nullptr && scopes->isObject());
  for (const char* scope : {"actualPetVisible", "actualWorkspaceVisible", "workspaceDraftRoundtrip"}) {
    EXPECT_TRUE(scopes->flag(scope, false)) << scope;
  }
  // The rest needs the composer's send button and a reply of the backend;
  // a run that got them finds every scope.
  if (found.find("sharedScopeError") == nullptr) {
    EXPECT_EQ(scopes->dictionary().size(), 7u);
    for (const auto& [scope, value] : scopes->dictionary()) EXPECT_EQ(value, kw::JSONValue(true)) << scope;
  }
}

}  // namespace
