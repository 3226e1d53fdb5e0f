#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/AppActivation.h"

namespace kw::platform {

// Applications in memory: windows with their desktop ids, the running
// applications and the installed entries. Records every activation and
// launch asked for.
class FakeAppActivation final : public AppActivation {
 public:
  std::map<std::uint32_t, std::string> windowIDs;
  std::optional<std::uint32_t> activeWindow;
  std::set<std::string> running;    // ids with a window to activate
  std::set<std::string> installed;  // ids with an entry to launch
  std::vector<std::string> activated;
  std::vector<std::string> launched;

  std::optional<std::string> desktopID(std::uint32_t window) override {
    const auto found = windowIDs.find(window);
    if (found == windowIDs.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> frontmostDesktopID() override {
    return activeWindow ? desktopID(*activeWindow) : std::nullopt;
  }
  bool activate(const std::string& id) override {
    if (!running.contains(id)) return false;
    activated.push_back(id);
    return true;
  }
  bool launch(const std::string& id) override {
    if (!installed.contains(id)) return false;
    launched.push_back(id);
    running.insert(id);
    return true;
  }
};

}  // namespace kw::platform
