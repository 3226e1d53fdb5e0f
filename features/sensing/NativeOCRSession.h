#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/sensing/NativeCaptureImage.h"
#include "features/sensing/NativeCursorCrop.h"
#include "features/sensing/NativeOCRJob.h"
#include "support/async/Executor.h"
#include "support/async/Task.h"
#include "support/base/Digest.h"
#include "support/json/JSONValue.h"

// Why the recognition job did not deliver text ("native_pending", ...),
// without a fallback to hand over to. `code` is "system_ocr_timeout",
// "system_ocr_pending", "system_ocr_cooldown" or "system_ocr_unavailable";
// what() is the sentence the user sees for it.
class NativeOCRUnavailable : public std::exception {
 public:
  explicit NativeOCRUnavailable(std::string code);
  const std::string& code() const noexcept { return code_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::string code_;
  std::string description_;
};

// Turns one PNG screenshot into plain text: one recognition job at a time
// under a time-out, 60 seconds of rest after a failed job, and the caller's
// fallback whenever the job cannot deliver text. A screenshot the session
// has read already, or one that differs from it only in small scattered
// spots (a blinking caret, a ticking clock) and where this program's own
// windows now cover it, gets the text it had without any job. Confined to
// the executor it is made on (the main thread).
class NativeOCRSession {
 public:
  using JobFactory = std::function<std::shared_ptr<NativeOCRJob>(const std::string& png)>;
  // The fallback's text, or its error.
  using Fallback = std::function<kw::Task<std::string>()>;

  static constexpr const char* jobEngine = "linux-tesseract";
  static constexpr const char* fallbackEngine = "bundled-tesseract";
  static constexpr double coolDownSeconds = 60;

  // `main` is the executor the session lives on and whose clock (system
  // uptime) measures the waits; jobs run on `workers`. Without a factory
  // every job fails to build.
  NativeOCRSession(kw::Executor& main, JobFactory createJob, kw::Executor* workers = nullptr);
  ~NativeOCRSession();
  NativeOCRSession(const NativeOCRSession&) = delete;
  NativeOCRSession& operator=(const NativeOCRSession&) = delete;

  // The text of the PNG `data`. `pixels`, when given, are the pixels the
  // PNG was made of; they let a frame that differs from the last one read
  // only in small spots, or under `ownWindows` (where this program's own
  // windows are painted over in `pixels`), keep that text. Throws the
  // fallback's error, NativeOCRUnavailable without a fallback, or
  // kw::CancellationError.
  kw::Task<std::string> recognize(std::string data, double timeout, Fallback fallback,
                                  std::shared_ptr<const NativeImage> pixels = nullptr,
                                  std::vector<NativePixelRect> ownWindows = {});
  // The same for a PNG file, read only when a job is tried.
  kw::Task<std::string> recognize(std::filesystem::path image, double timeout, Fallback fallback);

  // Cancels the running recognition job, if any (the device host's stop):
  // the job ends its helper, and its caller gets a cancellation.
  void cancelCurrent();

  // "none", "linux-tesseract" or "bundled-tesseract": who made the last text.
  const std::string& lastProvider() const noexcept { return lastProvider_; }
  // Why the job was passed over on the last call; none once it delivers.
  const std::optional<std::string>& lastReason() const noexcept { return lastReason_; }
  // Receives every diagnostic record.
  std::function<void(const kw::JSONValue&)> onDiagnostic;

 private:
  struct Shared;
  struct Recognized {
    kw::SHA256Digest digest{};
    std::shared_ptr<const NativeImage> pixels;
    std::string text;
    std::string provider;
  };

  kw::Task<std::string> recognizeLoaded(std::function<std::string()> load, double timeout, Fallback fallback,
                                        std::optional<kw::SHA256Digest> digest,
                                        std::shared_ptr<const NativeImage> pixels);
  void report(const char* event, const char* provider, const std::optional<std::string>& reason);
  void remember(std::optional<kw::SHA256Digest> digest, std::shared_ptr<const NativeImage> pixels,
                const std::string& text);

  kw::Executor& main_;
  kw::Executor* workers_;
  std::shared_ptr<Shared> shared_;
  kw::Clock::TimePoint retryAfter_{};
  JobFactory createJob_;
  std::string lastProvider_ = "none";
  std::optional<std::string> lastReason_;
  std::optional<Recognized> last_;
};

// Whether `frame` shows what `recognized` showed, up to small scattered
// changes and whatever `covered` hides in `frame`: the same size, and
// every changed spot outside `covered` (changed pixels within a few pixels
// of each other) fits in a box smaller than a word of text, the spots few
// and together a small part of the frame. What `covered` hides in `frame`
// was seen in `recognized` unless it was hidden there too; what it hid in
// `recognized` alone is compared like the rest.
bool nativeOCRSameText(const NativeImageView& recognized, const NativeImageView& frame,
                       const std::vector<NativePixelRect>& covered = {});
