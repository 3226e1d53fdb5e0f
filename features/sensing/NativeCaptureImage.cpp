#include "features/sensing/NativeCaptureImage.h"

#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "support/base/NativeError.h"

namespace {

// For each target index, the source indices it covers and how much of each.
struct Tap {
  std::int64_t index;
  float weight;
};

std::vector<std::vector<Tap>> areaTaps(std::int64_t source, std::int64_t target) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(target));
  const double step = static_cast<double>(source) / static_cast<double>(target);
  for (std::int64_t i = 0; i < target; ++i) {
    const double begin = static_cast<double>(i) * step;
    const double end = static_cast<double>(i + 1) * step;
    auto& list = taps[static_cast<std::size_t>(i)];
    for (auto s = static_cast<std::int64_t>(std::floor(begin)); s < source && static_cast<double>(s) < end; ++s) {
      const double covered = std::min(end, static_cast<double>(s + 1)) - std::max(begin, static_cast<double>(s));
      if (covered > 0) list.push_back({s, static_cast<float>(covered / step)});
    }
  }
  return taps;
}

// Averages rows first into a float buffer of the target width, then columns.
std::vector<float> areaAverage(const NativeImageView& source, std::int64_t width, std::int64_t height) {
  const auto columns = areaTaps(source.width, width);
  const auto rows = areaTaps(source.height, height);
  std::vector<float> narrowed(static_cast<std::size_t>(source.height * width * 3));
  for (std::int64_t y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.pixel(0, y);
    float* out = narrowed.data() + y * width * 3;
    for (std::int64_t x = 0; x < width; ++x) {
      float c0 = 0, c1 = 0, c2 = 0;
      for (const Tap& tap : columns[static_cast<std::size_t>(x)]) {
        const std::uint8_t* p = row + tap.index * 4;
        c0 += tap.weight * p[0];
        c1 += tap.weight * p[1];
        c2 += tap.weight * p[2];
      }
      out[x * 3] = c0;
      out[x * 3 + 1] = c1;
      out[x * 3 + 2] = c2;
    }
  }
  std::vector<float> result(static_cast<std::size_t>(width * height * 3), 0.0f);
  for (std::int64_t y = 0; y < height; ++y) {
    float* out = result.data() + y * width * 3;
    for (const Tap& tap : rows[static_cast<std::size_t>(y)]) {
      const float* in = narrowed.data() + tap.index * width * 3;
      for (std::int64_t i = 0; i < width * 3; ++i) out[i] += tap.weight * in[i];
    }
  }
  return result;
}

