#include "app/firstrun/NativeOnboardingIllustration.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <system_error>


namespace kw {

namespace {

constexpr std::uint8_t visibleAlpha = 9;

std::filesystem::path cacheKey(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
  return error ? file.lexically_normal() : canonical;
}

}  // namespace

NativeOnboardingImage trimTransparentMargin(const NativeOnboardingImage& image) {
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t h = static_cast<std::size_t>(image.height);
  if (image.rgba.size() < w * h * 4) return image;
  std::size_t minX = w, maxX = 0, minY = h, maxY = 0;
  const std::uint8_t* pixels = image.rgba.data();
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = pixels + y * w * 4;
    // The first and last visible pixel of the row; rows inside the box
    // found so far only need scanning outside it.
    std::size_t first = w;
    for (std::size_t x = 0; x < w; ++x) {
      if (row[x * 4 + 3] >= visibleAlpha) {
        first = x;
        break;
      }
    }
    if (first == w) continue;
    std::size_t last = first;
    for (std::size_t x = w; x-- > first;) {
      if (row[x * 4 + 3] >= visibleAlpha) {
        last = x;
        break;
      }
    }
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
    minY = std::min(minY, y);
    maxY = y;
  }
  if (minY == h) return image;
  NativeOnboardingImage trimmed;
  trimmed.width = static_cast<int>(maxX - minX + 1);
  trimmed.height = static_cast<int>(maxY - minY + 1);
  const std::size_t rowBytes = static_cast<std::size_t>(trimmed.width) * 4;
  trimmed.rgba.resize(rowBytes * static_cast<std::size_t>(trimmed.height));
  for (std::size_t y = minY; y <= maxY; ++y) {
    std::memcpy(trimmed.rgba.data() + (y - minY) * rowBytes, pixels + (y * w + minX) * 4, rowBytes);
  }
  return trimmed;
}

NativeOnboardingImageRef NativeOnboardingImageCache::illustration(const std::filesystem::path& file) {
  const std::filesystem::path key = cacheKey(file);
  if (auto found = index_.find(key); found != index_.end()) {
    entries_.splice(entries_.end(), entries_, found->second);
    return found->second->second;
  }
  std::optional<NativeOnboardingImage> decoded = readInterfaceImage(file);
  if (!decoded) return nullptr;
  auto image = std::make_shared<const NativeOnboardingImage>(trimTransparentMargin(*decoded));
  index_[key] = entries_.insert(entries_.end(), {key, image});
  if (entries_.size() > countLimit) {
    index_.erase(entries_.front().first);
    entries_.pop_front();
  }
  return image;
}

NativeOnboardingImageRef nativeOnboardingIllustration(const std::filesystem::path& file) {
  static NativeOnboardingImageCache cache;
  return cache.illustration(file);
}

}  // namespace kw
