#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/store/testing/FakeChatPageStore.h"

class QQuickItem;

namespace kw {

class ManualExecutor;
class QmlChatHost;

// One picture of the chat page: the real page over a chat store in the
// state the scene sets (its reading and its answers to the page's reads),
// at a size of the workbench window. `drive` then works the page (its root
// item) in virtual time until it shows what the scene is about.
struct ChatGalleryScene {
  std::string name;
  int width = 480;
  int height = 720;
  std::function<void(testing::FakeChatPageStore&, const std::string& language)> prepare;
  std::function<void(QQuickItem& page, testing::FakeChatPageStore& store, ManualExecutor& executor)> drive;
};

const std::vector<ChatGalleryScene>& chatGalleryScenes();
// The search and relationship sheets over the page (among the scenes above).
std::vector<ChatGalleryScene> chatSheetGalleryScenes();

// The moment every chat scene is drawn at, in milliseconds since 1970, and
// the zone its days count in.
double chatGalleryNow();
inline constexpr const char* chatGalleryTimeZone = "UTC";

}  // namespace kw
