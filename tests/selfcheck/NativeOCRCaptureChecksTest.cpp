#include "selfcheck/NativeOCRCaptureChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "character/render/RigImage.h"
#include "support/base/Base64.h"
#include "support/base/NativeError.h"
#include "tests/selfcheck/SmokeTesting.h"

namespace kw::testing {
namespace {

TEST(OCRFixtureMatch, CaseAndWhiteSpaceAreIgnoredAndNothingElse) {
  const struct {
    JSONValue text;
    bool matches;
  } cases[] = {
      {JSONValue("NATIVE OCR FIXTURE"), true},
      {JSONValue("native ocr\nfixture"), true},
      {JSONValue("  Native\tOcr  FIXTURE, read"), true},
      {JSONValue("NativeOCRFixture"), true},
      {JSONValue("NATIVE-OCR-FIXTURE"), false},
      {JSONValue("NATIVE OCR"), false},
      {JSONValue(""), false},
      {JSONValue(12), false},
      {JSONValue(), false},
  };
  for (const auto& [text, matches] : cases) {
    EXPECT_EQ(NativeOCRCaptureChecks::matchesFixture(text), matches) << writeJSON(text);
  }
}

std::string pngOf(int width, int height) {
  const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 255);
  return render::encodePng(pixels.data(), width, height, false);
}

JSONValue envelope(int width, int height) {
  return JSONValue::object({{"imageBase64", encodeBase64(pngOf(width, height))},
                            {"width", width},
                            {"height", height},
                            {"captureMethod", "x11-shm"},
                            {"displayBounds", JSONValue::object({{"x", 0}, {"y", 0}, {"width", 640}, {"height", 480}})},
                            {"cursorPoint", JSONValue::object({{"x", 320}, {"y", 479.5}})}});
}

class OCRCaptureChecks : public SmokeRunFixture {
 protected:
  int captures = 0;
  std::function<JSONValue()> firstCapture = [] { return envelope(4, 3); };

