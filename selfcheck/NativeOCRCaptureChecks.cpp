#include "selfcheck/NativeOCRCaptureChecks.h"

#include <unicode/uchar.h>

#include <cstring>
#include <exception>
#include <string>

#include "character/render/RigImage.h"
#include "selfcheck/NativeSelfCheckHost.h"
#include "support/base/Base64.h"
#include "support/base/NativeError.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

const JSONValue::Object& captureParameters() {
  static const JSONValue::Object parameters{{"maxAttempts", 1}, {"attention", "cursor"}};
  return parameters;
}

[[noreturn]] void invalidEnvelope() { throw NativeError("Invalid system capture envelope"); }

}  // namespace

bool NativeOCRCaptureChecks::matchesFixture(const JSONValue& recognised) {
  const std::string* read = recognised.string();
  if (read == nullptr) return false;
  std::string folded;
  for (std::size_t index = 0; index < read->size();) {
    const char32_t scalar = text::nextScalar(*read, index);
    if (text::isWhitespaceOrNewline(scalar)) continue;
    text::appendUTF8(folded, static_cast<char32_t>(u_toupper(static_cast<UChar32>(scalar))));
  }
  return folded.find("NATIVEOCRFIXTURE") != std::string::npos;
}

JSONValue NativeOCRCaptureChecks::envelopeSummary(const JSONValue& envelope) {
  const JSONValue* image = envelope.find("imageBase64");
  if (image == nullptr || !image->isString()) invalidEnvelope();
  const auto bytes = decodeBase64Strict(*image->string());
  if (!bytes) invalidEnvelope();
  render::RigImage decoded;
  try {
    decoded = render::decodePng(*bytes);
  } catch (const std::exception&) {
    invalidEnvelope();
  }
  const JSONValue* cursor = envelope.find("cursorPoint");
  const JSONValue* cursorXValue = cursor != nullptr ? cursor->find("x") : nullptr;
  const JSONValue* cursorYValue = cursor != nullptr ? cursor->find("y") : nullptr;
  if (cursorXValue == nullptr || !cursorXValue->isNumber() || cursorYValue == nullptr || !cursorYValue->isNumber()) {
    invalidEnvelope();
  }
  const double cursorX = *cursorXValue->number();
  const double cursorY = *cursorYValue->number();
  const JSONValue empty;
  const JSONValue* boundsValue = envelope.find("displayBounds");
  const JSONValue& bounds = boundsValue != nullptr ? *boundsValue : empty;
  const double x = bounds.number("x", 0);
  const double y = bounds.number("y", 0);
  const double width = bounds.number("width", 0);
  const double height = bounds.number("height", 0);
  // A point on the far edges lies outside, as the rectangle ends there.
  const bool cursorInside = cursorX >= x && cursorX < x + width && cursorY >= y && cursorY < y + height;
  const JSONValue* envelopeWidth = envelope.find("width");
  const JSONValue* envelopeHeight = envelope.find("height");
  const bool geometryMatches = envelopeWidth != nullptr && envelopeWidth->isNumber() && envelopeHeight != nullptr &&
                               envelopeHeight->isNumber() && *envelopeWidth->number() == decoded.width &&
                               *envelopeHeight->number() == decoded.height;
  static constexpr unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  const bool pngValid = bytes->size() >= 8 && std::memcmp(bytes->data(), signature, 8) == 0;
  const JSONValue* method = envelope.find("captureMethod");
  return JSONValue::object({
      {"method", method != nullptr && method->isString() ? *method : JSONValue("")},
      {"pixelWidth", decoded.width},
      {"pixelHeight", decoded.height},
      {"geometryMatchesImage", geometryMatches},
      {"cursorDisplayMatches", cursorInside},
      {"pngValid", pngValid},
      // The report names the picture's facts; its pixels stay out of it.
      {"pixelsStored", false},
  });
}

Task<void> NativeOCRCaptureChecks::run(NativeSelfCheckHost& host, std::filesystem::path folder, bool systemCapture,
                                       smoke::Report& report) {
  auto recognising = recognise(host, folder, report);
  co_await recognising;
  if (systemCapture && smoke::folderName(host.profileRoot()).starts_with(captureProfilePrefix)) {
    auto capturing = capture(host, report);
    co_await capturing;
  }
}

Task<void> NativeOCRCaptureChecks::recognise(NativeSelfCheckHost& host, const std::filesystem::path& folder,
                                             smoke::Report& report) {
  const bool bundled = host.bundledOCRAvailable();
  report["bundledOCRAvailable"] = bundled;
  try {
    const auto png = host.ocrFixturePNG();
    if (!png || png->empty()) throw NativeError("Invalid synthetic OCR fixture");
    const std::filesystem::path file = folder / "ocr-fixture.png";
    if (!smoke::writeFile(file, *png)) {
      throw NativeError("The file “ocr-fixture.png” couldn’t be saved in the folder “" + smoke::folderName(folder) +
                        "”.");
    }
    auto reading = host.recognizeImage(file, false);
    const JSONValue result = co_await reading;
    if (const JSONValue* provider = result.find("provider"); provider != nullptr && provider->isString()) {
      report["hostOcrProvider"] = *provider;
    }
    const JSONValue* text = result.find("text");
    report["hostOcrTextMatched"] = text != nullptr && matchesFixture(*text);
    if (bundled) {
      auto forced = host.recognizeImage(file, true);
      const JSONValue fallback = co_await forced;
      if (const JSONValue* provider = fallback.find("provider"); provider != nullptr && provider->isString()) {
        report["hostOcrFallbackProvider"] = *provider;
      }
      const JSONValue* fallbackText = fallback.find("text");
      report["hostOcrFallbackTextMatched"] = fallbackText != nullptr && matchesFixture(*fallbackText);
    }
  } catch (...) {
    report["hostOcrError"] = smoke::errorText(std::current_exception());
  }
}

Task<void> NativeOCRCaptureChecks::capture(NativeSelfCheckHost& host, smoke::Report& report) {
  try {
    auto capturing = host.deviceInvoke("native.screen.capture", captureParameters());
    const JSONValue envelope = co_await capturing;
    report["hostScreenCaptureKit"] = envelopeSummary(envelope);
  } catch (...) {
    report["hostSystemCaptureError"] = smoke::errorText(std::current_exception());
    co_return;
  }
  host.stopDevices();
  try {
    auto again = host.deviceInvoke("native.screen.capture", captureParameters());
    co_await again;
    report["hostCaptureAfterStopRejected"] = false;
  } catch (...) {
    report["hostCaptureAfterStopRejected"] = true;
  }
}

}  // namespace kw
