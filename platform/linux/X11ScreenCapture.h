#pragma once

#include <memory>
#include <string>

#include "platform/ScreenCapture.h"

namespace kw::platform {

class X11Display;

// Screen grabs through the MIT shared-memory extension: the server writes
// the display's pixels straight into a private segment of ours.
class X11ScreenCapture final : public ScreenCapture {
 public:
  explicit X11ScreenCapture(const std::string& display = "");
  ~X11ScreenCapture() override;

  std::optional<ScreenRequest> currentRequest() override;
  std::unique_ptr<ScreenPixels> grab(const ScreenRequest& request,
                                     const std::function<void()>& readWindows) override;

 private:
  std::shared_ptr<X11Display> display_;
};

}  // namespace kw::platform
