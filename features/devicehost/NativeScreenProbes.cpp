#include "features/devicehost/NativeScreenProbes.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "features/sensing/NativeBundledOCRText.h"
#include "features/sensing/NativeCaptureSkipped.h"
#include "features/sensing/NativeHelperExchange.h"
#include "services/NativeFailureCode.h"
#include "services/SharedEngineProcess.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/Base64.h"
#include "support/base/NativeError.h"

namespace kw {

namespace {

using Outcome = NativeAsyncResult<JSONValue>::Outcome;

[[noreturn]] void invalidImage() { throw NativeError("invalid-ocr-image"); }

std::string readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), file.filename().string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A PNG with a header of a non-empty image; the helper reads nothing else.
bool looksLikePNG(const std::string& bytes) {
  static const std::string signature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0) return false;
  auto word = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
  };
  return word(16) > 0 && word(20) > 0;
}

}  // namespace

NativeScreenProbes::NativeScreenProbes(Inputs inputs) : inputs_(std::move(inputs)) {}

void NativeScreenProbes::stop() {
  stopped_ = true;
  if (inputs_.stopCapture) inputs_.stopCapture();
  if (inputs_.ocr) inputs_.ocr->cancelCurrent();
}

std::vector<std::string> NativeScreenProbes::tesseractLanguages(const std::vector<std::string>& tags) {
  std::vector<std::string> languages;
  for (const std::string& given : tags) {
    const std::string tag = lowered(given);
    const std::string primary = tag.substr(0, tag.find_first_of("-_"));
    std::string language;
    if (primary == "en") {
      language = "eng";
    } else if (primary == "ja") {
      language = "jpn";
    } else if (primary == "zh") {
      const bool traditional = tag.find("hant") != std::string::npos || tag.find("-tw") != std::string::npos ||
                               tag.find("-hk") != std::string::npos || tag.find("-mo") != std::string::npos;
      language = traditional ? "chi_tra" : "chi_sim";
    }
    if (!language.empty() && std::find(languages.begin(), languages.end(), language) == languages.end()) {
      languages.push_back(language);
    }
  }
  if (languages.empty()) languages.push_back("eng");
  return languages;
}

std::int64_t NativeScreenProbes::blockCount(const std::string& text) {
  std::int64_t count = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) ++count;
    start = end + 1;
  }
  return count;
}

void NativeScreenProbes::checkQuiet() const {
  // Read at every check: a quiet reason that arises while a capture or a
  // recognition is under way still discards the sample.
  if (inputs_.automaticQuiet && inputs_.automaticQuiet()) throw NativeCaptureSkipped("automatic_quiet");
}

Task<std::string> NativeScreenProbes::helperText(Helpers helpers, std::string png) {
  JSONValue input = JSONValue::object({{"image", encodeBase64(png)}});
  JSONValue answer;
  if (inputs_.helperCall) {
    auto call = inputs_.helperCall(*helpers.bundledOCR, *helpers.guardian, helpers.profileRoot, std::move(input),
                                   helperTimeout);
    answer = co_await call;
  } else {
    auto call = NativeHelperExchange::call(*helpers.bundledOCR, *helpers.guardian, helpers.profileRoot,
                                           std::move(input), SharedEngineProcess::Purpose::ocr, helperTimeout);
    answer = co_await call;
  }
  co_return NativeBundledOCRText::read(answer);
}

Task<NativeCapturedScreen> NativeScreenProbes::captureObservation(int maxAttempts) {
  if (stopped_) throw CancellationError();
  checkQuiet();
  auto capturing = captureFrame(
      JSONValue::Object{{"maxAttempts", JSONValue(static_cast<std::int64_t>(maxAttempts))}, {"attention", "cursor"}});
  NativeCaptureFrame captured = co_await capturing;
  const JSONValue& frame = captured.description;

  const std::string* base64 = frame.find("imageBase64") ? frame.find("imageBase64")->string() : nullptr;
  const std::optional<std::string> png = base64 ? decodeBase64Strict(*base64) : std::nullopt;
  const std::string* visualHash = frame.find("visualHash") ? frame.find("visualHash")->string() : nullptr;
  if (!png || !visualHash) throw NativeError("invalid_capture_frame");

  NativeOCRSession::Fallback fallback;
  const Helpers helpers = inputs_.helpers ? inputs_.helpers() : Helpers{};
  if (helpers.bundledOCR && helpers.guardian) {
    fallback = [this, helpers, image = *png]() { return helperText(helpers, image); };
  }
  checkQuiet();
  if (!inputs_.ocr) throw NativeOCRUnavailable("system_ocr_unavailable");
  // The pixels let a frame that shows the text read last, up to small
  // spots and this program's own windows, keep that text.
  auto reading = inputs_.ocr->recognize(*png, systemOCRTimeout, std::move(fallback), std::move(captured.pixels),
                                        std::move(captured.ownWindows));
  std::string text = co_await reading;
  co_await checkCancellation();
  checkQuiet();

  NativeCapturedScreen screen;
  screen.blockCount = blockCount(text);
  screen.text = std::move(text);
  screen.visualHash = *visualHash;
  if (const JSONValue* display = frame.find("displayHash"); display && display->string()) {
    screen.displayHash = *display->string();
  }
  const JSONValue* excluded = frame.find("privacyExcluded");
  if (!(excluded && *excluded == JSONValue(true))) screen.png = *png;
  screen.ocrProvider = inputs_.ocr->lastProvider();
  co_return screen;
}

