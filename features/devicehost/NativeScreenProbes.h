#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/sensing/NativeCaptureFrame.h"
#include "features/sensing/NativeCapturedScreen.h"
#include "features/sensing/NativeOCRJob.h"
#include "features/sensing/NativeOCRSession.h"
#include "services/NativeHelperCommand.h"
#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The device host's four ways of looking at the screen and reading text
// from images: the capture probe the capture sampler calls on every tick,
// "native.screen.capture", "native.screen.ocr" and the file OCR of the
// self-checks. The screenshot itself comes from the capture kit and the
// text from the OCR session (or, when the session cannot, from the OCR
// helper program); the probes add the rules around them: the quiet checks,
// the attempts, the parameters. Confined to the main executor.
class NativeScreenProbes {
 public:
  // What the probes read of the store at each call: the OCR helper program
  // and the guardian that runs it (either may be missing) and the profile
  // folder, the helper's working folder.
  struct Helpers {
    std::optional<NativeHelperCommand> bundledOCR;
    std::optional<std::filesystem::path> guardian;
    std::filesystem::path profileRoot;
  };
  // One exchange with a helper program (NativeHelperExchange::call).
  using HelperCall = std::function<Task<JSONValue>(NativeHelperCommand command, std::filesystem::path guardian,
                                                   std::filesystem::path directory, JSONValue input, double timeout)>;
  // A recognition job over an image with the given recognition languages
  // (BCP 47 tags; empty: the recognizer's own choice).
  using RawJob = std::function<std::shared_ptr<NativeOCRJob>(std::string image, std::vector<std::string> languages)>;

  struct Inputs {
    // One capture attempt of the capture kit: the frame, or
    // NativeCaptureSkipped, or the failure of the attempt.
    std::function<Task<NativeCaptureFrame>()> capture;
    // Fails the captures in flight and refuses later ones.
    std::function<void()> stopCapture;
    NativeOCRSession* ocr = nullptr;
    // Whether the store has an automatic quiet reason now.
    std::function<bool()> automaticQuiet;
    std::function<Helpers()> helpers;
    RawJob rawJob;
    HelperCall helperCall;  // empty: the real exchange
    Executor* worker = nullptr;  // runs the raw jobs; null: the shared pool
  };

  static constexpr std::size_t mostImageBase64Bytes = 40'000'000;
  static constexpr double systemOCRTimeout = 5;
  static constexpr double helperTimeout = 65;

  explicit NativeScreenProbes(Inputs inputs);

  Task<NativeCapturedScreen> captureObservation(int maxAttempts);
  // "native.screen.capture": {"maxAttempts": 1 or 2, "attention": "cursor"}.
  Task<JSONValue> captureRawScreen(JSONValue::Object params);
  // "native.screen.ocr": {"imageBase64", "languages"?}.
  Task<JSONValue> recognizeRawImage(JSONValue::Object params);
  // {"text", "provider"} of a PNG file.
  Task<JSONValue> recognizeImage(std::filesystem::path file, bool forceBundled);

  // Later captures fail with a cancellation and raw OCR with
  // "invalid-ocr-image"; captures in flight fail with a cancellation, and
  // the OCR session's running job is cancelled (its helper ended).
  void stop();
  bool stopped() const noexcept { return stopped_; }

  // The helper's Tesseract languages for recognition languages: English
  // as "eng", simplified and traditional Chinese as "chi_sim" and
  // "chi_tra", Japanese as "jpn", each once in the order given; others are
  // skipped. English alone when nothing is left.
  static std::vector<std::string> tesseractLanguages(const std::vector<std::string>& tags);
  // The non-empty lines of `text`.
  static std::int64_t blockCount(const std::string& text);

 private:
  // The attempts of "native.screen.capture", with the whole frame.
  Task<NativeCaptureFrame> captureFrame(JSONValue::Object params);
  Task<std::string> helperText(Helpers helpers, std::string png);
  void checkQuiet() const;

  Inputs inputs_;
  bool stopped_ = false;
};

// The raw OCR job of this system: the OCR helper (Tesseract) with the
// given languages, once, under the guardian. Refuses data that is not a
// PNG with "invalid-ocr-image" before any helper starts.
NativeScreenProbes::RawJob nativeTesseractRawJob(NativeHelperCommand helper, std::filesystem::path guardian,
                                                 std::filesystem::path directory);

}  // namespace kw
