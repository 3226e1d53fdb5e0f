#include "app/workbench/NativeInterfaceImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

#include "character/render/RigImage.h"
#include "support/files/CheckedFile.h"

namespace kw {

namespace {

// Far above any picture the views show; a larger file is refused unread.
constexpr std::size_t maxImageFileBytes = 64 * 1024 * 1024;

std::filesystem::path standardized(const std::filesystem::path& file) { return file.lexically_normal(); }

}  // namespace

std::optional<NativeInterfaceImage> readInterfaceImage(const std::filesystem::path& file) {
  std::error_code error;
  const std::optional<std::string> bytes = readCheckedFile(file, maxImageFileBytes, error);
  if (!bytes) return std::nullopt;
  try {
    render::RigImage decoded = render::decodePng(*bytes);
    if (decoded.width <= 0 || decoded.height <= 0) return std::nullopt;
    return NativeInterfaceImage{decoded.width, decoded.height, std::move(decoded.rgba)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

NativeInterfaceImageRef NativeInterfaceImageCache::image(const std::filesystem::path& file) {
  const std::filesystem::path key = standardized(file);
  if (auto found = index_.find(key); found != index_.end()) {
    images_.splice(images_.end(), images_, found->second);
    return found->second->image;
  }
  std::optional<NativeInterfaceImage> decoded = readInterfaceImage(file);
  if (!decoded) return nullptr;
  const std::size_t cost = static_cast<std::size_t>(decoded->width) * static_cast<std::size_t>(decoded->height) * 4;
  auto image = std::make_shared<const NativeInterfaceImage>(std::move(*decoded));
  index_[key] = images_.insert(images_.end(), Entry{key, image, cost});
  cost_ += cost;
  // Evict the least recently used until both limits hold again; the image
  // just decoded is still handed back even when it alone passes the cost.
  while (!images_.empty() && (images_.size() > countLimit || cost_ > costLimit)) {
    cost_ -= images_.front().cost;
    index_.erase(images_.front().key);
    images_.pop_front();
  }
  return image;
}

NativeInterfaceImageRef NativeInterfaceImageCache::moodHead(const std::filesystem::path& file) {
  const std::filesystem::path key = standardized(file);
  if (auto found = moodHeads_.find(key); found != moodHeads_.end()) return found->second;
  NativeInterfaceImageRef source = image(file);
  if (!source) return nullptr;
  auto head = std::make_shared<const NativeInterfaceImage>(cropTransparentPadding(*source));
  // Emptied whole rather than evicted one by one: the heads are few and
  // cheap to cut again.
  if (moodHeads_.size() >= moodHeadLimit) moodHeads_.clear();
  moodHeads_.emplace(key, head);
  return head;
}

namespace NativeInterfaceImages {

namespace {
NativeInterfaceImageCache& shared() {
  static NativeInterfaceImageCache cache;
  return cache;
}
}  // namespace

NativeInterfaceImageRef image(const std::filesystem::path& file) { return shared().image(file); }
NativeInterfaceImageRef moodHead(const std::filesystem::path& file) { return shared().moodHead(file); }

}  // namespace NativeInterfaceImages

NativeInterfaceImage cropTransparentPadding(const NativeInterfaceImage& image) {
  const int width = image.width;
  const int height = image.height;
  if (width <= 0 || height <= 0 ||
      image.rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return image;
  }
  int minX = width, minY = height, maxX = -1, maxY = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (maxX < 0) return image;
  const double visibleWidth = maxX - minX + 1;
  const double visibleHeight = maxY - minY + 1;
  const double marginX = visibleWidth * 0.06;
  const double marginY = visibleHeight * 0.06;
  const int left = std::max(0, static_cast<int>(std::floor(minX - marginX)));
  const int top = std::max(0, static_cast<int>(std::floor(minY - marginY)));
  const int right = std::min(width, static_cast<int>(std::ceil(maxX + 1 + marginX)));
  const int bottom = std::min(height, static_cast<int>(std::ceil(maxY + 1 + marginY)));

  NativeInterfaceImage crop;
  crop.width = right - left;
  crop.height = bottom - top;
  crop.rgba.resize(static_cast<std::size_t>(crop.width) * crop.height * 4);
  for (int y = 0; y < crop.height; ++y) {
    const std::uint8_t* from = image.rgba.data() + (static_cast<std::size_t>(top + y) * width + left) * 4;
    std::memcpy(crop.rgba.data() + static_cast<std::size_t>(y) * crop.width * 4, from,
                static_cast<std::size_t>(crop.width) * 4);
  }
  return crop;
}

}  // namespace kw
