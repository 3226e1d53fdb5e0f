#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "character/render/NativePetGeometry.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativePetRendering;

// The running program as the performance run sees it: the store's few
// published facts, the renderer, and the workbench, settings and character
// windows with the acts the run performs on them. The program implements it
// over its real windows; tests over a fake in virtual time. Main executor
// only.
class NativePerformanceHost {
 public:
  // A content view's size in points.
  struct Size {
    double width = 0;
    double height = 0;
  };
  // The workbench's kept pages as the window shows them.
  struct Pages {
    // Each built page by its tab's raw value: whether it is shown (not
    // hidden) and lies in the workbench window.
    std::map<std::string, bool> shownInWindow;
    // The pages and layers of the cache that are not hidden.
    int visibleCount = 0;
  };

  virtual ~NativePerformanceHost() = default;

  // Seconds of system uptime on the clock the run sleeps on.
  virtual double uptime() const = 0;
  virtual NativePetRendering& renderer() = 0;

  // --- The store ---
  virtual bool isConnected() const = 0;
  virtual std::optional<std::string> storeError() const = 0;
  virtual std::int64_t dataGeneration() const = 0;
  virtual JSONValue snapshot() const = 0;
  // The store counts the settings window as a shown chat surface.
  virtual bool settingsVisible() const = 0;
  // The navigation's tab and settings pane, by their raw values.
  virtual std::string workbenchTab() const = 0;
  virtual std::string settingsPane() const = 0;

  // --- The windows ---
  virtual bool petVisible() const = 0;
  virtual bool workspaceVisible() const = 0;
  virtual bool settingsWindowVisible() const = 0;
  // The tray item exists and lies in a window (is shown in a tray).
  virtual bool trayVisible() const = 0;
  // The content sizes; none for a window without content.
  virtual std::optional<Size> petContentSize() const = 0;
  virtual std::optional<Size> workspaceContentSize() const = 0;
  virtual void setPetContentSize(Size size) = 0;
  virtual void setWorkspaceContentSize(Size size) = 0;
  // The workbench window as the identity a control's window is compared
  // with.
  virtual const void* workspaceWindow() const = 0;
  // The workbench's page cache; none while the window shows no cache.
  virtual std::optional<Pages> workbenchPages() const = 0;
  // A left press and release at `point` of the workbench window (top-left
  // origin) through the window's own event dispatch; false when the events
  // cannot be made.
  virtual bool clickWorkspace(NativePoint point) = 0;
  // Applies pending layout (and with it the views' anchors) now.
  virtual void layoutWorkspace() = 0;
  virtual void layoutSettings() = 0;
  // Takes the settings window off the screen as its close button does.
  virtual void hideSettings() = 0;
  // The workbench window to the front, with the keyboard.
  virtual void raiseWorkspace() = 0;
  // The character wanted on the screen or not, as the user would ask.
  virtual void setPetVisible(bool visible) = 0;
};

}  // namespace kw
