#include "platform/linux/SysfsPower.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kw::platform {

namespace {

// The attributes are one short line each; anything longer is not one.
std::optional<std::string> attribute(const std::filesystem::path& supply, const char* name) {
  std::ifstream in(supply / name);
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line) || line.size() > 64) return std::nullopt;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
  return line;
}

std::optional<double> number(const std::filesystem::path& supply, const char* name) {
  const auto text = attribute(supply, name);
  if (!text || text->empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    const double value = std::stod(*text, &used);
    if (used != text->size() || !std::isfinite(value)) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<double> ratio(const std::filesystem::path& supply, const char* now, const char* full) {
  const auto current = number(supply, now);
  const auto maximum = number(supply, full);
  if (!current || !maximum || *maximum <= 0) return std::nullopt;
  return *current / *maximum;
}

std::optional<double> charge(const std::filesystem::path& supply) {
  if (const auto percent = number(supply, "capacity")) return *percent / 100.0;
  if (const auto energy = ratio(supply, "energy_now", "energy_full")) return energy;
  return ratio(supply, "charge_now", "charge_full");
}

}  // namespace

SysfsPower::SysfsPower(std::filesystem::path root) : root_(std::move(root)) {}

BatteryReading SysfsPower::read() {
  std::vector<std::filesystem::path> supplies;
  std::error_code error;
  for (std::filesystem::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
    supplies.push_back(it->path());
  }
  std::sort(supplies.begin(), supplies.end());

  std::optional<double> level;
  bool mainsOnline = false;
  for (const auto& supply : supplies) {
    const auto type = attribute(supply, "type");
    if (!type) continue;
    if (*type == "Mains") {
      if (number(supply, "online").value_or(0) == 1) mainsOnline = true;
    } else if (*type == "Battery" && !level && attribute(supply, "scope") != "Device") {
      // A "Device" scope is a peripheral's own battery (a wireless mouse),
      // not the machine's.
      level = charge(supply);
    }
  }
  if (level) return {std::clamp(*level, 0.0, 1.0), mainsOnline ? "ac" : "battery"};
  if (mainsOnline) return {1.0, "ac"};
  return {};
}

}  // namespace kw::platform
