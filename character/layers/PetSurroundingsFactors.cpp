#include "character/layers/PetSurroundingsFactors.h"

PetBodyRules::Gaze petWorkGaze(const PetBodyRules&, const std::optional<PetPoint>&, const PetPoint&, double) {
  return {};
}

PetSurroundingsFactors petSurroundingsFactors(const PetBodyRules&, const std::optional<PetSurroundingsInput>&) {
  return {};
}

std::int64_t petFrameRate(const PetBodyRules& rules, bool, bool, const std::vector<double>&, bool, bool,
                          std::int64_t floor) {
  return floor;
}
