#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/uigallery/SettingsScenes.h"

class QQuickWidget;
class QUrl;

namespace kw {

class ManualExecutor;

// How the gallery loads a page and writes its picture.
struct GalleryPictureHooks {
  std::function<bool(QQuickWidget& view, const QUrl& source)> load;
  std::function<bool(QQuickWidget& view, ManualExecutor& executor, const std::filesystem::path& path)> write;
};

// The permission guide for one kind in one state: "checking",
// "not-allowed" or "verified". Pictures of the first run.
struct GuideGalleryScene {
  std::string name;
  std::string kind;
  std::string state;
};
const std::vector<GuideGalleryScene>& guideGalleryScenes();
bool renderGuideScene(const GuideGalleryScene& scene, const std::string& language, const std::filesystem::path& output,
                      const GalleryPictureHooks& hooks);

// The settings window's sheets that the first run's views fill: the
// AI-sharing card in a consent state ("absent", "disabled", "enabled"),
// with or without the route list, and the capabilities page on its list or
// a capability's detail page. Pictures of the settings window.
struct SheetGalleryScene {
  std::string name;
  // "sharing" or "capabilities".
  std::string sheet;
  std::string consent;
  bool routes = true;
  // The capability whose detail page shows; empty: the list.
  std::string detail;
};
const std::vector<SheetGalleryScene>& sheetGalleryScenes();
bool renderSheetScene(const SheetGalleryScene& scene, const std::string& language, const std::filesystem::path& output,
                      const GalleryPictureHooks& hooks);

// The same two sheets in the settings window itself, opened over its
// panes: the card with the demo's routes, the capabilities list and the
// calendar's detail page. Listed with the settings window's scenes.
std::vector<SettingsGalleryScene> guideSheetSettingsGalleryScenes();

}  // namespace kw
