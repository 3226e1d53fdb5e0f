#pragma once

#include <memory>
#include <string>

#include "platform/WindowSource.h"

namespace kw::platform {

// The window list of an X11 desktop, as an EWMH window manager publishes it:
// the managed clients in stacking order, their owners (_NET_WM_PID), types,
// states and opacity, the active window, and the displays from RandR.
class X11WindowSource final : public WindowSource {
 public:
  // Asks `display` (the environment's DISPLAY when empty) over the
  // program's shared connection to it (X11Display). Without a server every
  // answer is empty.
  explicit X11WindowSource(const std::string& display = "");
  ~X11WindowSource() override;
  X11WindowSource(const X11WindowSource&) = delete;
  X11WindowSource& operator=(const X11WindowSource&) = delete;

  bool connected() const;
  std::vector<WindowEntry> windows() override;
  std::optional<std::int32_t> frontmostPID() override;
  std::vector<DisplayEntry> displays() override;
  std::vector<WindowFacts> stackingOrder() override;
  std::optional<std::uint32_t> activeWindow() override;
  // The clients of _NET_CLIENT_LIST of the normal type (or none named),
  // neither transient for another window nor skipping the taskbar, named
  // through the installed desktop entries.
  std::vector<RunningApplication> runningApplications() override;
  std::optional<InstalledApplication> installedApplication(const std::string& id) override;
  // Changes of the root window's _NET_CLIENT_LIST, heard on the display's
  // event thread.
  std::function<void()> watchApplications(std::function<void()> changed) override;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace kw::platform
