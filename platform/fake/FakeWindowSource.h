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
  std::vector<WindowFacts> stack;
  std::optional<std::uint32_t> active;
  std::vector<RunningApplication> applications;
  std::function<void()> applicationsChanged;

  std::vector<WindowEntry> windows() override {
    ++windowReads;
    return windowList;
  }
  std::optional<std::int32_t> frontmostPID() override { return frontmost; }
  std::vector<DisplayEntry> displays() override { return displayList; }
  std::vector<WindowFacts> stackingOrder() override { return stack; }
  std::optional<std::uint32_t> activeWindow() override { return active; }
  std::vector<RunningApplication> runningApplications() override { return applications; }
  std::function<void()> watchApplications(std::function<void()> changed) override {
    applicationsChanged = std::move(changed);
    return [this] { applicationsChanged = nullptr; };
  }
};

}  // namespace kw::platform
