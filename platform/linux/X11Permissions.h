#pragma once

#include "platform/Permissions.h"

namespace kw::platform {

// An X11 session gates nothing the program uses: every client may read the
// screen and other clients' windows, record from the sound server and read
// the calendar files the user picks, so every kind counts as granted.
// There is nothing to ask for and no settings page to open.
class X11Permissions final : public Permissions {
 public:
  bool granted(std::string_view kind) override;
  std::string state(std::string_view kind) override;
  void request(std::string_view) override {}
  bool openSettings(std::string_view) override { return false; }
};

}  // namespace kw::platform
