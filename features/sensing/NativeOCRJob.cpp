#include "features/sensing/NativeOCRJob.h"

#include <algorithm>

#include "features/sensing/NativeBundledOCRText.h"
#include "features/sensing/NativeHelperExchange.h"
#include "support/async/CancellationError.h"
#include "support/async/RunLoopExecutor.h"
#include "support/base/Base64.h"
#include "support/base/NativeError.h"

namespace {

using kw::JSONValue;

kw::Task<void> stopWhenDone(kw::TaskHandle<JSONValue> exchange, kw::RunLoopExecutor& loop) {
  try {
    auto joining = exchange.join();
    co_await joining;
  } catch (...) {
    // Read from the handle below.
  }
  loop.stop();
}

}  // namespace

NativeTesseractJob::NativeTesseractJob(std::string png, kw::NativeHelperCommand command,
                                       std::filesystem::path guardian, std::filesystem::path directory,
                                       double timeout)
    : png_(std::move(png)),
      command_(std::move(command)),
      guardian_(std::move(guardian)),
      directory_(std::move(directory)),
      timeout_(timeout) {}

void NativeTesseractJob::perform() {
  if (result()->finished()) return;
  kw::RunLoopExecutor loop;
  auto exchange = kw::spawn(loop, NativeHelperExchange::call(command_, guardian_, directory_,
                                                            JSONValue::object({{"image", kw::encodeBase64(png_)}}),
                                                            kw::SharedEngineProcess::Purpose::ocr, timeout_));
  {
    std::lock_guard guard(lock_);
    exchange_ = exchange;
    if (cancelled_) exchange.cancel();
  }
  auto stopper = kw::spawn(loop, stopWhenDone(exchange, loop));
  loop.run();
  {
    // cancel() must not reach a loop that is about to go.
    std::lock_guard guard(lock_);
    exchange_ = {};
  }
  try {
    result()->finish(answer(exchange.get()));
  } catch (...) {
    result()->finish(std::current_exception());
  }
}

void NativeTesseractJob::cancel() {
  {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    // Ends the exchange, which ends the helper.
    if (exchange_) exchange_.cancel();
  }
  result()->finish(std::make_exception_ptr(kw::CancellationError()));
}

JSONValue NativeTesseractJob::answer(const JSONValue& helperAnswer) {
  // Checks the whole answer and gives the reading order.
  std::string fullText = NativeBundledOCRText::read(helperAnswer);
  JSONValue::Array blocks;
  double confidenceSum = 0;
  if (const auto* members = helperAnswer.object()) {
    for (const auto& line : members->at("blocks").values()) {
      const auto& fields = line.dictionary();
      double left = 0, right = 0, top = 0, bottom = 0;
      bool first = true;
      for (const auto& corner : fields.at("points").values()) {
        const double x = *corner.values()[0].number();
        const double y = *corner.values()[1].number();
        left = first ? x : std::min(left, x);
        right = first ? x : std::max(right, x);
        top = first ? y : std::min(top, y);
        bottom = first ? y : std::max(bottom, y);
        first = false;
      }
      const double confidence = *fields.at("confidence").number();
      confidenceSum += confidence;
      blocks.push_back(JSONValue::object({
          {"text", fields.at("text")},
          {"confidence", confidence},
          {"bbox", JSONValue::object(
                       {{"x", left}, {"y", top}, {"width", right - left}, {"height", bottom - top}})},
      }));
    }
  }
  const double confidence = blocks.empty() ? 0 : confidenceSum / static_cast<double>(blocks.size());
  return JSONValue::object(
      {{"fullText", std::move(fullText)}, {"confidence", confidence}, {"blocks", JSONValue(std::move(blocks))}});
}
