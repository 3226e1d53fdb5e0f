// The screen capture and OCR probes over fakes of the capture kit, the
// recognition job and the OCR helper, on a manual executor.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/devicehost/NativeScreenProbes.h"
#include "features/sensing/NativeCaptureSkipped.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/Base64.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

const std::string kPNG = "\x89PNG fake screenshot";

JSONValue frame(bool privacyExcluded = false, const std::string& png = kPNG) {
  return JSONValue::object({{"imageBase64", encodeBase64(png)},
                            {"visualHash", "00ff00ff00ff00ff"},
                            {"displayHash", "0123456789abcdef"},
                            {"privacyExcluded", privacyExcluded}});
}

// A recognition that answers its text, noting that it ran.
class FakeJob final : public NativeOCRJob {
 public:
  FakeJob(std::string text, std::function<void()> during) : text_(std::move(text)), during_(std::move(during)) {}
  void perform() override {
    if (during_) during_();
    result()->finish(JSONValue::object({{"fullText", text_}, {"confidence", 0.9}, {"blocks", JSONValue::array({})}}));
  }
  void cancel() override { result()->finish(std::make_exception_ptr(CancellationError())); }

 private:
  std::string text_;
  std::function<void()> during_;
};

class ScreenProbes : public ::testing::Test {
 protected:
  ScreenProbes()
      : session(executor,
                [this](const std::string&) -> std::shared_ptr<NativeOCRJob> {
                  ++jobs;
                  return std::make_shared<FakeJob>(ocrText, duringOCR);
                },
                &executor) {
    NativeScreenProbes::Inputs inputs;
    inputs.capture = [this]() -> Task<NativeCaptureFrame> {
      ++captures;
      if (captureFailures.size() >= static_cast<std::size_t>(captures)) {
        std::rethrow_exception(captureFailures[static_cast<std::size_t>(captures) - 1]);
      }
      co_return NativeCaptureFrame{capturedFrame, std::make_shared<const NativeImage>(capturedPixels), capturedWindows};
    };
    inputs.ocr = &session;
    inputs.automaticQuiet = [this] { return quiet; };
    inputs.helpers = [this] { return helpers; };
    inputs.rawJob = [this](std::string image, std::vector<std::string> languages) -> std::shared_ptr<NativeOCRJob> {
      rawImages.push_back(image);
      rawLanguages.push_back(languages);
      return std::make_shared<FakeJob>("raw text", nullptr);
    };
    inputs.helperCall = [this](NativeHelperCommand, std::filesystem::path, std::filesystem::path directory,
                               JSONValue input, double timeout) -> Task<JSONValue> {
      helperCalls.push_back(directory.string() + " " + std::to_string(static_cast<int>(timeout)));
      helperImages.push_back(*decodeBase64Strict(input.text("image", "")));
      co_return JSONValue::object(
          {{"blocks", JSONValue::array({JSONValue::object(
                          {{"text", "from the helper"},
                           {"confidence", 0.8},
                           {"points", JSONValue::array({JSONValue::array({0, 0}), JSONValue::array({10, 0}),
                                                        JSONValue::array({10, 5}), JSONValue::array({0, 5})})}})})}});
    };
    inputs.worker = &executor;
    probes = std::make_unique<NativeScreenProbes>(std::move(inputs));
  }

  template <class T>
  T run(Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    return handle.get();
  }
  // What the call failed with: a NativeError's message and code, a
  // skipped sample's code, "cancelled", or "" on success.
  template <class T>
  std::string failure(Task<T> task) {
    try {
      run(std::move(task));
    } catch (const NativeError& error) {
      return error.message() + (error.code() ? " " + *error.code() : "");
    } catch (const NativeCaptureSkipped& skipped) {
      return "skipped " + skipped.code();
    } catch (const CancellationError&) {
      return "cancelled";
    }
    return "";
  }