Task<JSONValue> NativeScreenProbes::captureRawScreen(JSONValue::Object params) {
  auto capturing = captureFrame(std::move(params));
  co_return (co_await capturing).description;
}

Task<NativeCaptureFrame> NativeScreenProbes::captureFrame(JSONValue::Object params) {
  const auto attempts = params.find("maxAttempts");
  const auto attention = params.find("attention");
  const std::optional<double> count = attempts != params.end() ? attempts->second.number() : std::nullopt;
  const std::string* focus = attention != params.end() ? attention->second.string() : nullptr;
  if (!count || (*count != 1 && *count != 2) || !focus || *focus != "cursor") {
    throw NativeError("engine-native-unsupported");
  }
  const int most = *count == 2 ? 2 : 1;
  std::exception_ptr last;
  for (int attempt = 0; attempt < most; ++attempt) {
    co_await checkCancellation();
    // A build without a capture kit serves no captures at all.
    if (!inputs_.capture) throw NativeError("engine-native-unsupported");
    std::exception_ptr failed;
    try {
      auto capturing = inputs_.capture();
      NativeCaptureFrame frame = co_await capturing;
      co_return frame;
    } catch (const NativeCaptureSkipped&) {
      throw;
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      failed = std::current_exception();
    }
    if (co_await isCancelled()) throw CancellationError();
    last = failed;
  }
  throw NativeError("device-unavailable", NativeFailureCode::of(last));
}

Task<JSONValue> NativeScreenProbes::recognizeRawImage(JSONValue::Object params) {
  if (stopped_) invalidImage();
  const auto given = params.find("imageBase64");
  const std::string* base64 = given != params.end() ? given->second.string() : nullptr;
  if (!base64 || base64->size() > mostImageBase64Bytes) invalidImage();
  std::optional<std::string> image = decodeBase64Strict(*base64);
  if (!image || image->empty()) invalidImage();

  std::vector<std::string> languages{"en-US", "zh-Hans", "zh-Hant", "ja-JP"};
  const auto listed = params.find("languages");
  if (listed != params.end() && listed->second.array()) {
    languages.clear();
    for (const JSONValue& item : *listed->second.array()) {
      if (const std::string* tag = item.string()) languages.push_back(*tag);
    }
  }
  if (!inputs_.rawJob) invalidImage();
  std::shared_ptr<NativeOCRJob> job = inputs_.rawJob(std::move(*image), std::move(languages));
  co_await checkCancellation();

  Executor& worker = inputs_.worker ? *inputs_.worker : ThreadPoolExecutor::shared();
  worker.post([job] { job->perform(); });
  // A cancelled caller stops the recognition; whichever ends first decides.
  auto waiting = job->result()->wait([job]() -> Outcome {
    job->cancel();
    return std::make_exception_ptr(CancellationError());
  });
  co_return co_await waiting;
}

Task<JSONValue> NativeScreenProbes::recognizeImage(std::filesystem::path file, bool forceBundled) {
  const Helpers helpers = inputs_.helpers ? inputs_.helpers() : Helpers{};
  const bool helperReady = helpers.bundledOCR && helpers.guardian;
  if (forceBundled) {
    if (!helperReady) throw NativeError("bundled_ocr_unavailable");
    auto reading = helperText(helpers, readWholeFile(file));
    std::string text = co_await reading;
    co_return JSONValue::object({{"text", std::move(text)}, {"provider", NativeOCRSession::fallbackEngine}});
  }
  NativeOCRSession::Fallback fallback;
  if (helperReady) {
    fallback = [this, helpers, file]() -> Task<std::string> {
      auto reading = helperText(helpers, readWholeFile(file));
      co_return co_await reading;
    };
  }
  if (!inputs_.ocr) throw NativeOCRUnavailable("system_ocr_unavailable");
  auto reading = inputs_.ocr->recognize(file, systemOCRTimeout, std::move(fallback));
  std::string text = co_await reading;
  co_return JSONValue::object({{"text", std::move(text)}, {"provider", inputs_.ocr->lastProvider()}});
}

NativeScreenProbes::RawJob nativeTesseractRawJob(NativeHelperCommand helper, std::filesystem::path guardian,
                                                 std::filesystem::path directory) {
  return [helper = std::move(helper), guardian = std::move(guardian), directory = std::move(directory)](
             std::string image, std::vector<std::string> languages) -> std::shared_ptr<NativeOCRJob> {
    if (!looksLikePNG(image)) invalidImage();
    NativeHelperCommand command = helper;
    // The helper's first argument is its model folder; the languages follow.
    if (!command.arguments.empty()) command.arguments.resize(1);
    for (std::string& language : NativeScreenProbes::tesseractLanguages(languages)) {
      command.arguments.push_back(std::move(language));
    }
    return std::make_shared<NativeTesseractJob>(std::move(image), std::move(command), guardian, directory);
  };
}

}  // namespace kw
