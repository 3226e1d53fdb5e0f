#pragma once

#include <memory>
#include <string>

#include "platform/AppActivation.h"

namespace kw::platform {

class X11Display;

// The applications of an X11 desktop: a window's desktop-file id from the
// properties GTK and KDE set, else from the installed entries'
// StartupWMClass against WM_CLASS; activation through the EWMH window
// manager (_NET_ACTIVE_WINDOW); launching through GIO's desktop entries
// (XDG_DATA_HOME and XDG_DATA_DIRS).
class X11AppActivation final : public AppActivation {
 public:
  // Over the program's shared connection to `display` (the environment's
  // DISPLAY when empty). Without a server nothing resolves or activates;
  // launching still works.
  explicit X11AppActivation(const std::string& display = "");
  ~X11AppActivation() override;
  X11AppActivation(const X11AppActivation&) = delete;
  X11AppActivation& operator=(const X11AppActivation&) = delete;

  bool connected() const;
  std::optional<std::string> desktopID(std::uint32_t window) override;
  std::optional<std::string> frontmostDesktopID() override;
  bool activate(const std::string& desktopID) override;
  bool launch(const std::string& desktopID) override;

 private:
  struct Atoms;
  std::string displayName_;
  std::shared_ptr<X11Display> display_;
  std::unique_ptr<Atoms> atoms_;
};

}  // namespace kw::platform
