#include "features/sensing/NativeCursorCrop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::floor(v + 0.5)); }

std::int64_t clamped(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::max(lo, std::min(v, hi)); }

struct EdgeCount {
  std::int64_t n = 0;
  double sum = 0;
  std::int64_t strong = 0;
  void add(double d) {
    ++n;
    sum += d;
    if (d >= 30) ++strong;
  }
  bool isEdge() const {
    return n > 0 && sum / static_cast<double>(n) >= 18 &&
           static_cast<double>(strong) / static_cast<double>(n) >= 0.35;
  }
};

struct Fit {
  std::int64_t start, length;
};

Fit fit(std::int64_t center, std::int64_t length, std::int64_t lo, std::int64_t hi, std::int64_t extent) {
  const std::int64_t minimumSpan = std::min(std::max(rounded(0.45 * static_cast<double>(length)), std::int64_t{320}),
                                            length);
  if (hi - lo < minimumSpan) {
    lo = 0;
    hi = extent;
  }
  const std::int64_t len = std::min(length, hi - lo);
  std::int64_t start = rounded(static_cast<double>(center) - static_cast<double>(len) / 2.0);
  start = std::max(start, lo);
  start = std::min(start, hi - len);
  return {start, len};
}

}  // namespace

std::optional<NativePixelRect> NativeCursorCrop::region(std::int64_t W, std::int64_t H,
                                                        const kw::platform::ScreenRect& bounds,
                                                        const NativePoint& cursor, const Luma& luma) {
  const auto w = static_cast<double>(W);
  const auto h = static_cast<double>(H);
  const std::int64_t tw = rounded(w * 1000.0 / bounds.width);
  const std::int64_t th = rounded(h * 750.0 / bounds.height);
  if (W <= tw && H <= th) return std::nullopt;

  const std::int64_t cw = std::min(W, tw);
  const std::int64_t ch = std::min(H, th);
  const std::int64_t cx = clamped(rounded((cursor.x - bounds.x) * w / bounds.width), 0, W);
  const std::int64_t cy = clamped(rounded((cursor.y - bounds.y) * h / bounds.height), 0, H);
  const std::int64_t x0 = clamped(rounded(static_cast<double>(cx) - static_cast<double>(cw) / 2.0), 0, W - cw);
  const std::int64_t y0 = clamped(rounded(static_cast<double>(cy) - static_cast<double>(ch) / 2.0), 0, H - ch);
  const std::int64_t x1 = x0 + cw;
  const std::int64_t y1 = y0 + ch;

  // The boundary between column c - 1 and column c, sampled down the window.
  const auto columnEdge = [&](std::int64_t c) {
    EdgeCount count;
    for (std::int64_t y = std::min(y0, H - 1); y < std::min(y1, H); y += 4) {
      count.add(std::abs(luma(c - 1, y) - luma(c, y)));
    }
    return count.isEdge();
  };
  const auto rowEdge = [&](std::int64_t r) {
    EdgeCount count;
    for (std::int64_t x = std::min(x0, W - 1); x < std::min(x1, W); x += 4) {
      count.add(std::abs(luma(x, r - 1) - luma(x, r)));
    }
    return count.isEdge();
  };

  // Limits on one axis: outwards from 32 pixels beyond the pointer.
  struct Limits {
    std::int64_t lo, hi;
  };
  const auto limits = [](std::int64_t a0, std::int64_t a1, std::int64_t center, std::int64_t extent,
                         const auto& isEdge) {
    Limits found{0, extent};
    if (a1 - 1 < a0 + 1) return found;
    for (std::int64_t c = std::min(std::max(a0 + 1, center - 32), a1 - 1); c >= a0 + 1; --c) {
      if (isEdge(c)) {
        found.lo = std::min(c + 8, extent);
        break;
      }
    }
    for (std::int64_t c = std::min(std::max(a0 + 1, center + 32), a1 - 1); c <= a1 - 1; ++c) {
      if (isEdge(c)) {
        found.hi = std::max(c - 8, std::int64_t{0});
        break;
      }
    }
    return found;
  };
  const Limits horizontal = limits(x0, x1, cx, W, columnEdge);
  const Limits vertical = limits(y0, y1, cy, H, rowEdge);

  const Fit fx = fit(cx, cw, horizontal.lo, horizontal.hi, W);
  const Fit fy = fit(cy, ch, vertical.lo, vertical.hi, H);

  // Is there something to read in the fitted rectangle, or is it a plain
  // background that the snapping only shrank onto?
  const std::int64_t xe = std::min(W - 1, fx.start + fx.length - 1);
  const std::int64_t ye = std::min(H - 1, fy.start + fy.length - 1);
  std::vector<double> values;
  double sum = 0;
  for (std::int64_t y = fy.start; y < ye; y += 23) {
    for (std::int64_t x = fx.start; x < xe; x += 23) {
      const double v = luma(x, y);
      values.push_back(v);
      sum += std::abs(v - luma(std::min(xe, x + 23), y)) + std::abs(v - luma(x, std::min(ye, y + 23)));
    }
  }
  if (!values.empty()) {
    const double m = 2.0 * static_cast<double>(values.size());
    double mean = 0;
    for (const double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    double deviation = 0;
    for (const double v : values) deviation += std::abs(v - mean);
    deviation /= static_cast<double>(values.size());
    const double detail = std::max(sum / m, deviation);
    if (detail >= 12) return NativePixelRect{fx.start, fy.start, fx.length, fy.length};
  }
  return NativePixelRect{x0, y0, cw, ch};
}
