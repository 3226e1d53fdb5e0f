#include "character/layers/PetDragLimbs.h"

const std::array<const char*, 6>& PetDragLimbs::names() {
  static const std::array<const char*, 6> keys{"held", "swing", "lag", "lift", "compression", "rebound"};
  return keys;
}

std::map<std::string, double> PetDragLimbs::toMap(const Values& values) {
  std::map<std::string, double> map;
  for (std::size_t i = 0; i < values.size(); ++i) map.emplace(names()[i], values[i]);
  return map;
}

PetDragLimbs::PetDragLimbs(const PetDragLimbRules& rules) : liftHeight(rules.layout.defaultLiftPixels), rules_(rules) {}

std::optional<std::map<std::string, double>> PetDragLimbs::step(double, bool, double, bool) { return std::nullopt; }

void PetDragLimbs::sample(double, double, bool) {}

const char* petDragPhaseName(PetDragLimbs::Phase phase) {
  switch (phase) {
    case PetDragLimbs::Phase::idle: return "idle";
    case PetDragLimbs::Phase::pending: return "pending";
    case PetDragLimbs::Phase::enter: return "enter";
    case PetDragLimbs::Phase::held: return "held";
    case PetDragLimbs::Phase::land: return "land";
  }
  return "idle";
}
