#include "character/layers/PetPersonaBlend.h"

PetBodyRules::Persona petBlendPersona(const PetBodyRules&, const PetBodyRules::Persona& from,
                                      const PetBodyRules::Persona&, double) {
  return from;
}

PetBodyRules::PersonaFace petBlendPersonaFace(const PetBodyRules&, const PetBodyRules::PersonaFace& from,
                                              const PetBodyRules::PersonaFace&, double) {
  return from;
}
