#include <cmath>

#include "character/behaviour/PetBodyRules.h"

namespace kw {

// The checks of the liveliness sections. The director, the speech-plan
// compiler and the waypoints look these names up and draw from these ranges
// without testing them again.

namespace {

[[noreturn]] void fail(const char* message) { throw PetBodyExpression::Failure::invalid(message); }

bool isFiniteValue(double v) { return std::isfinite(v); }
bool atLeastZero(double v) { return isFiniteValue(v) && v >= 0; }
bool positive(double v) { return isFiniteValue(v) && v > 0; }
bool chance(double v) { return isFiniteValue(v) && v >= 0 && v <= 1; }

// Two finite values, low <= high; with `positiveLow` also 0 < low.
bool pair(const std::vector<double>& range, bool positiveLow) {
  if (range.size() != 2 || !isFiniteValue(range[0]) || !isFiniteValue(range[1])) return false;
  if (positiveLow && !(range[0] > 0)) return false;
  return range[0] <= range[1];
}

bool whole(double v) { return isFiniteValue(v) && std::trunc(v) == v; }

template <class Map>
bool has(const Map& map, const std::string& key) {
  return map.find(key) != map.end();
}

bool holdsAll(const std::map<std::string, double>& table, std::initializer_list<const char*> keys,
              bool (*valid)(double)) {
  for (const char* key : keys) {
    auto it = table.find(key);
    if (it == table.end() || !valid(it->second)) return false;
  }
  return true;
}

// Plain text replacement of every occurrence of `from`.
std::string replaceAll(const std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  std::size_t position = 0;
  while (true) {
    const std::size_t found = text.find(from, position);
    if (found == std::string::npos) break;
    result.append(text, position, found - position);
    result.append(to);
    position = found + from.size();
  }
  result.append(text, position, std::string::npos);
  return result;
}

}  // namespace

void PetBodyRules::validateLiveliness() {
  const auto isAction = [&](const std::string& name) { return has(actions, name); };
  const auto isMood = [&](const std::string& name) { return findMood(name) != nullptr; };
  const auto isPersona = [&](const std::string& name) { return findPersona(name) != nullptr; };
  const auto isEnergy = [&](const std::string& name) { return has(energy, name); };

  if (commonPool.empty()) fail("Invalid liveliness commonPool");
  for (const auto& name : commonPool) {
    if (!isAction(name)) fail("Invalid liveliness commonPool");
  }

  for (const auto& [mood, table] : commonWeights) {
    if (!isMood(mood)) fail("Invalid liveliness commonWeights");
    for (const auto& [action, weight] : table) {
      if (!isAction(action) || !atLeastZero(weight)) fail("Invalid liveliness commonWeights");
    }
    bool positiveEntry = false;
    for (const auto& name : commonPool) {
      auto it = table.find(name);
      if (it == table.end() || it->second > 0) {
        positiveEntry = true;
        break;
      }
    }
    if (!positiveEntry) fail("Invalid liveliness commonWeights total");
  }

  {
    bool ok = !bursts.counts.empty();
    bool anyWeight = false;
    for (const auto& count : bursts.counts) {
      ok = ok && count.size() == 2 && whole(count[0]) && count[0] >= 1 && atLeastZero(count[1]);
      if (count.size() == 2 && count[1] > 0) anyWeight = true;
    }
    if (!ok || !anyWeight) fail("Invalid liveliness burst counts");
  }

  {
    bool ok = !bursts.sources.empty();
    bool anyWeight = false;
    for (const auto& source : bursts.sources) {
      const bool known = source.name == "common_pool" || source.name == "mood_pool" || source.name == "persona_pool";
      ok = ok && known && atLeastZero(source.value);
      if (source.value > 0) anyWeight = true;
    }
    if (!ok || !anyWeight) fail("Invalid liveliness burst sources");
  }

  if (!pair(bursts.gap, true) || !pair(bursts.cooldownQuietMultipliers, true) || !chance(bursts.chainChance) ||
      !chance(bursts.daydreamChance) || !positive(bursts.daydreamMultiplier) || bursts.recentCount < 1 ||
      !positive(bursts.recentWeight)) {
    fail("Invalid liveliness bursts");
  }

  for (const auto& chain : chains) {
    bool stepsOk = !chain.steps.empty();
    for (const auto& step : chain.steps) {
      if (step.kind == PetChainStep::Kind::fixed) {
        stepsOk = stepsOk && isAction(step.name);
      } else {
        stepsOk = stepsOk && !step.choices.empty();
        for (const auto& name : step.choices) stepsOk = stepsOk && isAction(name);
      }
    }
    if (!stepsOk) fail("Invalid liveliness chain steps");
    if (chain.personas) {
      for (const auto& name : *chain.personas) {
        if (!isPersona(name)) fail("Invalid liveliness chain personas");
      }
    }
    if (chain.energies) {
      for (const auto& name : *chain.energies) {
        if (!isEnergy(name)) fail("Invalid liveliness chain energies");
      }
    }
    for (const auto* list : {&chain.moods, &chain.notMoods}) {
      if (!*list) continue;
      for (const auto& name : **list) {
        if (!isMood(name)) fail("Invalid liveliness chain moods");
      }
    }
    if (chain.gaps) {
      for (const auto& gap : *chain.gaps) {
        if (!pair(gap, true)) fail("Invalid liveliness chain gaps");
      }
    }
  }

  const auto& variation = actionVariation;
  if (!pair(variation.duration, true) || !pair(variation.amplitude, true) || variation.peakSamples < 1 ||
      !atLeastZero(variation.eyeLead) || !atLeastZero(variation.overshoot) || !positive(variation.overshootDuration) ||
      !atLeastZero(variation.blinkThreshold) || !chance(variation.blinkChance)) {
    fail("Invalid liveliness actionVariation");
  }

  const auto& g = gazeVariation;
  if (!chance(g.glanceChance) || !chance(g.longChance) || !(g.glanceChance + g.longChance <= 1) ||
      !pair(g.glanceDuration, true) || !pair(g.jitterX, false) || !pair(g.jitterY, false) || !(g.dwellMultiplier > 0) ||
      !(g.longMultiplier > 0) || !atLeastZero(g.headJitterScale)) {
    fail("Invalid liveliness gazeVariation");
  }

  if (!pair(idleDrift.duration, true) || !pair(idleDrift.range, false) || !pair(idleDrift.envelopeDuration, true) ||
      !pair(idleDrift.envelopeRange, true) || !atLeastZero(idleDrift.scale)) {
    fail("Invalid liveliness idleDrift");
  }

  const auto& plan = speechPlan;
  for (const auto* range :
       {&plan.multiplierRange, &plan.tiltEvery, &plan.beatDuration, &plan.nodAmplitude, &plan.shiftInterval,
        &plan.shiftDuration, &plan.awayInterval, &plan.awayDuration, &plan.hold}) {
    if (!pair(*range, true)) fail("Invalid liveliness speech ranges");
  }
  if (!whole(plan.tiltEvery[0]) || !whole(plan.tiltEvery[1])) fail("Invalid liveliness speech ranges");

  if (!holdsAll(plan.duration, {"minimum", "perCharacter", "minimumInhaleDelay", "inhaleSettle", "cancelRelease"},
                positive) ||
      !holdsAll(plan.duration, {"gap", "afterPause"}, atLeastZero)) {
    fail("Invalid liveliness speech duration");
  }

  if (!holdsAll(plan.prominence,
                {"smoothRadius", "pauseRatio", "pauseDuration", "peakRatio", "minimumSpacing", "browRatio",
                 "punctuationSnap"},
                positive)) {
    fail("Invalid liveliness speech prominence");
  }

  if (!holdsAll(plan.aside, {"gestureMultiplier", "mouthMultiplier", "letGo", "tail"}, positive) ||
      !holdsAll(plan.aside, {"peekDelay", "blinkDelay"}, atLeastZero) ||
      !holdsAll(plan.aside, {"lookThreshold", "awayChance"}, chance)) {
    fail("Invalid liveliness speech aside");
  }

  const auto& mouth = plan.mouth;
  if (!chance(plan.sideChance) || !chance(plan.facingPull) || !positive(plan.releaseDuration) ||
      !positive(plan.facingDuration) || !positive(mouth.attack) || !positive(mouth.release) || !positive(mouth.gain) ||
      !atLeastZero(plan.headDrift) || !atLeastZero(plan.tiltAmplitude) || !atLeastZero(mouth.threshold) ||
      !atLeastZero(mouth.formMax) || !atLeastZero(mouth.formCenter)) {
    fail("Invalid liveliness speech dynamics");
  }

  const auto positiveFor = [](const std::map<std::string, double>& table, const std::string& key) {
    auto it = table.find(key);
    return it != table.end() && positive(it->second);
  };
  for (const auto& [name, entry] : energy) {
    if (!positiveFor(plan.energyMultiplier, name) || !positiveFor(mouth.caps, name)) {
      fail("Invalid liveliness speech multipliers");
    }
  }
  for (const auto& [name, persona] : personaEntries) {
    if (!positiveFor(plan.personaMultiplier, name)) fail("Invalid liveliness speech multipliers");
  }

  for (const char* curve :
       {"speechInhale", "speechNod", "speechTilt", "browFlash", "speechQuestion", "speechExclaim", "speechEllipsis",
        "speechPauseBlink", "speechShift", "speechAway", "speechTurnAway", "speechPeek", "speechEndBlink"}) {
    if (!has(plan.curves, curve)) fail("Invalid liveliness speech references");
  }
  for (const auto& name : plan.awayActions) {
    if (!has(plan.curves, name)) fail("Invalid liveliness speech references");
  }
  for (const auto& name : plan.awayEnergies) {
    if (!isEnergy(name)) fail("Invalid liveliness speech references");
  }
  if (!isEnergy(plan.browEnergy)) fail("Invalid liveliness speech references");

  for (const auto* list : {&plan.pricklyMoods, &plan.awayMoods}) {
    for (const auto& name : *list) {
      if (!isMood(name)) fail("Invalid liveliness speech moods");
    }
  }

  for (const auto& [name, curve] : plan.curves) {
    if (!positive(curve.d) || !isFiniteValue(curve.offset)) fail("Invalid liveliness speech curve timing");
    for (const auto& [channel, text] : curve.channels) {
      const std::string probe =
          replaceAll(replaceAll(replaceAll(text, "$mult", "1"), "$amplitude", "1"), "$delay", "1");
      cacheText(probe);
    }
  }
}

}  // namespace kw
