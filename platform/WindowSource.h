#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kw::platform {

// A rectangle in root-window coordinates: origin at the top left of the
// screen, y growing downward.
struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// One window of the desktop as the window list describes it.
struct WindowEntry {
  // The owner's process id, when the window names one.
  std::optional<std::int32_t> ownerPID;
  // 0 for normal and dialog windows; docks, desktops, notifications and
  // override-redirect windows sit on other layers.
  std::int64_t layer = 0;
  // The window's opacity, when it sets one.
  std::optional<double> alpha;
  ScreenRect bounds;
  bool operator==(const WindowEntry&) const = default;
};

struct DisplayEntry {
  std::uint32_t id = 0;
  ScreenRect bounds;
  bool operator==(const DisplayEntry&) const = default;
};

// One child of the root window with what the screen capture needs to know
// to decide whether its pixels may be read. With a reparenting window
// manager the child is the frame; the facts of the application's window
// inside it (the client) are reported for the frame.
struct WindowFacts {
  enum class MapState { unmapped, unviewable, viewable };
  std::uint32_t id = 0;      // the root child
  std::uint32_t client = 0;  // the application's window in it; `id` when there is no frame
  // The whole root child in root coordinates, border and title bar included.
  ScreenRect frame;
  MapState mapState = MapState::unmapped;
  bool overrideRedirect = false;
  // From the X-Resource extension when the server knows it, else
  // _NET_WM_PID.
  std::optional<std::int32_t> ownerPID;
  // WM_CLASS instance and class, then _GTK_APPLICATION_ID, as set.
  std::vector<std::string> applicationIDs;
  // _NET_WM_NAME, else WM_NAME.
  std::optional<std::string> title;
  std::optional<std::uint32_t> transientFor;
  std::optional<std::uint32_t> clientLeader;
  bool operator==(const WindowFacts&) const = default;
};

// An application the user works in: the owner of a top-level normal window
// that does not skip the taskbar.
struct RunningApplication {
  // The owner's process id; 0 when its window names none.
  std::int32_t pid = 0;
  // _GTK_APPLICATION_ID, else the WM_CLASS class: one of the ids the
  // capture's privacy check reads for its windows.
  std::string id;
  // The installed desktop entry's name when one matches the id, else the
  // WM_CLASS class; none when neither is known.
  std::optional<std::string> name;
  // The desktop entry's icon (a theme name or a file); empty for none.
  std::string icon;
  bool operator==(const RunningApplication&) const = default;
};

// An installed application as its desktop entry describes it.
struct InstalledApplication {
  std::string name;
  std::string icon;
  bool operator==(const InstalledApplication&) const = default;
};

// The windows and displays of the desktop. Each call asks afresh; a failed
// query answers empty (or absent). Main thread only.
class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // The mapped, visible windows, front to back.
  virtual std::vector<WindowEntry> windows() = 0;
  // The owner of the active window.
  virtual std::optional<std::int32_t> frontmostPID() = 0;
  virtual std::vector<DisplayEntry> displays() = 0;

  // Every child of the root window, override-redirect and unmapped ones
  // included, bottom to top. Safe from any thread.
  virtual std::vector<WindowFacts> stackingOrder() { return {}; }
  // The client window of _NET_ACTIVE_WINDOW. Safe from any thread.
  virtual std::optional<std::uint32_t> activeWindow() { return std::nullopt; }

  // One entry per window of an application the user works in, in the
  // window manager's client order (an application with two windows is
  // listed twice). Main thread only.
  virtual std::vector<RunningApplication> runningApplications() { return {}; }
  // The installed application that an id names, when one does.
  virtual std::optional<InstalledApplication> installedApplication(const std::string& /*id*/) { return std::nullopt; }
  // Calls `changed` on a thread of the source's whenever an application's
  // window comes or goes (the window manager's client list changes), until
  // the returned function is called; it returns once no call runs. An
  // empty function: the source cannot watch.
  virtual std::function<void()> watchApplications(std::function<void()> /*changed*/) { return {}; }
};

}  // namespace kw::platform
