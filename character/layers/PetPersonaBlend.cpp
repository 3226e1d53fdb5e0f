#include "character/layers/PetPersonaBlend.h"

#include <cmath>

namespace kw {

namespace {

double lerp(double a, double b, double f) { return a + f * (b - a); }

// An idle rhythm (amplitude, period) that only one persona has fades its
// amplitude in or out while keeping that persona's period.
std::optional<std::vector<double>> rhythm(const std::optional<std::vector<double>>& from,
                                          const std::optional<std::vector<double>>& to, double f) {
  if (!from && !to) return std::nullopt;
  const double amplitude = lerp(from ? (*from)[0] : 0.0, to ? (*to)[0] : 0.0, f);
  const double period = from && to ? lerp((*from)[1], (*to)[1], f) : (from ? (*from)[1] : (*to)[1]);
  return std::vector<double>{amplitude, period};
}

}  // namespace

PetBodyRules::Persona petBlendPersona(const PetBodyRules& rules, const PetBodyRules::Persona& from,
                                      const PetBodyRules::Persona& to, double elapsed) {
  double f = elapsed / rules.personaTransition.duration;
  if (std::isnan(f) || f < 0) f = 0;
  if (f > 1) f = 1;
  if (f == 0) return from;
  if (f == 1) return to;

  PetBodyRules::Persona blended;
  blended.initiative = lerp(from.initiative, to.initiative, f);
  blended.soft = lerp(from.soft, to.soft, f);
  blended.gain = lerp(from.gain, to.gain, f);
  blended.warmGain = lerp(from.warmGain.value_or(from.gain), to.warmGain.value_or(to.gain), f);
  blended.tempo = lerp(from.tempo, to.tempo, f);
  blended.youDwell = lerp(from.youDwell, to.youDwell, f);
  blended.base = from.base;
  for (auto& [key, value] : blended.base) {
    auto it = to.base.find(key);
    value = lerp(value, it == to.base.end() ? 0.0 : it->second, f);
  }
  for (const auto& [key, value] : to.base) {
    if (from.base.find(key) == from.base.end()) blended.base.emplace(key, lerp(0.0, value, f));
  }
  blended.idle.sway = lerp(from.idle.sway, to.idle.sway, f);
  blended.idle.bob = rhythm(from.idle.bob, to.idle.bob, f);
  blended.idle.wag = rhythm(from.idle.wag, to.idle.wag, f);
  blended.idle.tiltSway = rhythm(from.idle.tiltSway, to.idle.tiltSway, f);
  blended.idle.shift = rhythm(from.idle.shift, to.idle.shift, f);
  // The action pool switches at once, on the raw elapsed time.
  blended.pool = elapsed < rules.personaTransition.switchAt ? from.pool : to.pool;
  return blended;
}

PetBodyRules::PersonaFace petBlendPersonaFace(const PetBodyRules& rules, const PetBodyRules::PersonaFace& from,
                                              const PetBodyRules::PersonaFace& to, double elapsed) {
  const double f = elapsed / rules.personaTransition.duration;
  if (std::isnan(f) || f <= 0) return from;
  if (f >= 1) return to;

  // Winks and asymmetry belong to one persona's face; a face between two
  // personas has neither.
  PetBodyRules::PersonaFace blended;
  blended.eyes = lerp(from.eyes, to.eyes, f);
  blended.mouth = lerp(from.mouth, to.mouth, f);
  blended.open = lerp(from.open, to.open, f);
  blended.blink = lerp(from.blink, to.blink, f);
  blended.greet = lerp(from.greet, to.greet, f);
  blended.hold = lerp(from.hold, to.hold, f);
  blended.publicFlat = lerp(from.publicFlat, to.publicFlat, f);
  blended.leak = lerp(from.leak, to.leak, f);
  blended.blushAtYou = lerp(from.blushAtYou, to.blushAtYou, f);
  return blended;
}

}  // namespace kw
