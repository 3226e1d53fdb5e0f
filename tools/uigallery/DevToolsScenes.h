#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/uigallery/GuideScenes.h"

class QObject;

namespace kw {

namespace testing {
class FakeDeveloperStore;
}

// One picture of the developer tools: a sheet's page ("diagnostics", "lab"
// or "logs") over a developer store in the scene's state, driven through
// its adapter until it shows what the scene is about.
struct DevToolsGalleryScene {
  std::string name;
  std::string sheet;
  std::function<void(testing::FakeDeveloperStore&)> prepare;
  // Works the page (found by its root item) once it has loaded.
  std::function<void(QObject& root, ManualExecutor&)> drive = {};
};

const std::vector<DevToolsGalleryScene>& devToolsGalleryScenes();
bool renderDevToolsScene(const DevToolsGalleryScene& scene, const std::string& language,
                         const std::filesystem::path& output, const GalleryPictureHooks& hooks);

}  // namespace kw
