#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "character/render/NativePetGeometry.h"
#include "platform/Permissions.h"
#include "platform/WindowSource.h"
#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/log/NativeRuntimeLog.h"

namespace kw {

// The small floating panel of the drag assistant, as the assistant moves
// it. Frames are in global screen coordinates with the origin at the bottom
// left of the primary screen, y up.
class NativePermissionDragPanel {
 public:
  virtual ~NativePermissionDragPanel() = default;
  virtual NativeRect frame() const = 0;
  virtual void setFrame(const NativeRect& frame) = 0;
  virtual bool isVisible() const = 0;
  // Shows it above other windows without activating this program.
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
};

// Helps the user add this program to a privacy list of the system settings
// by dragging it in: a panel over the lower edge of the settings window that
// follows it every quarter second, hides while another program is in front,
// and closes when the permission is granted, the drop succeeded, the user
// closed it, or the settings window is gone. Main thread only.
class NativePermissionDragAssistant {
 public:
  struct Screen {
    NativeRect frame;
    NativeRect visibleFrame;  // without panels and docks
  };

  struct Inputs {
    kw::platform::Permissions& permissions;
    kw::platform::WindowSource& windows;
    // The settings application's desktop id, and how to find its running
    // process by it (absent when it does not run).
    std::string settingsDesktopId;
    std::function<std::optional<std::int32_t>(const std::string& desktopId)> findProcess;
    std::int32_t ownPID;
    // The screens in the system's order, the primary first; global
    // coordinates, y up.
    std::function<std::vector<Screen>()> screens;
    // Makes the panel at the first show; it is kept for reuse.
    std::function<std::unique_ptr<NativePermissionDragPanel>(NativePermissionDragAssistant&)> makePanel;
    kw::Executor& mainExecutor;
  };

  explicit NativePermissionDragAssistant(Inputs inputs);
  ~NativePermissionDragAssistant();
  NativePermissionDragAssistant(const NativePermissionDragAssistant&) = delete;
  NativePermissionDragAssistant& operator=(const NativePermissionDragAssistant&) = delete;

  // Starts helping with "screen" or "accessibility"; any other kind, or one
  // already granted, is ignored. A show while showing ends the current one
  // first ("reopened" for the same kind, "replaced" for the other).
  void show(const std::string& kind, std::shared_ptr<kw::NativeRuntimeLog> log);
  // Ends the current show with `reason`; nothing while none runs.
  void dismiss(const std::string& reason);
  void closeClicked() { dismiss("closed"); }
  // One step of the quarter-second timer.
  void tick();

  const std::optional<std::string>& kind() const { return kind_; }
  NativePermissionDragPanel* panel() const { return panel_.get(); }
  int missingPolls() const { return missingPolls_; }

  // The largest normal window of `pid` wider and taller than 100 points, in
  // root coordinates (top left origin); the earlier one on equal areas.
  std::optional<kw::platform::ScreenRect> settingsWindowBounds(std::int32_t pid);

 private:
  void log(std::string_view event, kw::JSONValue::Object fields) const;

  Inputs inputs_;
  std::unique_ptr<NativePermissionDragPanel> panel_;
  std::optional<kw::TaskHandle<void>> timer_;
  std::optional<std::string> kind_;
  std::shared_ptr<kw::NativeRuntimeLog> log_;
  kw::Clock::TimePoint openedAt_;
  bool seenSettings_ = false;
  int missingPolls_ = 0;
};

}  // namespace kw
