#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character/render/RigImage.h"

// Decoding a model's textures is most of the time its load takes. A program
// that knows early which model it will show starts that decoding on the
// worker pool, and the load, when it comes, takes the textures that are
// ready (or waits for the rest) instead of decoding them itself.
namespace kw::render {

// Starts reading and decoding, on the worker pool, the textures named by the
// model settings file at `settingsPath`. Reports nothing: a file that cannot
// be read or decoded is left to the load, which reports it as it always
// does. A texture already being prefetched is not started again.
void prefetchModelTextures(const std::string& settingsPath);

// The texture prefetched from the file `path` (the settings' folder and
// the texture's name), once its decoding has ended, when the file held
// exactly `bytes` then; none when nothing was prefetched from it, when that
// failed, or when the file has changed since. Each prefetched texture is
// handed out once. A prefetch that no worker has started yet is decoded
// here, so a busy pool never holds a load back.
std::optional<RigTexture> takePrefetchedTexture(const std::string& path, std::string_view bytes);

// The textures of one load, read and decoded side by side with the rest of
// the load: each but the first on the worker pool, the first on the thread
// that takes them; one prefetched earlier is taken as it is.
class TextureLoads {
 public:
  TextureLoads(const std::string& directory, const std::vector<std::string>& names);
  // Drops the loads no worker has started and waits for those running: a
  // load given up (its model failed) leaves nothing behind.
  ~TextureLoads();
  TextureLoads(const TextureLoads&) = delete;
  TextureLoads& operator=(const TextureLoads&) = delete;

  // The textures in the order of their names. A load no worker has started
  // yet runs here. Failures are thrown in that order too, as if the
  // textures had been loaded one after another. Once only.
  std::vector<RigTexture> take();

 private:
  struct Load;
  std::vector<std::shared_ptr<Load>> loads_;
};

}  // namespace kw::render
