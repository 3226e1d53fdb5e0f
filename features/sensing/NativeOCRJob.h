#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "services/NativeHelperCommand.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

// One recognition of one image. The job finishes its result exactly once:
// with the answer {"fullText", "confidence", "blocks"}, an error, or a
// cancellation.
class NativeOCRJob {
 public:
  using Result = kw::NativeAsyncResult<kw::JSONValue>;

  virtual ~NativeOCRJob() = default;
  std::shared_ptr<Result> result() const { return result_; }
  // Runs the recognition on the calling thread, blocking it; does nothing
  // when the result is finished already.
  virtual void perform() = 0;
  // Stops the recognition and finishes the result with a cancellation.
  virtual void cancel() = 0;

 private:
  std::shared_ptr<Result> result_ = std::make_shared<Result>();
};

// The recognition of this system: the text recognition helper (Tesseract)
// through one helper exchange under the guardian.
class NativeTesseractJob final : public NativeOCRJob {
 public:
  static constexpr double exchangeTimeout = 65;

  NativeTesseractJob(std::string png, kw::NativeHelperCommand command, std::filesystem::path guardian,
                     std::filesystem::path directory, double timeout = exchangeTimeout);
  void perform() override;
  void cancel() override;

  // The helper's answer as a job answer: "fullText" in reading order,
  // "confidence" the mean of the lines', "blocks" in the helper's order with
  // a "bbox" around each line's corners. Throws
  // kw::NativeError("invalid_bundled_ocr_response") for an answer that
  // breaks the helper's format (an "error" member included).
  static kw::JSONValue answer(const kw::JSONValue& helperAnswer);

 private:
  const std::string png_;
  const kw::NativeHelperCommand command_;
  const std::filesystem::path guardian_;
  const std::filesystem::path directory_;
  const double timeout_;
  std::mutex lock_;  // guards the two below
  bool cancelled_ = false;
  kw::TaskHandle<kw::JSONValue> exchange_;
};
