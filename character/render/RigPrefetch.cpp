#include "character/render/RigPrefetch.h"

#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "character/render/RigModelSettings.h"
#include "character/render/RigResources.h"

namespace kw::render {

namespace {

struct Prefetched {
  std::string bytes;  // the file as it was decoded
  RigTexture texture;
};

// The textures being decoded or waiting for their load, by file. The
// futures are std::async's: one let go before it is taken waits for its
// thread, so no decoding outlives the program's static objects.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::future<std::optional<Prefetched>>> textures;
};

Registry& registry() {
  static Registry shared;
  return shared;
}

}  // namespace

void prefetchModelTextures(const std::string& settingsPath) {
  RigModelSettings settings;
  try {
    settings = RigModelSettings::parse(readModelFile(settingsPath, kModelSettingsBytes));
  } catch (const std::exception&) {
    return;  // the load reports it
  }
  const std::string directory = modelDirectory(settingsPath);
  Registry& shared = registry();
  const std::lock_guard lock(shared.mutex);
  for (const std::string& name : settings.textures) {
    const std::string path = directory + name;
    if (shared.textures.contains(path)) continue;
    try {
      shared.textures.emplace(path, std::async(std::launch::async, [directory, name]() -> std::optional<Prefetched> {
                                try {
                                  std::string bytes = readModelResource(directory, name, kModelTextureBytes);
                                  RigTexture texture = RigTexture::fromPng(bytes);
                                  return Prefetched{std::move(bytes), std::move(texture)};
                                } catch (const std::exception&) {
                                  return std::nullopt;  // the load reports it
                                }
                              }));
    } catch (const std::system_error&) {
      return;  // no thread to spare: the load decodes the rest itself
    }
  }
}

std::optional<RigTexture> takePrefetchedTexture(const std::string& path, std::string_view bytes) {
  std::future<std::optional<Prefetched>> pending;
  {
    Registry& shared = registry();
    const std::lock_guard lock(shared.mutex);
    const auto found = shared.textures.find(path);
    if (found == shared.textures.end()) return std::nullopt;
    pending = std::move(found->second);
    shared.textures.erase(found);
  }
  std::optional<Prefetched> ready = pending.get();
  if (!ready || ready->bytes != bytes) return std::nullopt;
  return std::move(ready->texture);
}

}  // namespace kw::render
