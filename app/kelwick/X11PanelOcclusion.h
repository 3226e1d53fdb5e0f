#pragma once

#include <functional>
#include <memory>

#include "support/async/Executor.h"
#include "support/async/Liveness.h"

class QWidget;

namespace kw {

namespace platform {
class X11PanelOcclusion;
}

// Whether the character panel is hidden from view on an X11 desktop (see
// platform::PanelOcclusion), for the panel's Qt widget: it follows the
// panel's native window, and `changed` is called on `executor` (the main
// one) each time the answer changes. Without X11 the panel is never
// occluded.
class X11PanelOcclusion {
 public:
  X11PanelOcclusion(QWidget& panel, Executor& executor, std::function<void()> changed);
  ~X11PanelOcclusion();
  X11PanelOcclusion(const X11PanelOcclusion&) = delete;
  X11PanelOcclusion& operator=(const X11PanelOcclusion&) = delete;

  bool occluded() const;

 private:
  QWidget& panel_;
  Liveness alive_;
  std::unique_ptr<platform::X11PanelOcclusion> watch_;
};

}  // namespace kw