  void withHelper() {
    helpers.bundledOCR = NativeHelperCommand{"/runtime/bin/kelwick-ocr-helper", {"/tessdata", "eng"}, {}};
    helpers.guardian = "/runtime/bin/kelwick-engine-guardian";
    helpers.profileRoot = "/profile";
  }

  ManualExecutor executor;
  std::string ocrText = "Inbox\n\nReply later\n";
  std::function<void()> duringOCR;
  int jobs = 0;
  NativeOCRSession session;
  JSONValue capturedFrame = frame();
  NativeImage capturedPixels;
  std::vector<NativePixelRect> capturedWindows;
  std::vector<std::exception_ptr> captureFailures;
  int captures = 0;
  bool quiet = false;
  NativeScreenProbes::Helpers helpers;
  std::vector<std::string> rawImages;
  std::vector<std::vector<std::string>> rawLanguages;
  std::vector<std::string> helperCalls;
  std::vector<std::string> helperImages;
  std::unique_ptr<NativeScreenProbes> probes;
};

TEST_F(ScreenProbes, TheCaptureProbeReadsTheScreensText) {
  const NativeCapturedScreen screen = run(probes->captureObservation(1));
  EXPECT_EQ(screen.text, "Inbox\n\nReply later\n");
  EXPECT_EQ(screen.blockCount, 2);
  EXPECT_EQ(screen.visualHash, "00ff00ff00ff00ff");
  EXPECT_EQ(screen.displayHash, "0123456789abcdef");
  EXPECT_EQ(screen.png, kPNG);
  EXPECT_EQ(screen.ocrProvider, NativeOCRSession::jobEngine);

  // A frame that showed another program's private window keeps its text
  // but not its picture.
  capturedFrame = frame(true, kPNG + "private");
  ocrText = "Other text";
  const NativeCapturedScreen excluded = run(probes->captureObservation(1));
  EXPECT_EQ(excluded.text, "Other text");
  EXPECT_FALSE(excluded.png);

  // A frame without a usable image or hash.
  for (JSONValue broken : {JSONValue::object({{"imageBase64", "%%"}, {"visualHash", "0"}}),
                           JSONValue::object({{"imageBase64", encodeBase64(kPNG)}})}) {
    capturedFrame = broken;
    EXPECT_EQ(failure(probes->captureObservation(1)), "invalid_capture_frame");
  }
}

// The capture's pixels reach the OCR session with the places of the
// program's own windows: a bubble opening over a still screen reads nothing.
TEST_F(ScreenProbes, AFrameThatDiffersOnlyUnderTheProgramsOwnWindowsKeepsItsText) {
  capturedPixels = NativeImage{100, 80, false, std::vector<std::uint8_t>(100 * 80 * 4, 255)};
  EXPECT_EQ(run(probes->captureObservation(1)).text, "Inbox\n\nReply later\n");

  const NativePixelRect bubble{10, 10, 50, 30};
  for (std::int64_t y = bubble.y; y < bubble.y + bubble.height; ++y) {
    std::fill_n(&capturedPixels.bytes[static_cast<std::size_t>((y * 100 + bubble.x) * 4)], bubble.width * 4, 0x80);
  }
  capturedFrame = frame(false, kPNG + " with the bubble");
  capturedWindows = {bubble};
  ocrText = "Another screen";
  EXPECT_EQ(run(probes->captureObservation(1)).text, "Inbox\n\nReply later\n");
  EXPECT_EQ(jobs, 1);

  // The same grey that is not one of the program's windows is read.
  capturedWindows.clear();
  EXPECT_EQ(run(probes->captureObservation(1)).text, "Another screen");
  EXPECT_EQ(jobs, 2);
}

TEST_F(ScreenProbes, BlockCountsNonEmptyLines) {
  const struct {
    const char* text;
    std::int64_t blocks;
  } cases[] = {{"", 0}, {"one", 1}, {"one\n\ntwo\n", 2}, {"  \n", 1}, {"\n\n", 0}, {"a\nb\nc", 3}};
  for (const auto& c : cases) EXPECT_EQ(NativeScreenProbes::blockCount(c.text), c.blocks) << c.text;
}

