#include "character/layers/PetBodyInteractions.h"

PetInteractionOutput PetBodyInteractions::frame(const PetBodyRules&, double, const std::string&,
                                                const PetInteractionInput&) {
  return {};
}

std::vector<NativePetBodyEvent> PetBodyInteractions::drainBodyEvents() {
  std::vector<NativePetBodyEvent> events = bodyEvents_;
  bodyEvents_.clear();
  return events;
}

void PetBodyInteractions::cancelBodyEvents() {}
