#pragma once

#include <cstdint>
#include <vector>

namespace kw {

// The pixels a premultiplied BGRA frame covers, one bit each: alpha at least
// half. Kept row by row as runs, so that a frame that redrew part of itself
// is read over that part only and a change of the covered pixels is found
// by comparing the runs of the rows it touched. Windows without a
// compositing manager are shaped from it.
class AlphaCoverage {
 public:
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
  };

  int width() const { return width_; }
  int height() const { return height_; }

  // Reads the frame's alpha inside `area` (clamped to the frame); the rest
  // is kept from earlier frames. A frame of another size is read whole.
  // True when the covered pixels changed.
  bool update(const std::uint8_t* pixels, int width, int height, int stride, Rect area);
  // Nothing covered, at no size.
  void clear();

  // The covered pixels as rectangles: the runs of each row, with equal runs
  // of adjacent rows joined into one taller rectangle.
  std::vector<Rect> rectangles() const;

 private:
  using Runs = std::vector<std::pair<int, int>>;  // [begin, end) columns

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> covered_;  // one byte per pixel, 0 or 1
  std::vector<Runs> rows_;
};

}  // namespace kw
