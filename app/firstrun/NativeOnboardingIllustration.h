#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "app/workbench/NativeInterfaceImages.h"

namespace kw {

// A decoded sprite: premultiplied RGBA, rows top first; one point per
// pixel. Read like every interface image.
using NativeOnboardingImage = NativeInterfaceImage;
using NativeOnboardingImageRef = std::shared_ptr<const NativeOnboardingImage>;

// The image cut to the smallest rectangle holding every pixel whose alpha
// is 9 or more; fainter pixels count as transparent, so a soft halo left
// by the renderer does not widen the sprite. An image with no such pixel
// comes back unchanged.
NativeOnboardingImage trimTransparentMargin(const NativeOnboardingImage& image);

// The first-run sprites as the pages draw them: decoded, trimmed and kept,
// at most `countLimit` of them, keyed by the file's canonical path so two
// spellings of one file share an entry. Main executor only.
class NativeOnboardingImageCache {
 public:
  static constexpr std::size_t countLimit = 12;

  // The trimmed image; none when the file cannot be read or decoded
  // (nothing is kept then).
  NativeOnboardingImageRef illustration(const std::filesystem::path& file);
  std::size_t count() const noexcept { return entries_.size(); }

 private:
  // Least recently used first.
  std::list<std::pair<std::filesystem::path, NativeOnboardingImageRef>> entries_;
  std::map<std::filesystem::path, decltype(entries_)::iterator> index_;
};

// Through the process's one cache.
NativeOnboardingImageRef nativeOnboardingIllustration(const std::filesystem::path& file);

}  // namespace kw
