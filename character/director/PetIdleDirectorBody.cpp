#include <algorithm>
#include <cmath>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetSurroundingsFactors.h"

// Body target, gain and habits; the gaze mix and the quiet ranges; body
// events and diagnostics.

namespace kw {

namespace {

constexpr double pi = 3.14159265358979323846;

// 1 ± up to `jitter`, from one draw.
double jittered(PetBodyRandom& random, double jitter) { return 1 + jitter * (2 * random.next() - 1); }

template <class Map>
double valueOr(const Map& map, const std::string& key, double fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

}  // namespace

double PetIdleDirector::gain() const {
  const double i = personaAndMood_.intensityValue;
  const PetBodyRules::Persona& p = currentPersona();
  const double g = resolved_->moods[faceMoodIndex()].warm ? p.warmGain.value_or(p.gain) : p.gain;
  return std::min(i * g, rules_.engine.gainMax);
}

double PetIdleDirector::habit(const std::string& channel) const {
  const double b = valueOr(currentPersona().base, channel, 0);
  const double push = gain() * valueOr(currentMood().p, channel, 0);
  if (b * push < 0) {
    return b * (1 - rules_.engine.habitYield * std::min(std::fabs(push) / rules_.engine.habitScale, 1.0));
  }
  return b;
}

PetIdleDirector::BodyTarget PetIdleDirector::bodyTarget() const {
  const auto& engine = rules_.engine;
  const PetBodyRules::Persona& p = currentPersona();
  const Resolved::MoodEntry& m = resolved_->moods[faceMoodIndex()];
  const double g = gain();
  BodyTarget target;
  for (std::size_t c = 0; c < channels().size(); ++c) {
    if (controls_.minimal) {
      target.values[c] = 0;
      continue;
    }
    // The habit, as `habit` computes it, with the persona and gain already at hand.
    const double b = personaBase_[c];
    const double moodPush = m.push[c];
    const double push = g * moodPush;
    double h = b;
    if (b * push < 0) h = b * (1 - engine.habitYield * std::min(std::fabs(push) / engine.habitScale, 1.0));
    target.values[c] = h + moodPush * g;
  }
  target[BodyTarget::nodOff] = controls_.minimal ? 0 : m.nodOff;
  target[BodyTarget::amp] = m.energy->amp;
  target[BodyTarget::depth] = m.energy->depth;
  target[BodyTarget::sway] = m.tempo->sway;
  target[BodyTarget::stiffness] = m.mood->gazeStiff.value_or(m.tempo->stiff) * p.tempo;
  target[BodyTarget::actionScale] = engine.actionAmpBase + engine.actionAmpIntensity * personaAndMood_.intensityValue;
  return target;
}

double PetIdleDirector::random() { return PetBodyRandom::step(streams_.own); }

double PetIdleDirector::between(const std::vector<double>& range) {
  return range[0] + (range[1] - range[0]) * random();
}

double PetIdleDirector::habitCooldown() {
  const auto q = quietRange();
  const double m = streams_.cooldown.between(rules_.bursts.cooldownQuietMultipliers);
  return m * (q[0] + q[1]) * 0.5;
}

std::string_view PetIdleDirector::choose(const std::vector<std::string>& names,
                                         const std::map<std::string, double>* weights) {
  auto& items = weights_;
  items.clear();
  for (const auto& name : names) {
    double weight = weights ? valueOr(*weights, name, 1) : 1;
    const auto& recent = actions_.recent;
    if (std::find(recent.begin(), recent.end(), name) != recent.end()) weight *= rules_.bursts.recentWeight;
    items.push_back(weight);
  }
  if (items.empty()) return {};
  return names[streams_.schedule.weightedIndex(items)];
}

std::vector<std::pair<std::string, double>> PetIdleDirector::mix() const {
  std::vector<std::pair<std::string_view, double>> views;
  mixInto(views);
  return {views.begin(), views.end()};
}

void PetIdleDirector::mixInto(std::vector<std::pair<std::string_view, double>>& list) const {
  const PetBodyRules::Mood& m = currentMood();
  const PetBodyRules::Persona& p = currentPersona();
  list.clear();
  for (const auto& entry : m.gazeEntries) list.emplace_back(entry.name, entry.value);
  auto firstNamed = [&](std::string_view name) -> std::pair<std::string_view, double>* {
    for (auto& entry : list) {
      if (entry.first == name) return &entry;
    }
    return nullptr;
  };
  if (!m.gazeLocked.value_or(false)) {
    const std::pair<std::string_view, double> extras[] = {{"you", rules_.engine.gazeSoft * p.soft},
                                                          {"away", rules_.engine.gazeHard * (1 - p.soft)}};
    for (const auto& extra : extras) {
      if (auto* entry = firstNamed(extra.first)) {
        entry->second += extra.second;
      } else {
        list.push_back(extra);
      }
    }
  }
  const double bonus = petSurroundingsFactors(rules_, controls_.surroundings).youWeight;
  if (bonus != 0) {
    if (auto* you = firstNamed("you")) you->second += bonus;
  }
}

std::array<double, 2> PetIdleDirector::quietRange() const {
  const auto& engine = rules_.engine;
  const Resolved::MoodEntry& m = resolved_->moods[faceMoodIndex()];
  const PetBodyRules::Persona& p = currentPersona();
  const auto& quietPair = m.energy->quiet;
  const double r = m.mood->rate != 0 ? m.mood->rate : 1;
  const double initiative = engine.intervalBase + engine.intervalInitiative * p.initiative;
  const double intensityDivisor =
      engine.intervalIntensityBase + engine.intervalIntensity * personaAndMood_.intensityValue;
  // The loader makes the quiet range a pair.
  return {quietPair[0] / initiative / intensityDivisor / r, quietPair[1] / initiative / intensityDivisor / r};
}

double PetIdleDirector::quietTime(double scale) {
  const auto range = quietRange();
  const double a = streams_.schedule.between(range);
  const double d = streams_.schedule.next();
  return scale * a * (d < rules_.bursts.daydreamChance ? rules_.bursts.daydreamMultiplier : 1);
}

// ---- rhythms ----

void PetIdleDirector::breathStep(FrameState& f) {
  auto& motion = motion_;
  const auto& rhythm = rules_.rhythm;
  const double t = f.t;
  auto drawBreath = [&] {
    motion.breathPeriod = jittered(streams_.rhythm, rhythm.breathPeriodJitter);
    motion.breathDepth = jittered(streams_.rhythm, rhythm.breathDepthJitter);
  };
  if (!motion.phaseTime) drawBreath();
  motion.breathPhase +=
      f.p->tempo * 2 * pi * (t - motion.phaseTime.value_or(0)) / (f.m->tempo->breath * motion.breathPeriod);
  motion.phaseTime = t;
  // Each breath is drawn as the last one ends, where the breath is at its
  // middle and a change of depth shows no step.
  const double cycle = std::floor(motion.breathPhase / (2 * pi));
  if (cycle != motion.breathCycle) {
    motion.breathCycle = cycle;
    drawBreath();
  }
  f.breathSin = motion.breathDepth * std::sin(motion.breathPhase);
}

std::pair<double, double> PetIdleDirector::nodOffPose() {
  auto& motion = motion_;
  const auto& nod = rules_.nodOff;
  auto drawPeriod = [&] {
    return nod.period * rules_.rhythm.nodOffMultiplier(effectivePersona()) *
           jittered(streams_.rhythm, rules_.rhythm.nodOffJitter);
  };
  // Nodding that stopped starts again from a cycle's beginning.
  if (motion.nodElapsed < motion.nodCycleStart) motion.nodCycleStart = 0;
  if (!(motion.nodCyclePeriod > 0)) motion.nodCyclePeriod = drawPeriod();
  while (motion.nodElapsed - motion.nodCycleStart >= motion.nodCyclePeriod) {
    motion.nodCycleStart += motion.nodCyclePeriod;
    motion.nodCyclePeriod = drawPeriod();
  }
  // The whole cycle stretches: a longer one sinks more slowly as well as
  // resting longer before the next.
  const double x = (motion.nodElapsed - motion.nodCycleStart) * nod.period / motion.nodCyclePeriod;
  return petNodOffPose(nod, x);
}

double PetIdleDirector::tapScale(double t) {
  auto& times = actions_.tapTimes;
  auto& count = actions_.tapTimesCount;
  if (count == times.size()) {
    std::move(times.begin() + 1, times.end(), times.begin());
    --count;
  }
  times[count++] = t;
  std::size_t recent = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (t - times[i] <= rules_.rhythm.tapMemory) ++recent;
  }
  return rules_.rhythm.tapScaleOf(effectivePersona(), recent);
}

// ---- body events and diagnostics ----

void PetIdleDirector::recordBody(PetLayerEvent record) {
  record.mode = effectivePersona();
  record.stage = personaAndMood_.stage;
  // Nobody may be draining: keep the newest events only.
  if (bodyEvents_.size() >= maximumBodyEvents) {
    bodyEvents_.erase(bodyEvents_.begin(),
                      bodyEvents_.begin() + static_cast<long>(bodyEvents_.size() - maximumBodyEvents + 1));
  }
  bodyEvents_.push_back(record);
}

void PetIdleDirector::recordBody(const NativePetBodyEvent& event) { recordBody(recordOf(event)); }

PetLayerEvent PetIdleDirector::recordOf(const NativePetBodyEvent& event) {
  auto text = [&](const std::optional<std::string>& value) -> std::optional<std::string_view> {
    if (!value) return std::nullopt;
    return name(*value);
  };
  PetLayerEvent record{name(event.event), name(event.level), text(event.kind)};
  record.status = text(event.status);
  record.reason = text(event.reason);
  record.code = text(event.code);
  record.count = event.count;
  record.durationMs = event.durationMs;
  return record;
}

PetLayerEvent PetIdleDirector::recordOf(const PetLayerEvent& event) {
  auto text = [&](const std::optional<std::string_view>& value) -> std::optional<std::string_view> {
    if (!value) return std::nullopt;
    return name(*value);
  };
  PetLayerEvent record = event;
  record.event = name(event.event);
  record.level = name(event.level);
  record.kind = text(event.kind);
  record.status = text(event.status);
  record.reason = text(event.reason);
  record.code = text(event.code);
  return record;
}

// The layers' texts are literals of theirs and the rules' names, entered in
// the table when the director is made; the layer that holds them may be
// replaced before the events are taken.
template <class Layer>
void PetIdleDirector::collectBodyEvents(Layer& layer) {
  for (const PetLayerEvent& event : layer.records()) {
    PetLayerEvent record = recordOf(event);
    if (event.event == "pet.speech" && speech_.lastBodyMood) record.kind = speech_.lastBodyMood;
    recordBody(record);
  }
  layer.clearBodyEvents();
}

template void PetIdleDirector::collectBodyEvents(PetBodyInteractions&);
template void PetIdleDirector::collectBodyEvents(PetBodySurroundings&);

std::vector<NativePetBodyEvent> PetIdleDirector::takeBodyEvents() {
  std::vector<NativePetBodyEvent> taken = bodyEvents();
  bodyEvents_.clear();
  return taken;
}

std::vector<NativePetBodyEvent> PetIdleDirector::bodyEvents() const {
  std::vector<NativePetBodyEvent> events;
  events.reserve(bodyEvents_.size());
  for (const auto& record : bodyEvents_) events.push_back(record.toEvent());
  return events;
}

kw::JSONValue PetIdleDirector::diagnostics() const {
  kw::JSONValue::Array actionNames;
  if (!controls_.still && !controls_.minimal) {
    for (const auto& a : actions_.active) {
      if (a.start <= time_) actionNames.emplace_back(std::string(a.name));
    }
  }
  kw::JSONValue::Object faceValues;
  for (std::size_t key = 0; key < FaceValues::count; ++key) {
    faceValues.emplace(std::string(FaceValues::name(static_cast<FaceValues::Key>(key))),
                       kw::JSONValue(motion_.face.values[key]));
  }
  kw::JSONValue::Object out;
  out.emplace("persona", kw::JSONValue(persona()));
  out.emplace("mood", kw::JSONValue(moodName()));
  out.emplace("intensity", kw::JSONValue(personaAndMood_.intensity));
  out.emplace("gaze", kw::JSONValue(std::string(eyes_.gaze)));
  out.emplace("actions", kw::JSONValue(std::move(actionNames)));
  out.emplace("face", kw::JSONValue(std::move(faceValues)));
  return kw::JSONValue(std::move(out));
}

}  // namespace kw
