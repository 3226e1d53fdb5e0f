#pragma once

#include <optional>
#include <string>

namespace kw::platform {

// The charge of the machine's battery and where its power comes from.
struct BatteryReading {
  // From 0 to 1; none when no power supply could be read.
  std::optional<double> level;
  // "ac" (external power), "battery" or "unavailable" (nothing readable).
  std::string source = "unavailable";

  friend bool operator==(const BatteryReading&, const BatteryReading&) = default;
};

// Reads the power supplies. May block on the file system briefly; any
// thread.
class Power {
 public:
  virtual ~Power() = default;
  virtual BatteryReading read() = 0;
};

}  // namespace kw::platform
