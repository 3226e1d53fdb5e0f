#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

// A decoded interface image: premultiplied RGBA, rows top first; its size
// in points equals its size in pixels.
struct NativeInterfaceImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const NativeInterfaceImage&, const NativeInterfaceImage&) = default;
};
using NativeInterfaceImageRef = std::shared_ptr<const NativeInterfaceImage>;

// The PNG file decoded, or none when it cannot be read (missing, larger
// than any picture the views show, not a PNG) or is empty.
std::optional<NativeInterfaceImage> readInterfaceImage(const std::filesystem::path& file);

// The images the workbench's views draw (the character's mood pictures),
// decoded once and kept, so rows that scroll in and out do not read the same
// file again; and mood heads, the same pictures cut to their visible part so
// heads of differently padded files line up in small avatars. Keys are the
// path with its dot segments resolved: two spellings of one file share an
// entry. Main executor only, where the views draw.
class NativeInterfaceImageCache {
 public:
  static constexpr std::size_t countLimit = 64;
  static constexpr std::size_t costLimit = 32 * 1024 * 1024;
  static constexpr std::size_t moodHeadLimit = 64;

  // The decoded image, from the cache when present; none when the file
  // cannot be read or decoded (and nothing is kept then).
  NativeInterfaceImageRef image(const std::filesystem::path& file);
  // The image cut to its visible pixels, kept per file.
  NativeInterfaceImageRef moodHead(const std::filesystem::path& file);

  std::size_t imageCount() const noexcept { return images_.size(); }
  std::size_t imageCost() const noexcept { return cost_; }
  std::size_t moodHeadCount() const noexcept { return moodHeads_.size(); }

 private:
  struct Entry {
    std::filesystem::path key;
    NativeInterfaceImageRef image;
    std::size_t cost = 0;
  };
  // Least recently used first.
  std::list<Entry> images_;
  std::map<std::filesystem::path, std::list<Entry>::iterator> index_;
  std::size_t cost_ = 0;
  std::map<std::filesystem::path, NativeInterfaceImageRef> moodHeads_;
};

// The process-wide caches the views use.
namespace NativeInterfaceImages {
NativeInterfaceImageRef image(const std::filesystem::path& file);
NativeInterfaceImageRef moodHead(const std::filesystem::path& file);
}  // namespace NativeInterfaceImages

// The crop of a mood head: the rectangle of pixels whose alpha is not 0,
// grown by 6 % of its width on the left and right and of its height at the
// top and bottom, extended to whole pixels and clipped to the image. An
// image with no visible pixel comes back unchanged.
NativeInterfaceImage cropTransparentPadding(const NativeInterfaceImage& image);

}  // namespace kw
