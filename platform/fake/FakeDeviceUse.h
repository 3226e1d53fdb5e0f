#pragma once

#include <atomic>

#include "platform/DeviceUse.h"

namespace kw::platform {

// Answers what the test set, from any thread, and counts the questions and
// releases.
class FakeDeviceUse final : public DeviceUse {
 public:
  std::atomic<bool> held{false};
  std::atomic<int> questions{0};
  std::atomic<int> releases{0};

  bool inUse() override {
    ++questions;
    return held;
  }
  void release() override { ++releases; }
};

}  // namespace kw::platform
