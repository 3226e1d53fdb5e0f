#pragma once

#include <filesystem>
#include <string>

namespace kw::platform {

// What the user's desktop does for the program: open a link in the user's
// default application and show a file in the file manager.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Hands `url` to the desktop's opener and waits for its verdict: true
  // when an application took it. Blocks; call it off the main thread.
  virtual bool openLink(const std::string& url) = 0;
  // Shows `path` selected in the file manager; returns at once.
  virtual void reveal(const std::filesystem::path& path) = 0;
};

}  // namespace kw::platform
