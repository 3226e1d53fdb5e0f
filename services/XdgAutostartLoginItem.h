#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/LoginItem.h"

namespace kw {

// The login item as an XDG autostart entry: "<id>.desktop" in the
// "autostart" folder of the user's configuration home, running the program
// with --launch-at-login. A desktop session starts every entry it finds
// there unless the entry hides itself ("Hidden=true") or a session's own
// switch turns it off ("X-GNOME-Autostart-enabled=false"); such an entry,
// and one whose Exec runs another program, counts as not registered, and
// registering again replaces it.
class XdgAutostartLoginItem final : public platform::LoginItem {
 public:
  XdgAutostartLoginItem(std::filesystem::path autostartFolder, std::filesystem::path executable,
                        std::string id = "kelwick", std::function<void(const std::filesystem::path&)> reveal = {});

  // "autostart" in the user's configuration home (userConfigHome); none
  // without one.
  static std::optional<std::filesystem::path> standardFolder(const char* xdgConfigHome, const char* home);

  // The entry's whole text. Throws std::invalid_argument for an executable
  // path that no entry can carry (a line break or another control byte).
  static std::string entry(const std::filesystem::path& executable);

  Status status() override;
  void registerItem() override;
  void unregisterItem() override;
  // Opens the autostart folder: desktops differ in where, if anywhere,
  // they list startup programs, but every one reads that folder.
  void openSettings() override;

  std::filesystem::path file() const { return folder_ / (id_ + ".desktop"); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path executable_;
  std::string id_;
  std::function<void(const std::filesystem::path&)> reveal_;
};

}  // namespace kw
