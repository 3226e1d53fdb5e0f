#pragma once

#include <filesystem>

#include "platform/Power.h"

namespace kw::platform {

// The kernel's power supplies under /sys/class/power_supply (or `root`):
// the first "Battery" supply, in name order, that tells its charge gives the
// level ("capacity" in percent, else energy_now/energy_full, else
// charge_now/charge_full with a full value above 0), clamped to 0-1 (a
// peripheral's battery, of scope "Device", is not the machine's); the
// source is "ac" while a "Mains" supply is online, else "battery". Without a
// readable battery an online mains supply reads (1, "ac") and anything else
// (none, "unavailable").
class SysfsPower final : public Power {
 public:
  explicit SysfsPower(std::filesystem::path root = "/sys/class/power_supply");
  BatteryReading read() override;

 private:
  std::filesystem::path root_;
};

}  // namespace kw::platform
