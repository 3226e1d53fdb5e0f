#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selfcheck/NativePerformanceHost.h"
#include "selfcheck/NativePerformanceObservation.h"
#include "support/async/ManualExecutor.h"
#include "tests/selfcheck/FakeSelfCheckHost.h"

namespace kw::testing {

// A control at a fixed frame of a window the test names.
struct PlacedControl final : NativePerformanceControl {
  PlacedControl(const void* window, NativeRect frame) : in(window), at(frame) {}
  const void* window() const override { return in; }
  NativeRect frame() const override { return at; }
  const void* in;
  NativeRect at;
};

// The workbench, settings window and character as the performance run
// sees them, over the real observation: the top bar registers its tabs and
// gear, a click on one of them navigates after `tabDelay` or `settingsDelay`
// of virtual time, and the chat and settings pages then report what they
// show.
class FakePerformanceHost : public NativePerformanceHost {
 public:
  FakePerformanceHost(ManualExecutor& executor, NativePerformanceObservation& observation)
      : executor_(executor), observation_(observation) {
    place("tab-todo", {10, 8, 40, 24});
    place("tab-brannock", {60, 8, 40, 24});
    place("settings-gear", {380, 8, 24, 24});
  }

  ScriptedRenderer scripted;
  bool connected = true, pet = true, workspace = true, tray = true, settingsWindow = false, settingsShown = false;
  std::optional<std::string> error;
  std::int64_t generation = 4;
  JSONValue snapshotDocument = JSONValue::object({});
  std::string tab = "todo", pane = "general";
  int visiblePages = 1;
  std::chrono::milliseconds tabDelay{3}, settingsDelay{7};
  int chatMessages = 30;
  bool clicksWork = true;
  // Once hidden, the character comes back 20 ms after it is asked to.
  bool petShowsAgain = true;
  std::optional<Size> petSize = Size{300, 300}, workspaceSize = Size{760, 680};
  std::vector<Size> petSizesSet, workspaceSizesSet;
  std::vector<bool> petRequests;
  int fps = 0;
  int layouts = 0;
  int windowToken = 0;

  void place(const std::string& name, NativeRect frame, const void* window = nullptr) {
    observation_.registerControl(name, std::make_shared<PlacedControl>(window ? window : &windowToken, frame));
  }

  double uptime() const override { return executor_.clock().uptimeSeconds(); }
  NativePetRendering& renderer() override { return scripted; }
  bool isConnected() const override { return connected; }
  std::optional<std::string> storeError() const override { return error; }
  std::int64_t dataGeneration() const override { return generation; }
  JSONValue snapshot() const override { return snapshotDocument; }
  bool settingsVisible() const override { return settingsShown; }
  std::string workbenchTab() const override { return tab; }
  std::string settingsPane() const override { return pane; }
  bool petVisible() const override { return pet; }
  bool workspaceVisible() const override { return workspace; }
  bool settingsWindowVisible() const override { return settingsWindow; }
  bool trayVisible() const override { return tray; }
  std::optional<Size> petContentSize() const override { return petSize; }
  std::optional<Size> workspaceContentSize() const override { return workspaceSize; }
  void setPetContentSize(Size size) override {
    petSizesSet.push_back(size);
    petSize = size;
  }
  void setWorkspaceContentSize(Size size) override {
    workspaceSizesSet.push_back(size);
    workspaceSize = size;
  }
  const void* workspaceWindow() const override { return &windowToken; }
  std::optional<Pages> workbenchPages() const override {
    Pages pages;
    pages.shownInWindow = {{"todo", tab == "todo"}, {"brannock", tab == "brannock"}};
    pages.visibleCount = visiblePages;
    return pages;
  }
  bool clickWorkspace(NativePoint point) override {
    if (!clicksWork) return false;
    for (const char* name : {"tab-todo", "tab-brannock", "settings-gear"}) {
      const auto control = observation_.control(name);
      if (!control) continue;
      const NativeRect frame = control->frame();
      if (point.x != frame.midX() || point.y != frame.midY()) continue;
      const std::string target = name;
      if (target == "settings-gear") {
        executor_.postAfter(settingsDelay, [this] {
          settingsWindow = true;
          settingsShown = true;
          observation_.reportPage("settings", JSONValue::object({{"section", pane}}));
        });
      } else {
        executor_.postAfter(tabDelay, [this, target] {
          tab = target.substr(4);
          if (tab != "brannock") return;
          JSONValue::Array messages;
          for (int index = 0; index < chatMessages; ++index) messages.emplace_back("message " + std::to_string(index));
          observation_.reportPage("brannock",
                                  JSONValue::object({{"loading", false}, {"messages", JSONValue(std::move(messages))}}));
        });
      }
    }
    return true;
  }
  void layoutWorkspace() override { ++layouts; }
  void layoutSettings() override {}
  void hideSettings() override {
    settingsWindow = false;
    settingsShown = false;
  }
  void raiseWorkspace() override { workspace = true; }
  void setPetVisible(bool visible) override {
    petRequests.push_back(visible);
    if (visible && !petShowsAgain) return;
    executor_.postAfter(std::chrono::milliseconds(20), [this, visible] { pet = visible; });
  }

 private:
  ManualExecutor& executor_;
  NativePerformanceObservation& observation_;
};

}  // namespace kw::testing
