#pragma once

#include <functional>
#include <string>

#include "store/NativeFirstRunStore.h"

class QObject;

namespace kw {

class ManualExecutor;

// One picture of a first-run page: the real page over a store in the state
// the scene sets, at a size of the workbench window; `drive` then works the
// page (its model object) in virtual time until it shows what the scene is
// about.
struct FirstRunGalleryScene {
  std::string name;
  // "meeting", "onboarding" or "sprites" (the seven poses on one sheet).
  std::string page;
  int width = 480;
  int height = 780;
  std::function<void(NativeFirstRunReading&)> prepare;
  std::function<void(QObject& page, ManualExecutor& executor)> drive;
};

const std::vector<FirstRunGalleryScene>& firstRunGalleryScenes();

}  // namespace kw
