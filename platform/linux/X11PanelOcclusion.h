#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/PanelOcclusion.h"

namespace kw::platform {

class X11Display;

// The panel's occlusion on an X11 desktop, watched on the program's shared
// connection (X11Display), whose event thread reads what it selected:
// property changes of the root (the client list, its stacking, the active
// window), the state and geometry of the other programs' windows, and the
// panel's visibility and mapping. Nothing is polled. Without a server the
// panel is never occluded.
class X11PanelOcclusion final : public PanelOcclusion {
 public:
  // The windows the toolkit makes for this program: ids of its connection
  // (`idBase` under `idMask`, from that connection's setup), or managed
  // windows whose _NET_WM_PID is this process.
  struct OwnWindows {
    std::uint32_t idBase = 0;
    std::uint32_t idMask = 0;
  };

  // `changed` is called on the event thread each time the answer changes;
  // the caller moves it to where it runs.
  X11PanelOcclusion(OwnWindows own, std::function<void()> changed, const std::string& display = "");
  ~X11PanelOcclusion() override;
  X11PanelOcclusion(const X11PanelOcclusion&) = delete;
  X11PanelOcclusion& operator=(const X11PanelOcclusion&) = delete;

  void watch(std::uint64_t window) override;
  bool occluded() const override;

 private:
  struct Watch;
  std::shared_ptr<X11Display> display_;
  std::unique_ptr<Watch> watch_;
  std::uint64_t listener_ = 0;
};

}  // namespace kw::platform
