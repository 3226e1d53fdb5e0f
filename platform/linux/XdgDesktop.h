#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Desktop.h"

namespace kw::platform {

// Links go to xdg-open, which hands them to the user's default application;
// the link is its only argument and no shell is involved, so nothing in the
// link can become a command. Its exit status 0 means an application took
// it. Revealing is the caller's (the file manager is reached through the
// program's own session-bus client).
class XdgDesktop final : public Desktop {
 public:
  explicit XdgDesktop(std::function<void(const std::filesystem::path&)> reveal = {},
                      std::string opener = "xdg-open");
  bool openLink(const std::string& url) override;
  void reveal(const std::filesystem::path& path) override;

 private:
  std::function<void(const std::filesystem::path&)> reveal_;
  std::string opener_;
};

}  // namespace kw::platform
