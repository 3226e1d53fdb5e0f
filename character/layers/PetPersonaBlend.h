#pragma once

#include "character/behaviour/PetBodyRules.h"

namespace kw {

// A persona change blends over the rules' persona-transition time instead
// of switching at once. Both functions are pure and take the seconds since
// the change; a negative elapsed (a clock that went back) gives `from`.

PetBodyRules::Persona petBlendPersona(const PetBodyRules& rules, const PetBodyRules::Persona& from,
                                      const PetBodyRules::Persona& to, double elapsed);

PetBodyRules::PersonaFace petBlendPersonaFace(const PetBodyRules& rules, const PetBodyRules::PersonaFace& from,
                                              const PetBodyRules::PersonaFace& to, double elapsed);

}  // namespace kw