TEST_F(ScreenProbes, AutomaticQuietDiscardsTheSampleAtEachCheck) {
  quiet = true;
  EXPECT_EQ(failure(probes->captureObservation(1)), "skipped automatic_quiet");
  EXPECT_EQ(captures, 0) << "nothing is captured while quiet";

  quiet = false;
  duringOCR = [this] { quiet = true; };
  EXPECT_EQ(failure(probes->captureObservation(1)), "skipped automatic_quiet");
  EXPECT_EQ(jobs, 1);

  // The capturer's own skip passes on unchanged and is not retried.
  quiet = false;
  duringOCR = nullptr;
  captures = 0;
  captureFailures = {std::make_exception_ptr(NativeCaptureSkipped("private_window"))};
  EXPECT_EQ(failure(probes->captureObservation(2)), "skipped private_window");
  EXPECT_EQ(captures, 1);
}

TEST_F(ScreenProbes, RawCaptureParametersAndAttempts) {
  const struct {
    JSONValue::Object params;
    const char* failure;
  } cases[] = {
      {{{"maxAttempts", 3}, {"attention", "cursor"}}, "engine-native-unsupported"},
      {{{"maxAttempts", 0}, {"attention", "cursor"}}, "engine-native-unsupported"},
      {{{"maxAttempts", 1.5}, {"attention", "cursor"}}, "engine-native-unsupported"},
      {{{"maxAttempts", "1"}, {"attention", "cursor"}}, "engine-native-unsupported"},
      {{{"maxAttempts", 1}}, "engine-native-unsupported"},
      {{{"maxAttempts", 1}, {"attention", "window"}}, "engine-native-unsupported"},
      {{{"maxAttempts", 1}, {"attention", "cursor"}}, ""},
      {{{"maxAttempts", 2}, {"attention", "cursor"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(probes->captureRawScreen(c.params)), c.failure) << writeJSON(c.params);
  EXPECT_EQ(run(probes->captureRawScreen({{"maxAttempts", 1}, {"attention", "cursor"}})), frame());

  // A failed attempt is retried at once while attempts remain; the last
  // failure's code is the one reported.
  const JSONValue::Object twice{{"maxAttempts", 2}, {"attention", "cursor"}};
  captures = 0;
  captureFailures = {std::make_exception_ptr(NativeError("device-unavailable", "capture_grab_failed"))};
  EXPECT_EQ(run(probes->captureRawScreen(twice)), frame());
  EXPECT_EQ(captures, 2);
  captures = 0;
  captureFailures = {std::make_exception_ptr(NativeError("device-unavailable", "capture_grab_failed")),
                     std::make_exception_ptr(NativeError("device-unavailable", "capture_hash_failed"))};
  EXPECT_EQ(failure(probes->captureRawScreen(twice)), "device-unavailable capture_hash_failed");
  captures = 0;
  EXPECT_EQ(failure(probes->captureRawScreen({{"maxAttempts", 1}, {"attention", "cursor"}})),
            "device-unavailable capture_grab_failed");
  EXPECT_EQ(captures, 1);
}

TEST_F(ScreenProbes, RawRecognitionInputAndLanguages) {
  const std::string image = encodeBase64(kPNG);
  const struct {
    JSONValue::Object params;
    std::string failure;
    std::vector<std::string> languages;
  } cases[] = {
      {{}, "invalid-ocr-image", {}},
      {{{"imageBase64", 5}}, "invalid-ocr-image", {}},
      {{{"imageBase64", "not base64!"}}, "invalid-ocr-image", {}},
      {{{"imageBase64", ""}}, "invalid-ocr-image", {}},
      {{{"imageBase64", std::string(40'000'001, 'A')}}, "invalid-ocr-image", {}},
      {{{"imageBase64", image}}, "", {"en-US", "zh-Hans", "zh-Hant", "ja-JP"}},
      {{{"imageBase64", image}, {"languages", "ja-JP"}}, "", {"en-US", "zh-Hans", "zh-Hant", "ja-JP"}},
      {{{"imageBase64", image}, {"languages", JSONValue::array({"ja-JP", 5, "en-US"})}}, "", {"ja-JP", "en-US"}},
      {{{"imageBase64", image}, {"languages", JSONValue::array({5})}}, "", {}},
  };
  for (const auto& c : cases) {
    rawLanguages.clear();
    EXPECT_EQ(failure(probes->recognizeRawImage(c.params)), c.failure);
    if (c.failure.empty()) {
      ASSERT_EQ(rawLanguages.size(), 1u);
      EXPECT_EQ(rawLanguages[0], c.languages);
    } else {
      EXPECT_TRUE(rawLanguages.empty()) << "a job was made for refused input";
    }
  }
  EXPECT_EQ(run(probes->recognizeRawImage({{"imageBase64", image}})).text("fullText", ""), "raw text");
  EXPECT_EQ(rawImages.back(), kPNG);
}

TEST_F(ScreenProbes, RecognitionLanguagesMapToTheHelpersModels) {
  using Languages = std::vector<std::string>;
  EXPECT_EQ(NativeScreenProbes::tesseractLanguages({"ja-JP", "en-US"}), (Languages{"jpn", "eng"}));
  EXPECT_EQ(NativeScreenProbes::tesseractLanguages({"en-US", "zh-Hans", "zh-Hant", "ja-JP"}),
            (Languages{"eng", "chi_sim", "chi_tra", "jpn"}));
  EXPECT_EQ(NativeScreenProbes::tesseractLanguages({"zh-CN", "zh-TW", "en-GB", "EN", "fr-FR"}),
            (Languages{"chi_sim", "chi_tra", "eng"}));
  EXPECT_EQ(NativeScreenProbes::tesseractLanguages({}), (Languages{"eng"}));
}

TEST_F(ScreenProbes, AStoppedHostRefusesCapturesAndRawRecognition) {
  probes->stop();
  EXPECT_EQ(failure(probes->captureObservation(1)), "cancelled");
  EXPECT_EQ(failure(probes->recognizeRawImage({{"imageBase64", encodeBase64(kPNG)}})), "invalid-ocr-image");
  EXPECT_EQ(captures, 0);
  EXPECT_TRUE(rawImages.empty());
}

TEST_F(ScreenProbes, FileRecognitionAndTheHelperFallback) {
  testing::TemporaryFolder folder;
  const std::filesystem::path file = folder / "shot.png";
  testing::writeFile(file, kPNG);

  // Forced without a helper: refused before anything reads.
  EXPECT_EQ(failure(probes->recognizeImage(file, true)), "bundled_ocr_unavailable");
  EXPECT_EQ(jobs, 0);

  withHelper();
  EXPECT_EQ(run(probes->recognizeImage(file, true)),
            JSONValue::object({{"text", "from the helper"}, {"provider", NativeOCRSession::fallbackEngine}}));
  EXPECT_EQ(jobs, 0);
  EXPECT_EQ(helperCalls, std::vector<std::string>{"/profile 65"});
  EXPECT_EQ(helperImages.back(), kPNG);

  EXPECT_EQ(run(probes->recognizeImage(file, false)),
            JSONValue::object({{"text", "Inbox\n\nReply later\n"}, {"provider", NativeOCRSession::jobEngine}}));
  EXPECT_EQ(jobs, 1);

  // The capture probe falls back to the helper when the job has no text.
  ocrText = "   ";
  capturedFrame = JSONValue::object({{"imageBase64", encodeBase64(kPNG + "2")}, {"visualHash", "1"}});
  const NativeCapturedScreen screen = run(probes->captureObservation(1));
  EXPECT_EQ(screen.text, "from the helper");
  EXPECT_EQ(screen.ocrProvider, NativeOCRSession::fallbackEngine);
  EXPECT_EQ(helperImages.back(), kPNG + "2");
}

}  // namespace
}  // namespace kw
