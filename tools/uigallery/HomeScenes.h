#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/app/home/FakeHomeStore.h"

class QQuickItem;

namespace kw {

class ManualExecutor;

// One picture of the home page: the real page over a home store in the
// state the scene sets (its reading and its answers to the page's loads),
// at a size of the workbench window. `drive` then works the page (its root
// item) until it shows what the scene is about.
struct HomeGalleryScene {
  std::string name;
  int width = 560;
  int height = 960;
  std::function<void(testing::FakeHomeStore&, const std::string& language)> prepare;
  std::function<void(QQuickItem& page, ManualExecutor& executor)> drive;
};

const std::vector<HomeGalleryScene>& homeGalleryScenes();

}  // namespace kw
