#pragma once

#include <memory>
#include <string>

#include "platform/ScreenCapture.h"

namespace kw::platform {

class X11Display;

// Screen grabs through the MIT shared-memory extension: the server writes
// the display's pixels straight into a private segment of ours, one kept
// from grab to grab while the display's size stays the same.
class X11ScreenCapture final : public ScreenCapture {
 public:
  explicit X11ScreenCapture(const std::string& display = "");
  ~X11ScreenCapture() override;

  std::optional<ScreenRequest> currentRequest() override;
  std::unique_ptr<ScreenPixels> grab(const ScreenRequest& request,
                                     const std::function<void()>& readWindows) override;

  struct Spare;

 private:
  std::shared_ptr<X11Display> display_;
  std::shared_ptr<Spare> spare_;
};

}  // namespace kw::platform
