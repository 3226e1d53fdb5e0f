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
#include "tests/support/files/TemporaryFolder.h"

namespace {

class Smoke : public kwtest::KelwickEndToEnd {
 protected:
  std::filesystem::path report = folder.path() / "smoke";

  // Runs the program with the smoke switches to its end; gives the report.
  kw::JSONValue smoke(std::vector<std::string> switches) {
    kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
    // The demo's own line would put its bubble over the one the run shows.
    bound.withoutDeliveries();
    switches.insert(switches.begin(), {"--smoke", report.string(), "--exit-after-smoke"});
    auto run = start(switches);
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

}  // namespace
