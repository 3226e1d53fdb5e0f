#pragma once

#include "platform/WindowStates.h"
#include "platform/linux/X11PanelOcclusion.h"

struct xcb_connection_t;

namespace kw::platform {

// The window states on X11, over the toolkit's own connection: the windows
// are the toolkit's, and its requests and these must reach the server in
// the order they were made (a state written before the toolkit maps the
// window is kept by it). Each call does nothing without a connection.
class X11WindowStates final : public WindowStates {
 public:
  explicit X11WindowStates(xcb_connection_t* toolkit) : xcb_(toolkit) {}

  void setInputPassThrough(std::uint64_t window, bool passThrough) override;
  void addStates(std::uint64_t window, bool mapped, const std::vector<std::string>& states) override;
  void setKeptAbove(std::uint64_t window, bool mapped, bool above) override;
  std::map<std::string, std::int64_t> displayIDs() override;

  // The ids the toolkit's connection gives its windows.
  X11PanelOcclusion::OwnWindows ownWindows() const;

 private:
  xcb_connection_t* xcb_;
};

}  // namespace kw::platform
