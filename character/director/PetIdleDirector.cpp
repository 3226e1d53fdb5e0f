#include "character/director/PetIdleDirector.h"

#include <algorithm>
#include <cmath>

#include "character/layers/PetPersonaBlend.h"

namespace kw {

namespace {

template <class Map>
double valueOr(const Map& map, const std::string& key, double fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

}  // namespace

const std::vector<std::string>& PetIdleDirector::channels() {
  static const std::vector<std::string> list = {"x", "y", "z", "lean", "turn", "slump"};
  return list;
}

const std::vector<std::string>& PetIdleDirector::faceKeys() {
  static const std::vector<std::string> list = {"mouth", "ey",   "brow",    "open", "blush",
                                                "asym",  "tear", "shimmer", "ex"};
  return list;
}

PetIdleDirector::Event PetIdleDirector::Event::decode(const kw::JSONValue& value) {
  PetObjectReader r(value, "");
  Event event;
  event.name = r.string("name");
  event.at = r.number("at");
  event.side = r.optionalNumber("side");
  return event;
}

PetIdleDirector::PetIdleDirector(std::shared_ptr<PetBodyRules> rulesIn, const std::string& personaIn,
                                 const std::string& moodIn, const std::string& intensityIn, const std::string& seed,
                                 std::vector<Event> eventsIn, double restingUntilIn,
                                 std::optional<std::string> stickerIn, std::optional<std::string> baseMood,
                                 std::function<void(const ActionEvent&)> onActionIn)
    : onAction(std::move(onActionIn)),
      scheduleR(seed + ":bursts"),
      variationR(seed + ":variation"),
      speechR(seed + ":speech"),
      cooldownR(seed + ":cooldowns"),
      gazeR(seed + ":gaze"),
      rulesPtr(std::move(rulesIn)),
      rules(*rulesPtr),
      interactions(std::make_unique<PetBodyInteractions>()),
      surrounding(seed + ":surroundings") {
  const auto& drift = rules.idleDrift;
  amplitudeEnvelope = std::make_unique<PetWaypoint>(std::make_shared<PetBodyRandom>(seed + ":envelope"),
                                                    drift.envelopeRange, drift.envelopeDuration);
  for (const char* name : {"x", "z", "lean"}) {
    drifts[name] = std::make_unique<PetWaypoint>(std::make_shared<PetBodyRandom>(seed + ":drift:" + name), drift.range,
                                                 drift.duration);
  }
  for (const auto& sway : rules.physicsSway) {
    physics.emplace_back(
        sway, std::make_unique<PetWaypoint>(std::make_shared<PetBodyRandom>(seed + ":physics:" + sway.id), sway.reach,
                                            sway.duration, sway));
  }

  persona = rules.findPersona(personaIn) ? personaIn : "cool-tsun";
  burstPersona = persona;
  mood = rules.findMood(moodIn) ? moodIn : "neutral";
  intensity = rules.intensity.count(intensityIn) ? intensityIn : "medium";

  for (const auto& [key, entry] : rules.expressions) expressionNames_.insert(entry.action);

  cursorFocus = {false, rules.cursor.release};
  renderFPS = rules.frameRate.rest;
  events = std::move(eventsIn);
  restingUntil = restingUntilIn;
  sticker = std::move(stickerIn);
  bodyMood = baseMood ? *baseMood : mood;

  randomState = PetBodyRandom::seedHash(seed);
  nextMicro = rules.engine.microInitial;
  nextBlink = between(T().blink);
  nextAction = rules.engine.actionStart + rules.engine.actionStartSpread * random();

  face = faceTarget(rules, minimalAdjusted(PF()), F(), gain(), 1);
  reshapes = petZeroReshapes();
  if (auto it = rules.reshapes.moods.find(faceMood()); it != rules.reshapes.moods.end()) {
    for (const auto& [key, value] : it->second) reshapes[key] = value;
  }
  const double g = gain();
  const auto& moodRecord = M();
  for (const auto& channel : channels()) {
    cur[channel] = habit(channel) + g * valueOr(moodRecord.p, channel, 0);
    vel[channel] = 0;
  }
  bodyState = bodyTarget();
  blendedMood = faceMood();
  blendedIntensity = intensity;

  const bool fellBack = persona != personaIn || mood != moodIn || intensity != intensityIn;
  NativePetBodyEvent state("pet.state", "info");
  if (fellBack) state.reason = "fallback";
  recordBody(std::move(state));

  const std::vector<Event> scripted = events;
  for (const auto& event : scripted) {
    if (rules.actions.count(event.name)) push(event.name, event.at, event.side.value_or(1), "scripted", nullptr);
  }
}

std::map<std::string, double> PetIdleDirector::faceTarget(const PetBodyRules& rules,
                                                          const PetBodyRules::PersonaFace& pf,
                                                          const PetBodyRules::Face& f, double gain, double wYou) {
  const auto& engine = rules.engine;
  const bool down = f.mouth < 0;
  const double l = std::min(gain, 1.0);
  auto you = [&](const char* key) { return valueOr(f.you, key, 0); };
  std::map<std::string, double> target;
  target["tear"] = f.tear.value_or(0);
  target["eyeY"] = f.eyeY.value_or(0);
  double mouth = gain * f.mouth + pf.mouth * (down ? engine.downMouth : 1) + wYou * you("mouth");
  if (mouth > 0) mouth *= std::max(0.0, 1 - pf.hold - wYou * pf.publicFlat);
  target["mouth"] = mouth;
  const double eyes = wYou * you("eyes") + 1 - l * (1 - (f.eyes + (down ? engine.downEyes : 1) * pf.eyes));
  target["eyes"] = std::clamp(eyes, 0.0, 1.0);
  target["brow"] = gain * f.brow;
  target["open"] = (down ? 0 : pf.open) + gain * f.open;
  target["blush"] = wYou * you("blush") + gain * f.blush + (down ? engine.downBlush : 1) * wYou * pf.blushAtYou;
  target["asym"] = l * f.asym;
  target["wink"] = f.wink;
  target["shimmer"] = l * f.shimmer;
  return target;
}

std::map<std::string, double> PetIdleDirector::restFaceTarget(const PetBodyRules& rules, const std::string& persona,
                                                              const std::string& mood, const std::string& intensity) {
  const PetBodyRules::Persona& p = *rules.findPersona(persona);
  const PetBodyRules::Mood& m = *rules.findMood(mood);
  const double v = rules.intensity.at(intensity);
  auto list = m.gaze();
  if (!m.gazeLocked.value_or(false)) {
    auto addTo = [&](const std::string& name, double weight) {
      for (auto& entry : list) {
        if (entry.first == name) {
          entry.second += weight;
          return;
        }
      }
      list.emplace_back(name, weight);
    };
    addTo("you", p.soft * rules.engine.gazeSoft);
    addTo("away", (1 - p.soft) * rules.engine.gazeHard);
  }
  std::optional<std::pair<std::string, double>> dominant;
  for (const auto& entry : list) {
    if (!dominant || entry.second > dominant->second) dominant = entry;
  }
  const double wYou = dominant && dominant->first == "you" ? 1 : 0;
  const bool warm = std::find(rules.warmMoods.begin(), rules.warmMoods.end(), mood) != rules.warmMoods.end();
  const double g = std::min(v * (warm && p.warmGain ? *p.warmGain : p.gain), rules.engine.gainMax);
  return faceTarget(rules, rules.personaFace.at(persona), rules.faces.at(mood), g, wYou);
}

std::string PetIdleDirector::pick(const std::vector<std::pair<std::string, double>>& options) {
  const double r = random();
  double total = 0;
  for (const auto& option : options) total += option.second;
  double x = r * total;
  const std::pair<std::string, double>* firstPositive = nullptr;
  for (const auto& option : options) {
    if (!(option.second > 0)) continue;
    if (!firstPositive) firstPositive = &option;
    x -= option.second;
    if (x <= 0) return option.first;
  }
  return firstPositive ? firstPositive->first : std::string();
}

void PetIdleDirector::setMinimal(bool value) {
  if (value == minimal_) return;
  minimal_ = value;
  minimalFrom = lastOutput;
  minimalElapsed = 0;
}

std::string PetIdleDirector::effectivePersona() const {
  if (transition && time - transition->at < rules.personaTransition.switchAt) return transition->fromID;
  return persona;
}

std::string PetIdleDirector::personaInEffect(double t) const {
  if (transition && t - transition->at < rules.personaTransition.switchAt) return transition->fromID;
  return persona;
}

std::string PetIdleDirector::faceMood() const {
  if (minimal_) return "neutral";
  if (speechFrameMood) return *speechFrameMood;
  return mood;
}

PetBodyRules::Persona PetIdleDirector::P() const {
  const PetBodyRules::Persona& entry = *rules.findPersona(persona);
  if (!transition) return entry;
  return petBlendPersona(rules, transition->p, entry, time - transition->at);
}

PetBodyRules::PersonaFace PetIdleDirector::PF() const {
  const PetBodyRules::PersonaFace& entry = rules.personaFace.at(persona);
  if (!transition) return entry;
  return petBlendPersonaFace(rules, transition->pf, entry, time - transition->at);
}

const PetBodyRules::Mood& PetIdleDirector::M() const { return *rules.findMood(faceMood()); }
const PetBodyRules::Face& PetIdleDirector::F() const { return rules.faces.at(faceMood()); }
const PetBodyRules::Tempo& PetIdleDirector::T() const { return rules.tempo.at(M().tempo); }

PetBodyRules::PersonaFace PetIdleDirector::minimalAdjusted(PetBodyRules::PersonaFace pf) const {
  if (minimal_) {
    pf.eyes = 0;
    pf.mouth = 0;
    pf.open = 0;
    pf.hold = 0;
    pf.publicFlat = 0;
    pf.blushAtYou = 0;
  }
  return pf;
}

std::vector<std::pair<std::string, double>> PetIdleDirector::rest() const {
  return {{"eyes", rules.engine.restEyes},
          {"mouth", 0},
          {"brow", 0},
          {"open", 0},
          {"blush", 0},
          {"asym", 0},
          {"wink", 0},
          {"shimmer", 0},
          {"eyeY", 0},
          {"tear", 0}};
}

std::vector<PetChain> PetIdleDirector::eligibleChains(double t) const {
  const std::string who = personaInEffect(t);
  const std::string& energy = rules.findMood(faceMood())->energy;
  auto has = [](const std::optional<std::vector<std::string>>& list, const std::string& name) {
    return std::find(list->begin(), list->end(), name) != list->end();
  };
  std::vector<PetChain> chains;
  for (const auto& chain : rules.chains) {
    if (chain.personas && !has(chain.personas, who)) continue;
    if (chain.energies && !has(chain.energies, energy)) continue;
    if (chain.moods && !has(chain.moods, mood)) continue;
    if (chain.notMoods && has(chain.notMoods, mood)) continue;
    chains.push_back(chain);
  }
  return chains;
}

}  // namespace kw
