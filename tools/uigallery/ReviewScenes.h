#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/app/review/FakeReviewStore.h"

namespace kw {

class ManualExecutor;
class NativeReviewViewModel;

// One picture of the review window: the real page over a review store whose
// answers the scene scripts, at the window's opening size, on Wednesday
// 4 June 2025 at 10:00 in Shanghai. `drive` then works the view model (and
// the clock) until the page shows what the scene is about.
struct ReviewGalleryScene {
  std::string name;
  int width = 1280;
  int height = 800;
  std::function<void(testing::FakeReviewStore&)> prepare;
  std::function<void(NativeReviewViewModel& model, ManualExecutor& executor)> drive;
};

// The scene's moment, seconds since 1970.
inline constexpr long long reviewGalleryNow = 1749002400;

const std::vector<ReviewGalleryScene>& reviewGalleryScenes();

}  // namespace kw
