#include "character/layers/PetBodySurroundings.h"

#include "character/behaviour/PetBodyRandom.h"

PetBodySurroundings::PetBodySurroundings(std::string_view seed) : randomState_(PetBodyRandom::seedHash(seed)) {}

PetSurroundingsOutput PetBodySurroundings::frame(const PetBodyRules&, double, const std::string&, const std::string&,
                                                 const std::string&, const PetSurroundingsInput&, bool) {
  return {};
}

PetRestStickers PetBodySurroundings::restStickers(const PetBodyRules&, double, const std::string&,
                                                  const std::string&, bool) {
  return {};
}

std::vector<NativePetBodyEvent> PetBodySurroundings::drainBodyEvents() {
  std::vector<NativePetBodyEvent> events = bodyEvents_;
  bodyEvents_.clear();
  return events;
}
