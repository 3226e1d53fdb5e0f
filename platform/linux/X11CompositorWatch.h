#pragma once

#include <xcb/xcb.h>

namespace kw::platform {

// Whether a compositing manager runs on a screen: one owns the screen's
// _NET_WM_CM_S<n> selection for as long as it runs. The owner is read once
// and then followed through XFixes selection events, so a manager started or
// ended later is seen without asking the server again. Over any connection;
// the caller hands in that connection's events.
class X11CompositorWatch {
 public:
  // Watches screen `screen` of `connection` (the toolkit's, whose events the
  // caller reads). Without XFixes the first answer stays.
  X11CompositorWatch(xcb_connection_t* connection, int screen);
  ~X11CompositorWatch();
  X11CompositorWatch(const X11CompositorWatch&) = delete;
  X11CompositorWatch& operator=(const X11CompositorWatch&) = delete;

  bool composited() const { return composited_; }
  // Takes one event of the connection; true when it changed composited().
  bool handle(const xcb_generic_event_t* event);
  // The connection was closed under the watch: nothing is sent any more.
  void abandon() { window_ = XCB_WINDOW_NONE; firstEvent_ = -1; }

 private:
  xcb_connection_t* connection_;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  // A window of our own that the selection events are reported on.
  xcb_window_t window_ = XCB_WINDOW_NONE;
  int firstEvent_ = -1;  // XFixes' first event code; -1 without it
  bool composited_ = false;
};

}  // namespace kw::platform
