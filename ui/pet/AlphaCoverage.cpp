#include "ui/pet/AlphaCoverage.h"

#include <algorithm>
#include <cstddef>

namespace kw {

namespace {

// Half of full alpha: a pixel at least half opaque is shown.
constexpr std::uint8_t threshold = 128;

}  // namespace

void AlphaCoverage::clear() {
  width_ = 0;
  height_ = 0;
  covered_.clear();
  rows_.clear();
}

bool AlphaCoverage::update(const std::uint8_t* pixels, int width, int height, int stride, Rect area) {
  if (width <= 0 || height <= 0 || pixels == nullptr) {
    const bool changed = !rows_.empty() && std::any_of(rows_.begin(), rows_.end(), [](const Runs& r) { return !r.empty(); });
    clear();
    return changed;
  }
  bool changed = false;
  if (width != width_ || height != height_) {
    const bool hadAny = std::any_of(rows_.begin(), rows_.end(), [](const Runs& r) { return !r.empty(); });
    width_ = width;
    height_ = height;
    covered_.assign(static_cast<std::size_t>(width) * height, 0);
    rows_.assign(static_cast<std::size_t>(height), {});
    area = {0, 0, width, height};
    changed = hadAny;
  }
  const int x0 = std::clamp(area.x, 0, width), x1 = std::clamp(area.x + area.width, 0, width);
  const int y0 = std::clamp(area.y, 0, height), y1 = std::clamp(area.y + area.height, 0, height);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    std::uint8_t* bits = covered_.data() + static_cast<std::size_t>(y) * width;
    bool flipped = false;
    for (int x = x0; x < x1; ++x) {
      // Alpha is the fourth byte of each BGRA pixel.
      const std::uint8_t bit = row[static_cast<std::size_t>(x) * 4 + 3] >= threshold ? 1 : 0;
      flipped = flipped || bit != bits[x];
      bits[x] = bit;
    }
    if (!flipped) continue;
    Runs runs;
    for (int x = 0; x < width;) {
      if (bits[x] == 0) {
        ++x;
        continue;
      }
      const int begin = x;
      while (x < width && bits[x] != 0) ++x;
      runs.emplace_back(begin, x);
    }
    Runs& kept = rows_[static_cast<std::size_t>(y)];
    if (runs != kept) {
      kept = std::move(runs);
      changed = true;
    }
  }
  return changed;
}

std::vector<AlphaCoverage::Rect> AlphaCoverage::rectangles() const {
  std::vector<Rect> result;
  // Rectangles still growing downwards, one per run of the row above.
  std::vector<std::size_t> open;
  const Runs* above = nullptr;
  for (int y = 0; y < height_; ++y) {
    const Runs& runs = rows_[static_cast<std::size_t>(y)];
    if (above != nullptr && *above == runs && !runs.empty()) {
      for (const std::size_t index : open) result[index].height += 1;
    } else {
      open.clear();
      for (const auto& [begin, end] : runs) {
        open.push_back(result.size());
        result.push_back({begin, y, end - begin, 1});
      }
    }
    above = &runs;
  }
  return result;
}

}  // namespace kw
