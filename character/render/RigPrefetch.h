#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "character/render/RigImage.h"

// Decoding a model's textures is most of the time its load takes. A program
// that knows early which model it will show starts that decoding on threads
// of its own, and the load, when it comes, takes the textures that are
// ready (or waits for the rest) instead of decoding them itself.
namespace kw::render {

// Starts reading and decoding, each on a thread of its own, the textures
// named by the model settings file at `settingsPath`. Reports nothing: a
// file that cannot be read or decoded is left to the load, which reports it
// as it always does. A texture already being prefetched is not started
// again.
void prefetchModelTextures(const std::string& settingsPath);

// The texture prefetched from the file `path` (the settings' folder and
// the texture's name), once its decoding has ended, when the file held
// exactly `bytes` then; none when nothing was prefetched from it, when that
// failed, or when the file has changed since. Each prefetched texture is
// handed out once.
std::optional<RigTexture> takePrefetchedTexture(const std::string& path, std::string_view bytes);

}  // namespace kw::render
