#include "character/layers/PetCursorFollowing.h"

PetCursorResponse PetCursorFollowing::step(const PetBodyRules&, double, const std::string&,
                                           const PetSurroundingsInput&, std::uint32_t&,
                                           std::vector<NativePetBodyEvent>&) {
  return {};
}
