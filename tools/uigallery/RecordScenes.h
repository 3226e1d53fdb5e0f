#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/app/detail/FakeDetailStore.h"

class QQuickItem;

namespace kw {

class ManualExecutor;

// One picture of the detail pages: the real detail stack over a detail
// store whose navigation and answers the scene sets, or, for a receipt
// scene, one correction receipt over that store. `drive` then works the
// view (its root item) until it shows what the scene is about.
struct RecordGalleryScene {
  std::string name;
  int width = 560;
  int height = 900;
  std::function<void(testing::FakeDetailStore&, const std::string& language)> prepare;
  std::function<void(QQuickItem& root, ManualExecutor& executor)> drive;
  // A receipt scene: the correction object the receipt shows.
  std::function<JSONValue(const std::string& language)> correction;
};

const std::vector<RecordGalleryScene>& recordGalleryScenes();

}  // namespace kw