  void SetUp() override {
    host.profile = "/t/brannock-native-app-smoke-1";
    switches.systemCapture = true;
    host.onDevice = [this](const std::string& method, const JSONValue::Object& params) -> JSONValue {
      if (method != "native.screen.capture") return JSONValue::object({});
      EXPECT_EQ(writeJSON(JSONValue(params)), R"({"attention":"cursor","maxAttempts":1})");
      ++captures;
      if (host.devicesStopped) throw NativeError("device-unavailable");
      return firstCapture();
    };
  }
};

TEST_F(OCRCaptureChecks, AValidEnvelopeIsSummarisedAndACaptureAfterStopIsRejected) {
  const JSONValue report = run();
  EXPECT_EQ(writeJSON(*report.find("hostScreenCaptureKit")),
            R"({"cursorDisplayMatches":true,"geometryMatchesImage":true,"method":"x11-shm","pixelHeight":3,)"
            R"("pixelWidth":4,"pixelsStored":false,"pngValid":true})");
  EXPECT_TRUE(host.devicesStopped);
  EXPECT_EQ(captures, 2);
  EXPECT_TRUE(report.flag("hostCaptureAfterStopRejected", false));
  EXPECT_EQ(report.find("hostSystemCaptureError"), nullptr);
}

TEST_F(OCRCaptureChecks, ACaptureStillServedAfterStopIsRecorded) {
  host.onDevice = [](const std::string&, const JSONValue::Object&) { return envelope(2, 2); };
  const JSONValue report = run();
  EXPECT_FALSE(report.flag("hostCaptureAfterStopRejected", true));
}

TEST_F(OCRCaptureChecks, EnvelopesThatCannotBeReadStopNothing) {
  const std::vector<std::function<JSONValue()>> broken = {
      [] {
        JSONValue value = envelope(4, 3);
        value.mutableObject()->erase("cursorPoint");
        return value;
      },
      [] {
        JSONValue value = envelope(4, 3);
        (*value.mutableObject())["cursorPoint"] = JSONValue::object({{"x", 1}, {"y", "2"}});
        return value;
      },
      [] {
        JSONValue value = envelope(4, 3);
        (*value.mutableObject())["imageBase64"] = encodeBase64("GIF89a not a png");
        return value;
      },
      [] {
        JSONValue value = envelope(4, 3);
        (*value.mutableObject())["imageBase64"] = "***";
        return value;
      },
      []() -> JSONValue { throw NativeError("device-unavailable"); },
  };
  const std::vector<std::string> errors = {"Invalid system capture envelope", "Invalid system capture envelope",
                                           "Invalid system capture envelope", "Invalid system capture envelope",
                                           "device-unavailable"};
  for (std::size_t index = 0; index < broken.size(); ++index) {
    host.devicesStopped = false;
    captures = 0;
    firstCapture = broken[index];
    std::filesystem::remove_all(reportFolder());
    const JSONValue report = run();
    EXPECT_EQ(report.text("hostSystemCaptureError", ""), errors[index]) << index;
    EXPECT_FALSE(host.devicesStopped) << index;
    EXPECT_EQ(captures, 1) << index;
    EXPECT_EQ(report.find("hostScreenCaptureKit"), nullptr) << index;
    EXPECT_EQ(report.find("hostCaptureAfterStopRejected"), nullptr) << index;
  }
}

TEST_F(OCRCaptureChecks, MissingDisplayBoundsReadAsAnEmptyRectangle) {
  firstCapture = [] {
    JSONValue value = envelope(4, 3);
    value.mutableObject()->erase("displayBounds");
    (*value.mutableObject())["width"] = 5;
    return value;
  };
  const JSONValue report = run();
  const JSONValue* summary = report.find("hostScreenCaptureKit");
  ASSERT_NE(summary, nullptr);
  EXPECT_FALSE(summary->flag("cursorDisplayMatches", true));
  EXPECT_FALSE(summary->flag("geometryMatchesImage", true));
}

TEST_F(OCRCaptureChecks, TheScreenshotNeedsTheSwitchAndTheProfileFolderItself) {
  const struct {
    bool systemCapture;
    const char* profile;
  } cases[] = {
      {true, "/t/brannock-native-app-smoke-1/profile"}, {false, "/t/brannock-native-app-smoke-1"}, {true, "/t/other"}};
  for (const auto& given : cases) {
    switches.systemCapture = given.systemCapture;
    host.profile = given.profile;
    captures = 0;
    std::filesystem::remove_all(reportFolder());
    const JSONValue report = run();
    EXPECT_EQ(captures, 0) << given.profile;
    for (const char* member : {"hostScreenCaptureKit", "hostCaptureAfterStopRejected", "hostSystemCaptureError"}) {
      EXPECT_EQ(report.find(member), nullptr) << member;
    }
  }
}

TEST_F(OCRCaptureChecks, TheOCRProgramIsAskedOnlyWhenItIsAtHand) {
  host.onRecognize = [](const std::filesystem::path& file, bool forced) {
    EXPECT_TRUE(std::filesystem::exists(file)) << "the fixture is written before it is read";
    return forced ? JSONValue::object({{"provider", "kelwick-ocr"}, {"text", "NATIVE-OCR-FIXTURE"}})
                  : JSONValue::object({{"provider", 7}, {"text", "native ocr\nfixture"}});
  };
  JSONValue report = run();
  EXPECT_FALSE(report.flag("bundledOCRAvailable", true));
  EXPECT_EQ(host.recognitions, std::vector<bool>{false});
  EXPECT_EQ(report.find("hostOcrProvider"), nullptr) << "a provider that is no text";
  EXPECT_TRUE(report.flag("hostOcrTextMatched", false));
  EXPECT_EQ(report.find("hostOcrFallbackProvider"), nullptr);
  EXPECT_EQ(report.find("hostOcrFallbackTextMatched"), nullptr);
  EXPECT_EQ(readFile(reportFolder() / "ocr-fixture.png"), *host.fixturePNG);

  host.bundledOCR = true;
  host.recognitions.clear();
  report = run();
  EXPECT_EQ(host.recognitions, (std::vector<bool>{false, true}));
  EXPECT_EQ(report.text("hostOcrFallbackProvider", ""), "kelwick-ocr");
  EXPECT_FALSE(report.flag("hostOcrFallbackTextMatched", true));
}

TEST_F(OCRCaptureChecks, AnOCRFailureIsRecordedAndTheCaptureStillRuns) {
  host.bundledOCR = true;
  host.onRecognize = [](const std::filesystem::path&, bool forced) -> JSONValue {
    if (forced) throw NativeError("ocr_unavailable");
    return JSONValue::object({{"provider", "tesseract"}, {"text", "NATIVE OCR FIXTURE"}});
  };
  JSONValue report = run();
  EXPECT_EQ(report.text("hostOcrError", ""), "ocr_unavailable");
  EXPECT_EQ(report.text("hostOcrProvider", ""), "tesseract") << "members set before the failure stay";
  EXPECT_TRUE(report.find("hostScreenCaptureKit") != nullptr);

  host.fixturePNG.reset();
  host.recognitions.clear();
  report = run();
  EXPECT_EQ(report.text("hostOcrError", ""), "Invalid synthetic OCR fixture");
  EXPECT_TRUE(host.recognitions.empty());
}

}  // namespace
}  // namespace kw::testing
