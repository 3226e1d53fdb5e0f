// kelwick-ocr-helper TESSDATA LANGUAGE...
//
// Loads Tesseract's models for the languages (joined with "+", the first
// one leading), writes {"ready":true}, reads one request {"image": base64
// PNG} from standard input to its end, and writes one answer line:
// {"blocks":[{"text","confidence","points"}...]} with one block per text
// line, or {"error": code} when the request or the image cannot be read.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/base/Base64.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"

namespace {

// What the exchange may send us (6 MiB with its line feed); more is not a
// request of ours.
constexpr std::size_t kRequestLimit = 6 * 1024 * 1024;
// A screen crop is at most a few megapixels; a header that claims more is
// refused before the pixels are allocated.
constexpr long long kPixelLimit = 64LL * 1024 * 1024;

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool writeLine(const kw::JSONValue& value) { return writeAll(STDOUT_FILENO, kw::writeJSON(value) + "\n"); }

int answerError(const char* code) { return writeLine(kw::JSONValue::object({{"error", code}})) ? 0 : 1; }

// Standard input to its end; none when it holds more than a request can.
std::optional<std::string> readRequest() {
  std::string data;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return data;
    data.append(chunk, static_cast<std::size_t>(got));
    if (data.size() > kRequestLimit) return std::nullopt;
  }
}

struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};

std::string trimmedLine(const char* text) {
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The usual height of the image's text lines, in pixels, from where its ink
// is: each column strip of the image is split into runs of rows that hold
// more edges (neighbours of clearly different brightness) than the strip's
// emptiest row; a run is one line of text, ascenders to descenders. Strips
// keep the lines of windows side by side apart. 0 when nothing looks like
// text.
int typicalLineHeight(Pix* image) {
  std::unique_ptr<Pix, PixFree> gray(pixConvertTo8(image, 0));
  if (!gray) return 0;
  const int width = pixGetWidth(gray.get());
  const int height = pixGetHeight(gray.get());
  const int wordsPerLine = pixGetWpl(gray.get());
  const l_uint32* data = pixGetData(gray.get());
  constexpr int kStrip = 128;
  constexpr int kMinimumStrip = 32;
  // Ink on its background differs by far more; the steps of a gradient or
  // a picture's noise mostly by less.
  constexpr int kContrast = 48;
  // A row through the top of one tall letter belongs to its line already.
  constexpr int kMoreEdges = 1;
  constexpr int kShortest = 4;
  constexpr int kTallest = 200;
  std::vector<int> lines;
  std::vector<int> edges(static_cast<std::size_t>(height));
  for (int left = 0; left + kMinimumStrip <= width; left += kStrip) {
    const int right = std::min(width, left + kStrip);
    for (int y = 0; y < height; ++y) {
      const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
      int count = 0;
      int previous = GET_DATA_BYTE(row, left);
      for (int x = left + 1; x < right; ++x) {
        const int value = GET_DATA_BYTE(row, x);
        if (std::abs(value - previous) >= kContrast) ++count;
        previous = value;
      }
      edges[static_cast<std::size_t>(y)] = count;
    }
    const int floor = *std::min_element(edges.begin(), edges.end());
    int run = 0;
    for (int y = 0; y <= height; ++y) {
      if (y < height && edges[static_cast<std::size_t>(y)] >= floor + kMoreEdges) {
        ++run;
        continue;
      }
      if (run >= kShortest && run <= kTallest) lines.push_back(run);
      run = 0;
    }
  }
  if (lines.empty()) return 0;
  const auto middle = lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2);
  std::nth_element(lines.begin(), middle, lines.end());
  return *middle;
}

