#pragma once

#include <optional>
#include <stdexcept>

#include "platform/LoginItem.h"

namespace kw::platform {

// A login item held in memory; a test sets the status the system reports
// and can make the next change fail.
class FakeLoginItem final : public LoginItem {
 public:
  Status current = Status::notRegistered;
  // Thrown by the next register or unregister, which then changes nothing.
  std::optional<std::runtime_error> failNext;
  int settingsOpened = 0;

  Status status() override { return current; }
  void registerItem() override { change(Status::enabled); }
  void unregisterItem() override { change(Status::notRegistered); }
  void openSettings() override { ++settingsOpened; }

 private:
  void change(Status next) {
    if (failNext) {
      const std::runtime_error error = *failNext;
      failNext.reset();
      throw error;
    }
    current = next;
  }
};

}  // namespace kw::platform
