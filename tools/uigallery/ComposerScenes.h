#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/store/testing/FakeChatStores.h"

namespace kw {

// One picture of the chat composer: the chat page, with no messages, over
// stores whose composer reading the scene sets.
struct ComposerGalleryScene {
  std::string name;
  int width = 480;
  int height = 720;
  std::function<void(testing::FakeChatStores&, const std::string& language)> prepare;
};

const std::vector<ComposerGalleryScene>& composerGalleryScenes();

}  // namespace kw
