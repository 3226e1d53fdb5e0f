#pragma once

#include "character/behaviour/PetBodyRules.h"

namespace kw {

// A persona change blends over the rules' persona-transition time instead
// of switching at once. The functions are pure and take the seconds since
// the change; a negative elapsed (a clock that went back) gives `from`.

// Where a change stands: still on the persona left, between the two, or on
// the persona entered.
enum class PetPersonaBlendStage { from, between, to };
PetPersonaBlendStage petPersonaBlendStage(const PetBodyRules& rules, double elapsed);

PetBodyRules::Persona petBlendPersona(const PetBodyRules& rules, const PetBodyRules::Persona& from,
                                      const PetBodyRules::Persona& to, double elapsed);
// The same, written into `out` so that a blend repeated every frame reuses
// its storage. Only for a stage `between` the two.
void petBlendPersonaInto(const PetBodyRules& rules, const PetBodyRules::Persona& from, const PetBodyRules::Persona& to,
                         double elapsed, PetBodyRules::Persona& out);

PetBodyRules::PersonaFace petBlendPersonaFace(const PetBodyRules& rules, const PetBodyRules::PersonaFace& from,
                                              const PetBodyRules::PersonaFace& to, double elapsed);

}  // namespace kw