kw::JSONValue point(int x, int y) { return kw::JSONValue::array({kw::JSONValue(x), kw::JSONValue(y)}); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kelwick-ocr-helper TESSDATA LANGUAGE...\n");
    return 2;
  }
  // OpenMP reads its limits when the library loads, before main: a helper
  // started without the limit starts itself again with it, so that one
  // recognition keeps to one core.
  const char* limit = std::getenv("OMP_THREAD_LIMIT");
  if (limit == nullptr || std::strcmp(limit, "1") != 0) {
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "kelwick-ocr-helper: cannot restart with one thread: %s\n", std::strerror(errno));
    return 1;
  }

  std::string languages = argv[2];
  for (int i = 3; i < argc; ++i) languages += std::string("+") + argv[i];

  tesseract::TessBaseAPI api;
  if (api.Init(argv[1], languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
    std::fprintf(stderr, "kelwick-ocr-helper: cannot load %s from %s\n", languages.c_str(), argv[1]);
    return 1;
  }
  api.SetPageSegMode(tesseract::PSM_AUTO);
  if (!writeLine(kw::JSONValue::object({{"ready", true}}))) return 1;

  const auto request = readRequest();
  if (!request) return answerError("request_too_large");
  const auto parsed = kw::tryParseJSON(*request);
  const kw::JSONValue::Object* members = parsed ? parsed->object() : nullptr;
  const auto image = members ? members->find("image") : kw::JSONValue::Object::const_iterator{};
  if (members == nullptr || image == members->end() || image->second.string() == nullptr) {
    return answerError("invalid_request");
  }
  const auto bytes = kw::decodeBase64Strict(*image->second.string());
  if (!bytes || bytes->empty()) return answerError("invalid_image");

  const auto* data = reinterpret_cast<const l_uint8*>(bytes->data());
  l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormap = 0;
  if (pixReadHeaderMem(data, bytes->size(), &format, &width, &height, &bitsPerSample, &samplesPerPixel,
                       &colormap) != 0 ||
      format != IFF_PNG) {
    return answerError("invalid_image");
  }
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kPixelLimit) {
    return answerError("image_too_large");
  }
  std::unique_ptr<Pix, PixFree> pix(pixReadMem(data, bytes->size()));
  if (!pix) return answerError("invalid_image");

  // Tesseract reads screen text of 12 pixels and more as well at its own
  // size as enlarged, but misses words of smaller text, most of all in
  // bitmap fonts without smoothing. Reading an image at twice its size
  // costs twice the time, so only an image of small text is enlarged; the
  // boxes are given back in its own pixels. The ink of a line of N-pixel
  // text (ascenders to descenders) fills about N rows.
  constexpr int kSmallText = 12;
  const int lineHeight = typicalLineHeight(pix.get());
  const int scale = lineHeight > 0 && lineHeight < kSmallText ? 2 : 1;
  std::unique_ptr<Pix, PixFree> enlarged;
  if (scale != 1) {
    enlarged.reset(pixScale(pix.get(), static_cast<float>(scale), static_cast<float>(scale)));
    if (!enlarged) return answerError("invalid_image");
  }
  api.SetImage(enlarged ? enlarged.get() : pix.get());
  // Screen pixels carry no resolution; a screen's is near 96 dpi.
  api.SetSourceResolution(96 * scale);
  if (api.Recognize(nullptr) != 0) return answerError("recognition_failed");

  kw::JSONValue::Array blocks;
  std::unique_ptr<tesseract::ResultIterator> lines(api.GetIterator());
  if (lines) {
    do {
      std::unique_ptr<char[]> text(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
      std::string line = trimmedLine(text.get());
      if (line.empty()) continue;
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!lines->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
      left /= scale, top /= scale, right /= scale, bottom /= scale;
      double confidence = lines->Confidence(tesseract::RIL_TEXTLINE) / 100.0;
      if (!std::isfinite(confidence)) confidence = 0;
      blocks.push_back(kw::JSONValue::object({
          {"text", std::move(line)},
          {"confidence", confidence},
          {"points", kw::JSONValue::array({point(left, top), point(right, top), point(right, bottom),
                                           point(left, bottom)})},
      }));
    } while (lines->Next(tesseract::RIL_TEXTLINE));
  }
  return writeLine(kw::JSONValue::object({{"blocks", kw::JSONValue(std::move(blocks))}})) ? 0 : 1;
}
