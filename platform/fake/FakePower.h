#pragma once

#include "platform/Power.h"

namespace kw::platform {

// Gives the reading the test set and counts the reads.
class FakePower final : public Power {
 public:
  BatteryReading reading;
  int reads = 0;
  BatteryReading read() override {
    ++reads;
    return reading;
  }
};

}  // namespace kw::platform
