#pragma once

#include <string_view>

namespace kw::platform {

// The program's own entry among the things the desktop starts when the user
// logs in. Main thread only.
class LoginItem {
 public:
  enum class Status { notRegistered, enabled, requiresApproval, notFound };

  virtual ~LoginItem() = default;
  virtual Status status() = 0;
  // Both throw the system's error unchanged when the entry cannot be
  // written or removed.
  virtual void registerItem() = 0;
  virtual void unregisterItem() = 0;
  // Shows the user where the entry lives.
  virtual void openSettings() = 0;

  // "not-registered", "enabled", "requires-approval", "not-found".
  static std::string_view statusName(Status status);
};

inline std::string_view LoginItem::statusName(Status status) {
  switch (status) {
    case Status::enabled:
      return "enabled";
    case Status::requiresApproval:
      return "requires-approval";
    case Status::notFound:
      return "not-found";
    case Status::notRegistered:
      break;
  }
  return "not-registered";
}

}  // namespace kw::platform
