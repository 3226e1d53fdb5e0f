#pragma once

#include "platform/WindowSource.h"

namespace kw::platform {

// Answers with whatever the test put in, and counts the window-list reads.
class FakeWindowSource final : public WindowSource {
 public:
  std::vector<WindowEntry> windowList;
  std::optional<std::int32_t> frontmost;
  std::vector<DisplayEntry> displayList;
  int windowReads = 0;

  std::vector<WindowEntry> windows() override {
    ++windowReads;
    return windowList;
  }
  std::optional<std::int32_t> frontmostPID() override { return frontmost; }
  std::vector<DisplayEntry> displays() override { return displayList; }
};

}  // namespace kw::platform
