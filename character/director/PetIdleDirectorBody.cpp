#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirector.h"
#include "character/layers/PetSurroundingsFactors.h"

namespace kw {

// Body target, gain and habits; the gaze mix and the quiet ranges.

namespace {

template <class Map>
double valueOr(const Map& map, const std::string& key, double fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

}  // namespace

double PetIdleDirector::gain() const {
  const double i = rules.intensity.at(intensity);
  const PetBodyRules::Persona p = P();
  const std::string moodName = faceMood();
  const bool warm = std::find(rules.warmMoods.begin(), rules.warmMoods.end(), moodName) != rules.warmMoods.end();
  const double g = warm ? p.warmGain.value_or(p.gain) : p.gain;
  return std::min(i * g, rules.engine.gainMax);
}

double PetIdleDirector::habit(const std::string& channel) const {
  const double b = valueOr(P().base, channel, 0);
  const double push = gain() * valueOr(M().p, channel, 0);
  if (b * push < 0) {
    return b * (1 - rules.engine.habitYield * std::min(std::fabs(push) / rules.engine.habitScale, 1.0));
  }
  return b;
}

std::map<std::string, double> PetIdleDirector::bodyTarget() const {
  const auto& engine = rules.engine;
  const PetBodyRules::Persona p = P();
  const PetBodyRules::Mood& m = M();
  const double g = gain();
  std::map<std::string, double> target;
  for (const auto& channel : channels()) {
    if (minimal_) {
      target[channel] = 0;
      continue;
    }
    // The habit, as `habit` computes it, with the persona and gain already at hand.
    const double b = valueOr(p.base, channel, 0);
    const double moodPush = valueOr(m.p, channel, 0);
    const double push = g * moodPush;
    double h = b;
    if (b * push < 0) h = b * (1 - engine.habitYield * std::min(std::fabs(push) / engine.habitScale, 1.0));
    target[channel] = h + moodPush * g;
  }
  target["nodOff"] = minimal_ ? 0 : valueOr(rules.nodOff.moods, faceMood(), 0);
  const auto& energy = rules.energy.at(m.energy);
  const auto& tempo = rules.tempo.at(m.tempo);
  target["amp"] = energy.amp;
  target["depth"] = energy.depth;
  target["sway"] = tempo.sway;
  target["stiffness"] = m.gazeStiff.value_or(tempo.stiff) * p.tempo;
  target["actionScale"] = engine.actionAmpBase + engine.actionAmpIntensity * rules.intensity.at(intensity);
  return target;
}

double PetIdleDirector::random() { return PetBodyRandom::step(randomState); }

double PetIdleDirector::between(const std::vector<double>& range) {
  return range[0] + (range[1] - range[0]) * random();
}

double PetIdleDirector::habitCooldown() {
  const std::vector<double> q = quietRange();
  const double m = cooldownR.between(rules.bursts.cooldownQuietMultipliers);
  return m * (q[0] + q[1]) * 0.5;
}

std::string PetIdleDirector::choose(const std::vector<std::string>& names,
                                    const std::map<std::string, double>* weights) {
  std::vector<std::pair<std::string, double>> items;
  items.reserve(names.size());
  for (const auto& name : names) {
    double weight = weights ? valueOr(*weights, name, 1) : 1;
    if (std::find(recent.begin(), recent.end(), name) != recent.end()) weight *= rules.bursts.recentWeight;
    items.emplace_back(name, weight);
  }
  if (items.empty()) return {};
  return scheduleR.weighted(items);
}

std::vector<std::pair<std::string, double>> PetIdleDirector::mix() const {
  const PetBodyRules::Mood& m = M();
  const PetBodyRules::Persona p = P();
  auto list = m.gaze();
  auto firstNamed = [&](const std::string& name) -> std::pair<std::string, double>* {
    for (auto& entry : list) {
      if (entry.first == name) return &entry;
    }
    return nullptr;
  };
  if (!m.gazeLocked.value_or(false)) {
    const std::pair<std::string, double> extras[] = {{"you", rules.engine.gazeSoft * p.soft},
                                                     {"away", rules.engine.gazeHard * (1 - p.soft)}};
    for (const auto& extra : extras) {
      if (auto* entry = firstNamed(extra.first)) {
        entry->second += extra.second;
      } else {
        list.push_back(extra);
      }
    }
  }
  const double bonus = petSurroundingsFactors(rules, surroundings).youWeight;
  if (bonus != 0) {
    if (auto* you = firstNamed("you")) you->second += bonus;
  }
  return list;
}

std::vector<double> PetIdleDirector::quietRange() const {
  const auto& engine = rules.engine;
  const PetBodyRules::Mood& m = M();
  const PetBodyRules::Persona p = P();
  const auto& quietPair = rules.energy.at(m.energy).quiet;
  const double r = m.rate != 0 ? m.rate : 1;
  const double initiative = engine.intervalBase + engine.intervalInitiative * p.initiative;
  const double intensityDivisor =
      engine.intervalIntensityBase + engine.intervalIntensity * rules.intensity.at(intensity);
  std::vector<double> range;
  for (double v : quietPair) range.push_back(v / initiative / intensityDivisor / r);
  return range;
}

double PetIdleDirector::quietTime(double scale) {
  const double a = scheduleR.between(quietRange());
  const double d = scheduleR.next();
  return scale * a * (d < rules.bursts.daydreamChance ? rules.bursts.daydreamMultiplier : 1);
}

// ---- body events and diagnostics ----

void PetIdleDirector::recordBody(NativePetBodyEvent event) {
  event.mode = effectivePersona();
  event.stage = bodyMood + ":" + intensity;
  // Nobody may be draining: keep the newest events only.
  if (bodyEvents.size() >= maximumBodyEvents) {
    bodyEvents.erase(bodyEvents.begin(),
                     bodyEvents.begin() + static_cast<long>(bodyEvents.size() - maximumBodyEvents + 1));
  }
  bodyEvents.push_back(std::move(event));
}

void PetIdleDirector::collectBodyEvents(const std::vector<NativePetBodyEvent>& layerEvents) {
  for (NativePetBodyEvent event : layerEvents) {
    if (event.event == "pet.speech" && lastSpeechBodyMood) event.kind = lastSpeechBodyMood;
    recordBody(std::move(event));
  }
}

std::vector<NativePetBodyEvent> PetIdleDirector::takeBodyEvents() {
  std::vector<NativePetBodyEvent> taken;
  taken.swap(bodyEvents);
  return taken;
}

kw::JSONValue PetIdleDirector::diagnostics() const {
  kw::JSONValue::Array actions;
  if (!still && !minimal_) {
    for (const auto& a : active) {
      if (a.start <= time) actions.emplace_back(a.name);
    }
  }
  kw::JSONValue::Object faceValues;
  for (const auto& [key, value] : face) faceValues.emplace(key, kw::JSONValue(value));
  kw::JSONValue::Object out;
  out.emplace("persona", kw::JSONValue(persona));
  out.emplace("mood", kw::JSONValue(mood));
  out.emplace("intensity", kw::JSONValue(intensity));
  out.emplace("gaze", kw::JSONValue(gaze));
  out.emplace("actions", kw::JSONValue(std::move(actions)));
  out.emplace("face", kw::JSONValue(std::move(faceValues)));
  return kw::JSONValue(std::move(out));
}

}  // namespace kw
