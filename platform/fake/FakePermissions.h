#pragma once

#include <functional>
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
  // While set, an asynchronous request waits, like an open system prompt,
  // until the test calls answer().
  bool holdRequests = false;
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
  void requestAccess(std::string_view kind, std::function<void()> answered) override {
    if (!holdRequests) return Permissions::requestAccess(kind, std::move(answered));
    requested.emplace_back(kind);
    held_.push_back({std::string(kind), std::move(answered)});
  }
  // Answers the held requests: each kind becomes `state`.
  void answer(const std::string& state) {
    auto held = std::move(held_);
    held_.clear();
    for (auto& [kind, answered] : held) {
      states[kind] = state;
      answered();
    }
  }
  std::size_t heldRequests() const { return held_.size(); }
  bool openSettings(std::string_view kind) override {
    opened.emplace_back(kind);
    return settingsOpen;
  }

 private:
  std::vector<std::pair<std::string, std::function<void()>>> held_;
};

}  // namespace kw::platform
