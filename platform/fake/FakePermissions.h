#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Permissions.h"

namespace kw::platform {

// Grants what the test put in, or reads the state the test scripted; a
// request can grant, and opening settings can fail.
class FakePermissions final : public Permissions {
 public:
  std::set<std::string, std::less<>> grantedKinds;
  // A scripted state wins over grantedKinds.
  std::map<std::string, std::string, std::less<>> states;
  // Kinds that a request turns to "granted".
  std::set<std::string, std::less<>> grantOnRequest;
  bool settingsOpen = true;
  std::vector<std::string> requested;
  std::vector<std::string> opened;

  bool granted(std::string_view kind) override { return state(kind) == "granted"; }
  std::string state(std::string_view kind) override {
    if (const auto found = states.find(kind); found != states.end()) return found->second;
    return grantedKinds.contains(kind) ? "granted" : "denied";
  }
  void request(std::string_view kind) override {
    requested.emplace_back(kind);
    if (grantOnRequest.contains(kind)) states[std::string(kind)] = "granted";
  }
  bool openSettings(std::string_view kind) override {
    opened.emplace_back(kind);
    return settingsOpen;
  }
};

}  // namespace kw::platform
