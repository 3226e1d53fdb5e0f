#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kw::platform {

// The applications of the desktop, named by their desktop-file ids
// ("org.gnome.Terminal.desktop"): which one a window belongs to, and
// bringing one forward. An id only ever selects an installed entry; it is
// never turned into a command line. Main thread only.
class AppActivation {
 public:
  virtual ~AppActivation() = default;

  // The desktop-file id of the application that owns `window` (a client
  // window): the one the window names (_GTK_APPLICATION_ID,
  // _KDE_NET_WM_DESKTOP_FILE), else the installed entry whose
  // StartupWMClass matches the window's WM_CLASS. None when neither gives
  // one.
  virtual std::optional<std::string> desktopID(std::uint32_t window) = 0;
  // The desktop-file id of the active window's application.
  virtual std::optional<std::string> frontmostDesktopID() = 0;

  // Asks the window manager to activate the topmost managed window whose
  // application is `desktopID`; false when there is none.
  virtual bool activate(const std::string& desktopID) = 0;
  // Launches the installed entry `desktopID`; false when there is none or
  // it could not be started.
  virtual bool launch(const std::string& desktopID) = 0;
};

}  // namespace kw::platform
