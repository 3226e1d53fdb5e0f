#pragma once

#include <functional>
#include <memory>

class QWidget;

// Whether the character panel is hidden from view on an X11 desktop. The
// panel counts as occluded while a full-screen window of another program
// (_NET_WM_STATE_FULLSCREEN, mapped, not iconified) covers the screen the
// panel stands on, or while X reports the panel fully obscured and a window
// of another program lies over it. The program's own windows never count.
//
// It watches on an X connection of its own, read on the Qt loop, so that
// the event masks it selects never mix with Qt's: property changes of the
// root (the client list, its stacking, the active window), the state and
// geometry of the other programs' windows, and the panel's visibility and
// mapping. Nothing is polled. `changed` is called on the main thread each
// time the answer changes. Without X11 the panel is never occluded.
class X11PanelOcclusion {
 public:
  X11PanelOcclusion(QWidget& panel, std::function<void()> changed);
  ~X11PanelOcclusion();
  X11PanelOcclusion(const X11PanelOcclusion&) = delete;
  X11PanelOcclusion& operator=(const X11PanelOcclusion&) = delete;

  bool occluded() const;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};