std::uint8_t toByte(float value) {
  const float rounded = std::floor(value + 0.5f);
  return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace

NativeImage nativeScaled(const NativeImageView& source, std::int64_t width, std::int64_t height) {
  NativeImage image{width, height, source.blueFirst, {}};
  image.bytes.resize(static_cast<std::size_t>(width * height * 4));
  if (width == source.width && height == source.height) {
    for (std::int64_t y = 0; y < height; ++y) {
      std::copy_n(source.pixel(0, y), width * 4, image.bytes.data() + y * width * 4);
    }
    return image;
  }
  const std::vector<float> averaged = areaAverage(source, width, height);
  for (std::int64_t i = 0; i < width * height; ++i) {
    const auto at = static_cast<std::size_t>(i);
    image.bytes[at * 4] = toByte(averaged[at * 3]);
    image.bytes[at * 4 + 1] = toByte(averaged[at * 3 + 1]);
    image.bytes[at * 4 + 2] = toByte(averaged[at * 3 + 2]);
    image.bytes[at * 4 + 3] = 255;
  }
  return image;
}

namespace {

// The image averaged down to 9 × 8, R, G and B of each cell in a row. A cell
// covers whole source pixels and parts of the ones on its edges: whole ones
// are summed as integers, which is exact and costs about one addition a
// channel; only the partly covered ones are weighed. A full display is
// hashed on every frame, so this must stay a single cheap pass over it.
std::array<double, 9 * 8 * 3> hashCells(const NativeImageView& image) {
  constexpr int columns = 9, rows = 8;
  // Per source row, each cell's column sums in pixel units (a partly
  // covered pixel by its covered fraction).
  std::vector<double> narrowed(static_cast<std::size_t>(image.height * columns * 3));
  const double stepX = static_cast<double>(image.width) / columns;
  struct Span {
    std::int64_t whole, wholeEnd;  // pixels inside the cell
    std::int64_t left, right;      // partly covered pixels, or -1
    double leftShare, rightShare;
  };
  std::array<Span, columns> spans{};
  for (int i = 0; i < columns; ++i) {
    const double begin = i * stepX, end = (i + 1) * stepX;
    Span& span = spans[static_cast<std::size_t>(i)];
    span.whole = static_cast<std::int64_t>(std::ceil(begin));
    span.wholeEnd = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(end)), image.width);
    span.left = span.right = -1;
    if (span.whole > span.wholeEnd) {
      // The whole cell inside one pixel (images narrower than 9 pixels).
      span.left = span.wholeEnd;
      span.leftShare = end - begin;
      span.whole = span.wholeEnd = 0;
      continue;
    }
    if (static_cast<double>(span.whole) > begin) {
      span.left = span.whole - 1;
      span.leftShare = static_cast<double>(span.whole) - begin;
    }
    if (static_cast<double>(span.wholeEnd) < end && span.wholeEnd < image.width) {
      span.right = span.wholeEnd;
      span.rightShare = end - static_cast<double>(span.wholeEnd);
    }
  }
  for (std::int64_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixel(0, y);
    double* out = narrowed.data() + y * columns * 3;
    for (const Span& span : spans) {
      std::uint32_t s0 = 0, s1 = 0, s2 = 0;
      for (const std::uint8_t* p = row + span.whole * 4; p < row + span.wholeEnd * 4; p += 4) {
        s0 += p[0];
        s1 += p[1];
        s2 += p[2];
      }
      double c0 = s0, c1 = s1, c2 = s2;
      for (const auto& [index, share] : {std::pair{span.left, span.leftShare}, std::pair{span.right, span.rightShare}}) {
        if (index < 0) continue;
        const std::uint8_t* p = row + index * 4;
        c0 += share * p[0];
        c1 += share * p[1];
        c2 += share * p[2];
      }
      out[0] = c0;
      out[1] = c1;
      out[2] = c2;
      out += 3;
    }
  }
  std::array<double, columns * rows * 3> cells{};
  const double stepY = static_cast<double>(image.height) / rows;
  const double area = stepX * stepY;
  for (int i = 0; i < rows; ++i) {
    const double begin = i * stepY, end = (i + 1) * stepY;
    double* out = cells.data() + i * columns * 3;
    for (auto y = static_cast<std::int64_t>(std::floor(begin)); y < image.height && static_cast<double>(y) < end;
         ++y) {
      const double covered = std::min(end, static_cast<double>(y + 1)) - std::max(begin, static_cast<double>(y));
      if (covered <= 0) continue;
      const double* in = narrowed.data() + y * columns * 3;
      for (int k = 0; k < columns * 3; ++k) out[k] += covered * in[k];
    }
    for (int k = 0; k < columns * 3; ++k) out[k] /= area;
  }
  return cells;
}

std::uint8_t cellByte(double value) {
  const double rounded = std::floor(value + 0.5);
  return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace

std::optional<std::string> nativeVisualHash(const NativeImageView& image) {
  if (image.width < 1 || image.height < 1 || image.data == nullptr) return std::nullopt;
  const auto small = hashCells(image);
  // The bitmap is 8 bits a channel: sums of rounded channels, as drawn.
  std::uint64_t hash = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const double* left = small.data() + (y * 9 + x) * 3;
      const double* right = left + 3;
      const int leftSum = cellByte(left[0]) + cellByte(left[1]) + cellByte(left[2]);
      const int rightSum = cellByte(right[0]) + cellByte(right[1]) + cellByte(right[2]);
      hash = (hash << 1) | (rightSum < leftSum ? 1u : 0u);
    }
  }
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text.data(), 16);
}

namespace {

void appendPNG(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void flushPNG(png_structp) {}

[[noreturn]] void failPNG(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void warnPNG(png_structp, png_const_charp) {}

}  // namespace

std::string nativePNG(const NativeImageView& image) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPNG, warnPNG);
  if (png == nullptr) throw kw::NativeError("device-unavailable", "capture_encode_destination_failed");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw kw::NativeError("device-unavailable", "capture_encode_destination_failed");
  }
  // Everything libpng may jump out of runs below; only plain data lives
  // across the jump.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    throw kw::NativeError("device-unavailable", "capture_encode_finalize_failed");
  }
  png_set_write_fn(png, &out, appendPNG, flushPNG);
  // Screens are flat colours and text: the fastest deflate with the "up"
  // filter keeps them small at a fraction of the default's time.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  if (image.blueFirst) png_set_bgr(png);
  for (std::int64_t y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.pixel(0, y)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
