#include "character/behaviour/PetSlots.h"

#include <algorithm>
#include <stdexcept>

namespace kw {

PetSlot PetSlotNames::intern(std::string_view name) {
  auto position = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                                   [&](PetSlot slot, std::string_view key) { return names_[slot] < key; });
  if (position != sorted_.end() && names_[*position] == name) return *position;
  const auto slot = static_cast<PetSlot>(names_.size());
  names_.emplace_back(name);
  sorted_.insert(position, slot);
  return slot;
}

std::optional<PetSlot> PetSlotNames::find(std::string_view name) const {
  auto position = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                                   [&](PetSlot slot, std::string_view key) { return names_[slot] < key; });
  if (position != sorted_.end() && names_[*position] == name) return *position;
  return std::nullopt;
}

PetSlotValues::PetSlotValues(std::shared_ptr<const PetSlotNames> names)
    : names_(std::move(names)), values_(names_->size(), 0.0), present_(names_->size(), 0) {}

void PetSlotValues::clear() noexcept {
  if (count_ == 0) return;
  std::fill(present_.begin(), present_.end(), 0);
  count_ = 0;
}

std::optional<double> PetSlotValues::value(std::string_view name) const {
  if (!names_) return std::nullopt;
  const auto slot = names_->find(name);
  if (!slot || *slot >= values_.size() || !has(*slot)) return std::nullopt;
  return values_[*slot];
}

double PetSlotValues::at(std::string_view name) const {
  const auto found = value(name);
  if (!found) throw std::out_of_range("No value for " + std::string(name));
  return *found;
}

void PetSlotValues::set(std::string_view name, double value) {
  const auto slot = names_ ? names_->find(name) : std::nullopt;
  if (!slot || *slot >= values_.size()) throw std::out_of_range("No slot named " + std::string(name));
  set(*slot, value);
}

std::map<std::string, double> PetSlotValues::toMap() const {
  std::map<std::string, double> map;
  forEach([&](PetSlot slot, double value) { map.emplace(names_->name(slot), value); });
  return map;
}

bool PetSlotValues::operator==(const PetSlotValues& other) const {
  if (names_ == other.names_ && values_.size() == other.values_.size()) {
    if (count_ != other.count_) return false;
    for (PetSlot slot = 0; slot < values_.size(); ++slot) {
      if (present_[slot] != other.present_[slot]) return false;
      if (present_[slot] && !(values_[slot] == other.values_[slot])) return false;
    }
    return true;
  }
  return toMap() == other.toMap();
}

const std::array<std::string_view, PetLayerChannel::count>& PetLayerChannel::names() {
  static constexpr std::array<std::string_view, count> list{
      "x",    "y",    "z",     "lean", "turn", "slump", "eyes",    "mouth", "ey",   "ex",
      "brow", "open", "blush", "asym", "wink", "tear",  "shimmer", "toYou", "look", "still"};
  return list;
}

const std::array<std::string_view, PetPoseParameter::count>& PetPoseParameter::names() {
  static constexpr std::array<std::string_view, count> list{
      "ParamAngleX",    "ParamAngleY",      "ParamAngleZ",     "ParamEyeLOpen",   "ParamEyeROpen",
      "ParamEyeBallX",  "ParamEyeBallY",    "ParamMouthForm",  "ParamMouthOpenY", "ParamBrowLForm",
      "ParamBrowRForm", "Param93",          "Param100",        "Breath",          "Param101",
      "Param89",        "ParamBodyAngleZ1", "ParamBodyAngleX", "ParamBodyAngleY", "Param",
      "Param2",         "Param5",           "Param6"};
  return list;
}

}  // namespace kw
