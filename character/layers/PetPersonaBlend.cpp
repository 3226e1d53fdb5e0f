#include "character/layers/PetPersonaBlend.h"

#include <cmath>

namespace kw {

namespace {

double lerp(double a, double b, double f) { return a + f * (b - a); }

double valueOr(const std::map<std::string, double>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? 0.0 : it->second;
}

// An idle rhythm (amplitude, period) that only one persona has fades its
// amplitude in or out while keeping that persona's period.
void rhythm(const std::optional<std::vector<double>>& from, const std::optional<std::vector<double>>& to, double f,
            std::optional<std::vector<double>>& out) {
  if (!from && !to) {
    out.reset();
    return;
  }
  const double amplitude = lerp(from ? (*from)[0] : 0.0, to ? (*to)[0] : 0.0, f);
  const double period = from && to ? lerp((*from)[1], (*to)[1], f) : (from ? (*from)[1] : (*to)[1]);
  if (!out) out.emplace();
  out->assign({amplitude, period});
}

// Whether `map` holds exactly the keys of `a` and `b` together.
bool holdsKeysOf(const std::map<std::string, double>& map, const std::map<std::string, double>& a,
                 const std::map<std::string, double>& b) {
  std::size_t both = a.size();
  for (const auto& [key, value] : b) both += a.count(key) ? 0 : 1;
  if (map.size() != both) return false;
  for (const auto& [key, value] : map) {
    if (!a.count(key) && !b.count(key)) return false;
  }
  return true;
}

// `from` or `to` when the change has not begun or is over; none between.
template <class T>
const T* settled(const PetBodyRules& rules, const T& from, const T& to, double elapsed) {
  switch (petPersonaBlendStage(rules, elapsed)) {
    case PetPersonaBlendStage::from:
      return &from;
    case PetPersonaBlendStage::to:
      return &to;
    case PetPersonaBlendStage::between:
      break;
  }
  return nullptr;
}

}  // namespace

PetPersonaBlendStage petPersonaBlendStage(const PetBodyRules& rules, double elapsed) {
  const double f = elapsed / rules.personaTransition.duration;
  if (std::isnan(f) || f <= 0) return PetPersonaBlendStage::from;
  if (f >= 1) return PetPersonaBlendStage::to;
  return PetPersonaBlendStage::between;
}

void petBlendPersonaInto(const PetBodyRules& rules, const PetBodyRules::Persona& from, const PetBodyRules::Persona& to,
                         double elapsed, PetBodyRules::Persona& out) {
  const double f = elapsed / rules.personaTransition.duration;
  out.initiative = lerp(from.initiative, to.initiative, f);
  out.soft = lerp(from.soft, to.soft, f);
  out.gain = lerp(from.gain, to.gain, f);
  out.warmGain = lerp(from.warmGain.value_or(from.gain), to.warmGain.value_or(to.gain), f);
  out.tempo = lerp(from.tempo, to.tempo, f);
  out.youDwell = lerp(from.youDwell, to.youDwell, f);
  if (!holdsKeysOf(out.base, from.base, to.base)) {
    out.base = from.base;
    for (const auto& [key, value] : to.base) out.base.emplace(key, 0.0);
  }
  for (auto& [key, value] : out.base) value = lerp(valueOr(from.base, key), valueOr(to.base, key), f);
  out.idle.sway = lerp(from.idle.sway, to.idle.sway, f);
  rhythm(from.idle.bob, to.idle.bob, f, out.idle.bob);
  rhythm(from.idle.wag, to.idle.wag, f, out.idle.wag);
  rhythm(from.idle.tiltSway, to.idle.tiltSway, f, out.idle.tiltSway);
  rhythm(from.idle.shift, to.idle.shift, f, out.idle.shift);
  // The action pool switches at once, on the raw elapsed time.
  out.pool = elapsed < rules.personaTransition.switchAt ? from.pool : to.pool;
}

PetBodyRules::Persona petBlendPersona(const PetBodyRules& rules, const PetBodyRules::Persona& from,
                                      const PetBodyRules::Persona& to, double elapsed) {
  if (const auto* end = settled(rules, from, to, elapsed)) return *end;
  PetBodyRules::Persona blended;
  petBlendPersonaInto(rules, from, to, elapsed, blended);
  return blended;
}

PetBodyRules::PersonaFace petBlendPersonaFace(const PetBodyRules& rules, const PetBodyRules::PersonaFace& from,
                                              const PetBodyRules::PersonaFace& to, double elapsed) {
  if (const auto* end = settled(rules, from, to, elapsed)) return *end;
  const double f = elapsed / rules.personaTransition.duration;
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
