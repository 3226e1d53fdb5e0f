#include "character/director/PetIdleDirector.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "character/director/PetIdleDirectorFrameState.h"
#include "character/layers/PetPersonaBlend.h"
#include "support/base/Numeric.h"

namespace kw {

namespace {

template <class Map>
double valueOr(const Map& map, const std::string& key, double fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

constexpr std::array<std::string_view, PetIdleDirector::BodyTarget::count> kBodyKeys{
    "x", "y", "z", "lean", "turn", "slump", "nodOff", "amp", "depth", "sway", "stiffness", "actionScale"};

constexpr std::array<std::string_view, PetIdleDirector::FaceValues::count> kFaceKeys{
    "eyes", "mouth", "brow", "open", "blush", "asym", "wink", "shimmer", "eyeY", "tear"};

PetIdleDirector::Resolved::Combine combineOf(std::string_view channel) {
  using Combine = PetIdleDirector::Resolved::Combine;
  if (channel == "eyes") return Combine::eyes;
  if (channel == "still") return Combine::still;
  if (channel == "wink") return Combine::wink;
  if (channel == "toYou" || channel == "look") return Combine::gazeWeight;
  if (channel == "rest") return Combine::rest;
  if (contains(PetIdleDirector::faceKeys(), channel)) return Combine::face;
  return Combine::other;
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

double PetIdleDirector::BodyTarget::at(std::string_view name) const {
  for (std::size_t i = 0; i < kBodyKeys.size(); ++i) {
    if (kBodyKeys[i] == name) return values[i];
  }
  throw std::out_of_range("No body target " + std::string(name));
}

double PetIdleDirector::FaceValues::at(std::string_view key) const {
  for (std::size_t i = 0; i < kFaceKeys.size(); ++i) {
    if (kFaceKeys[i] == key) return values[i];
  }
  throw std::out_of_range("No face value " + std::string(key));
}

std::string_view PetIdleDirector::FaceValues::name(Key key) noexcept { return kFaceKeys[key]; }

PetIdleDirector::Event PetIdleDirector::Event::decode(const kw::JSONValue& value) {
  PetObjectReader r(value, "");
  Event event;
  event.name = r.string("name");
  event.at = r.number("at");
  event.side = r.optionalNumber("side");
  return event;
}

PetIdleDirector::Resolved::Resolved(const PetBodyRules& rules, const std::optional<std::string>& sticker) {
  const auto& personaList = rules.personas();
  for (const auto& entry : personaList) {
    personas.push_back({&entry.name, &entry.value, &rules.personaFace.at(entry.name)});
  }
  for (const auto& entry : rules.moods()) {
    MoodEntry mood;
    mood.name = &entry.name;
    mood.mood = &entry.value;
    mood.face = &rules.faces.at(entry.name);
    mood.tempo = &rules.tempo.at(entry.value.tempo);
    mood.energy = &rules.energy.at(entry.value.energy);
    mood.warm = contains(rules.warmMoods, entry.name);
    mood.quick = entry.value.tempo == "quick";
    mood.broken = entry.value.tempo == "broken";
    mood.nodOff = valueOr(rules.nodOff.moods, entry.name, 0);
    for (std::size_t c = 0; c < channels().size(); ++c) mood.push[c] = valueOr(entry.value.p, channels()[c], 0);
    if (auto it = rules.reshapes.moods.find(entry.name); it != rules.reshapes.moods.end()) {
      for (const auto& [key, value] : it->second) {
        // Loading interns every reshape a mood names.
        const auto slot = rules.slots.reshapes->find(key);
        if (!slot) continue;
        mood.reshapes.emplace_back(*slot, value);
        if (*slot < reshapeKeys) mood.reshapeGoal[*slot] = value;
      }
    }
    if (auto it = rules.commonWeights.find(entry.name); it != rules.commonWeights.end()) {
      mood.commonWeights = &it->second;
    }
    moods.push_back(std::move(mood));
  }
  // The loader makes sure both fallbacks exist.
  neutral = *findMood("neutral");
  coolTsun = *findPersona("cool-tsun");

  for (const auto& [name, reaction] : rules.reactions) {
    ReactionCurves curves;
    curves.reaction = &reaction;
    for (const auto& persona : personaList) {
      auto it = reaction.by.find(persona.name);
      curves.byPersona.push_back(it == reaction.by.end() ? nullptr : &it->second);
    }
    if (auto it = reaction.by.find("cool-tsun"); it != reaction.by.end()) curves.fallback = &it->second;
    auto entry = reactions.emplace(name, std::move(curves)).first;
    entry->second.name = entry->first;
  }
  for (const auto& [name, action] : rules.actions) actions.emplace(name, &action);
  for (const auto& [name, point] : rules.gaze) gazes.emplace(name, &point);
  auto choices = [&](std::size_t n) { mostChoices = std::max(mostChoices, n); };
  choices(rules.commonPool.size());
  for (const auto& entry : rules.moods()) choices(entry.value.pool.size());
  for (const auto& entry : personaList) choices(entry.value.pool.size());
  for (const auto& chain : rules.chains) {
    longestBurst = std::max(longestBurst, chain.steps.size());
    for (const auto& step : chain.steps) choices(step.choices.size());
  }
  for (const auto& [key, entry] : rules.expressions) expressionNames.insert(entry.action);

  const PetSlotNames& channelNames = *rules.slots.channels;
  for (PetSlot slot = 0; slot < channelNames.size(); ++slot) {
    combine.push_back(combineOf(channelNames.name(slot)));
    bodyChannel.push_back(contains(channels(), channelNames.name(slot)) ? 1 : 0);
  }

  parameters = rules.slots.parameters;
  if (sticker) {
    stickerSlot = parameters->find(*sticker);
    if (!stickerSlot) {
      // A sticker the rules never name gets a slot of its own.
      auto extended = std::make_shared<PetSlotNames>(*parameters);
      stickerSlot = extended->intern(*sticker);
      parameters = std::move(extended);
    }
    starSticker = *sticker == "Param81";
    restStarSticker = *sticker == rules.restStickers.star;
  }
  for (PetSlot slot = 0; slot < parameters->size(); ++slot) {
    const std::string& name = parameters->name(slot);
    offsetSign.push_back(valueOr(rules.expressionRules.offsetSigns, name, 1));
    offsetLimit.push_back(name.rfind("ParamAngle", 0) == 0 ? rules.engine.angleMax : 1);
  }
  const PetSlotNames& reshapeNames = *rules.slots.reshapes;
  for (PetSlot slot = 0; slot < reshapeNames.size(); ++slot) {
    magnitudeWins.push_back(endsWith(reshapeNames.name(slot), "Out") || endsWith(reshapeNames.name(slot), "In"));
  }
  for (const auto& sway : rules.physicsSway) physicsSlots.push_back(*parameters->find(sway.id));

  smileEyes = *rules.slots.reshapes->find("smileEyes");
  youGaze = &rules.gaze.at("you");
  workGaze = &rules.gaze.at("work");

  const auto& plan = rules.speechPlan;
  cancelRelease = plan.duration.at("cancelRelease");
  afterPause = plan.duration.at("afterPause");
  speechGap = plan.duration.at("gap");
  asideMouthMultiplier = plan.aside.at("mouthMultiplier");
  asideLetGo = plan.aside.at("letGo");
  asideLookThreshold = plan.aside.at("lookThreshold");

  for (const auto& entry : rules.bursts.counts) {
    if (entry.size() < 2) continue;
    burstSizes.push_back(kw::clampedInt64(entry[0], 0, 64));
    longestBurst = std::max(longestBurst, static_cast<std::size_t>(burstSizes.back()));
    burstSizeWeights.push_back(entry[1]);
  }
  for (const auto& source : rules.bursts.sources) {
    // The loader allows only the three pools.
    sourceReasons.push_back(*petActionReasonNamed(source.name));
    sourceWeights.push_back(source.value);
  }
}

std::optional<PetIdleDirector::MoodIndex> PetIdleDirector::Resolved::findMood(std::string_view name) const {
  for (MoodIndex i = 0; i < moods.size(); ++i) {
    if (*moods[i].name == name) return i;
  }
  return std::nullopt;
}

std::optional<PetIdleDirector::PersonaIndex> PetIdleDirector::Resolved::findPersona(std::string_view name) const {
  for (PersonaIndex i = 0; i < personas.size(); ++i) {
    if (*personas[i].name == name) return i;
  }
  return std::nullopt;
}

PetIdleDirector::PetIdleDirector(std::shared_ptr<PetBodyRules> rulesIn, const std::string& personaIn,
                                 const std::string& moodIn, const std::string& intensityIn, const std::string& seed,
                                 std::vector<Event> eventsIn, double restingUntilIn,
                                 std::optional<std::string> stickerIn, std::optional<std::string> baseMood,
                                 std::function<void(const ActionEvent&)> onActionIn)
    : rulesPtr_(std::move(rulesIn)),
      rules_(*rulesPtr_),
      resolved_(std::make_unique<Resolved>(rules_, stickerIn)),
      outputNames_{resolved_->parameters, rules_.slots.reshapes, rules_.slots.meshStickers},
      onAction_(std::move(onActionIn)),
      streams_{PetBodyRandom(seed + ":bursts"),
               PetBodyRandom(seed + ":variation"),
               PetBodyRandom(seed + ":speech"),
               PetBodyRandom(seed + ":cooldowns"),
               PetBodyRandom(seed + ":gaze"),
               0,
               PetWaypoint(std::make_shared<PetBodyRandom>(seed + ":envelope"), rules_.idleDrift.envelopeRange,
                           rules_.idleDrift.envelopeDuration),
               {},
               {},
               PetBodyRandom(seed + ":rhythm")},
      interactions_(std::make_unique<PetBodyInteractions>()),
      surroundingsLayer_(seed + ":surroundings"),
      output_(outputNames_),
      interactionOutput_(rules_.slots.channels, rules_.slots.parameters),
      surroundingsOutput_(rules_.slots.parameters, rules_.slots.meshStickers),
      stickers_(outputNames_.parameters),
      meshStickers_(outputNames_.meshStickers),
      layer_(rules_.slots.channels->size(), 0.0) {
  const auto& drift = rules_.idleDrift;
  for (const char* name : {"x", "z", "lean"}) {
    streams_.drifts.emplace_back(std::make_shared<PetBodyRandom>(seed + ":drift:" + name), drift.range, drift.duration);
  }
  for (const auto& sway : rules_.physicsSway) {
    streams_.physics.emplace_back(sway, PetWaypoint(std::make_shared<PetBodyRandom>(seed + ":physics:" + sway.id),
                                                    sway.reach, sway.duration, sway));
  }
  expressionFrames_.reserve(8);
  channelValues_.reserve(32);
  // Storage the frames fill, reserved so that they allocate nothing: body
  // events drained every frame or so, the running actions and scheduled
  // events, the bursts, the choices and the gaze mix.
  bodyEvents_.reserve(256);
  actions_.active.reserve(64);
  actions_.events.reserve(maximumEvents + 1);
  actions_.burst.reserve(resolved_->longestBurst + 1);
  actions_.recent.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, rules_.bursts.recentCount)) + 1);
  weights_.reserve(resolved_->mostChoices);
  chains_.reserve(rules_.chains.size());
  triggered_.reserve(16);
  expressionTriggers_.taps.reserve(64);
  std::size_t gazeEntries = 0;
  for (const auto& entry : rules_.moods()) gazeEntries = std::max(gazeEntries, entry.value.gazeEntries.size());
  gazeMix_.reserve(gazeEntries + 2);
  // The names the frames log and schedule, entered once: every rules name
  // they can meet, the stage and transition texts of every mood, persona
  // and intensity, and the texts of the layers' events.
  for (const auto& [key, action] : rules_.actions) name(key);
  for (const auto& [key, reaction] : rules_.reactions) name(key);
  for (const auto& [key, point] : rules_.gaze) name(key);
  for (const auto& entry : rules_.moods()) {
    name(entry.name);
    for (const auto& [intensity, value] : rules_.intensity) name(entry.name + ":" + intensity);
  }
  for (const auto& from : rules_.personas()) {
    name(from.name);
    for (const auto& to : rules_.personas()) name(from.name + ":" + to.name);
  }
  for (const char* text :
       {"info", "debug", "start", "end", "pet.carry", "shake", "look_up", "blank", "hash", "squeeze", "smile",
        "pet.thinking", "pet.coax", "peek", "pet.speech", "look", "brow_flash", "pause_blink", "look_away",
        "pet.surroundings", "typing", "typing_stopped", "idle_30s", "idle_reset", "day", "night", "evening",
        "work_point", "work_point_lost", "pet.sting", "shown", "cooldown", "cursor", "tap", "pet.reminder",
        "warm_random", "long_input", "pet.sticker", "pet.cursor", "in_range", "out_of_range", "near", "following",
        "caught", "released"}) {
    name(text);
  }
  for (const auto& [mood, sticker] : rules_.restStickers.moods) name(sticker);
  for (const auto& [persona, gaze] : rules_.thinking.gaze) name(gaze);
  interactions_->enterNames(rules_);
  surroundingsLayer_.enterNames(rules_);
  pose_.frozenPose = PetIdleOutput(outputNames_);
  pose_.lastOutput = PetIdleOutput(outputNames_);
  motion_.reshapes = PetSlotValues(rules_.slots.reshapes);

  const Resolved& resolved = *resolved_;
  const auto persona = resolved.findPersona(personaIn);
  const auto mood = resolved.findMood(moodIn);
  personaAndMood_.persona = persona.value_or(resolved.coolTsun);
  actions_.burstPersona = personaAndMood_.persona;
  personaAndMood_.mood = mood.value_or(resolved.neutral);
  setIntensity(intensityIn);
  refreshPersona(true);

  eyes_.gazeRecord = resolved.youGaze;
  eyes_.headGazeRecord = resolved.youGaze;
  cursorFocus_ = {false, rules_.cursor.release};
  renderFPS_ = rules_.frameRate.rest;
  for (const auto& event : eventsIn) {
    auto reaction = resolved.reactions.find(event.name);
    actions_.events.push_back({name(event.name), event.at, event.side,
                               reaction == resolved.reactions.end() ? nullptr : &reaction->second});
  }
  pose_.restingUntil = restingUntilIn;
  pose_.sticker = std::move(stickerIn);
  personaAndMood_.bodyMood = baseMood ? *baseMood : moodName();
  setStage();

  streams_.own = PetBodyRandom::seedHash(seed);
  eyes_.nextMicro = rules_.engine.microInitial;
  eyes_.nextBlink = between(currentTempo().blink);
  actions_.nextAction = rules_.engine.actionStart + rules_.engine.actionStartSpread * random();

  motion_.face = faceTarget(rules_, minimalAdjusted(currentPersonaFace()), currentFace(), gain(), 1);
  for (PetSlot slot = 0; slot < Resolved::reshapeKeys; ++slot) motion_.reshapes.set(slot, 0);
  for (const auto& [slot, value] : resolved.moods[faceMoodIndex()].reshapes) motion_.reshapes.set(slot, value);
  const double g = gain();
  const auto& moodPush = resolved.moods[faceMoodIndex()].push;
  for (std::size_t c = 0; c < channels().size(); ++c) {
    motion_.cur[c] = habit(channels()[c]) + g * moodPush[c];
    motion_.vel[c] = 0;
  }
  motion_.body = bodyTarget();
  personaAndMood_.blendedMood = faceMoodIndex();
  personaAndMood_.blendedIntensityValue = personaAndMood_.intensityValue;

  const bool fellBack = !persona || !mood || personaAndMood_.intensity != intensityIn;
  PetLayerEvent state{"pet.state", "info"};
  if (fellBack) state.reason = "fallback";
  recordBody(state);

  for (const auto& event : eventsIn) {
    if (actionNamed(event.name)) push(event.name, event.at, event.side.value_or(1), PetActionReason::scripted, nullptr);
  }
}

PetIdleDirector::~PetIdleDirector() = default;

PetIdleDirector::FaceValues PetIdleDirector::faceTarget(const PetBodyRules& rules, const PetBodyRules::PersonaFace& pf,
                                                        const PetBodyRules::Face& f, double gain, double wYou) {
  const auto& engine = rules.engine;
  const bool down = f.mouth < 0;
  const double l = std::min(gain, 1.0);
  auto you = [&](const char* key) { return valueOr(f.you, key, 0); };
  FaceValues target;
  target[FaceValues::tear] = f.tear.value_or(0);
  target[FaceValues::eyeY] = f.eyeY.value_or(0);
  double mouth = gain * f.mouth + pf.mouth * (down ? engine.downMouth : 1) + wYou * you("mouth");
  if (mouth > 0) mouth *= std::max(0.0, 1 - pf.hold - wYou * pf.publicFlat);
  target[FaceValues::mouth] = mouth;
  const double eyes = wYou * you("eyes") + 1 - l * (1 - (f.eyes + (down ? engine.downEyes : 1) * pf.eyes));
  target[FaceValues::eyes] = std::clamp(eyes, 0.0, 1.0);
  target[FaceValues::brow] = gain * f.brow;
  target[FaceValues::open] = (down ? 0 : pf.open) + gain * f.open;
  target[FaceValues::blush] =
      wYou * you("blush") + gain * f.blush + (down ? engine.downBlush : 1) * wYou * pf.blushAtYou;
  target[FaceValues::asym] = l * f.asym;
  target[FaceValues::wink] = f.wink;
  target[FaceValues::shimmer] = l * f.shimmer;
  return target;
}

// The resting face target of a persona in a mood at an intensity: the
// mood's gaze list, softened toward the user by the persona unless the
// mood locks its gaze, decides whether the face looks at the user.
PetIdleDirector::FaceValues PetIdleDirector::restFaceTarget(const PetBodyRules& rules, const PetBodyRules::Persona& p,
                                                            const PetBodyRules::PersonaFace& pf,
                                                            const PetBodyRules::Mood& m, const PetBodyRules::Face& face,
                                                            bool warm, double v) {
  // The list with the persona's weights added: to the first "you" and
  // "away" entries, or as entries appended in that order. The first entry
  // with the greatest weight dominates.
  const bool adds = !m.gazeLocked.value_or(false);
  const double youExtra = p.soft * rules.engine.gazeSoft;
  const double awayExtra = (1 - p.soft) * rules.engine.gazeHard;
  bool hasYou = false;
  bool hasAway = false;
  bool dominantIsYou = false;
  std::optional<double> dominant;
  auto consider = [&](bool isYou, double weight) {
    if (!dominant || weight > *dominant) {
      dominant = weight;
      dominantIsYou = isYou;
    }
  };
  for (const auto& entry : m.gazeEntries) {
    double weight = entry.value;
    const bool isYou = entry.name == "you";
    if (adds && isYou && !hasYou) weight += youExtra;
    if (adds && entry.name == "away" && !hasAway) weight += awayExtra;
    hasYou = hasYou || isYou;
    hasAway = hasAway || entry.name == "away";
    consider(isYou, weight);
  }
  if (adds && !hasYou) consider(true, youExtra);
  if (adds && !hasAway) consider(false, awayExtra);
  const double wYou = dominantIsYou ? 1 : 0;
  const double g = std::min(v * (warm && p.warmGain ? *p.warmGain : p.gain), rules.engine.gainMax);
  return faceTarget(rules, pf, face, g, wYou);
}

PetIdleDirector::FaceValues PetIdleDirector::restFaceTarget(const PetBodyRules& rules, const std::string& persona,
                                                            const std::string& mood, const std::string& intensity) {
  const bool warm = contains(rules.warmMoods, mood);
  return restFaceTarget(rules, *rules.findPersona(persona), rules.personaFace.at(persona), *rules.findMood(mood),
                        rules.faces.at(mood), warm, rules.intensity.at(intensity));
}

std::string PetIdleDirector::pick(const std::vector<std::pair<std::string, double>>& options) {
  std::vector<std::pair<std::string_view, double>> views(options.begin(), options.end());
  return std::string(pick(std::span<const std::pair<std::string_view, double>>(views)));
}

std::string_view PetIdleDirector::pick(std::span<const std::pair<std::string_view, double>> options) {
  const double r = random();
  double total = 0;
  for (const auto& option : options) total += option.second;
  double x = r * total;
  const std::pair<std::string_view, double>* firstPositive = nullptr;
  for (const auto& option : options) {
    if (!(option.second > 0)) continue;
    if (!firstPositive) firstPositive = &option;
    x -= option.second;
    if (x <= 0) return option.first;
  }
  return firstPositive ? firstPositive->first : std::string_view();
}

void PetIdleDirector::setMinimal(bool value) {
  if (value == controls_.minimal) return;
  controls_.minimal = value;
  pose_.minimalFrom.reset();
  if (pose_.hasLastOutput) pose_.minimalFrom = pose_.lastOutput;
  pose_.minimalElapsed = 0;
}

const std::string& PetIdleDirector::personaName(PersonaIndex persona) const {
  return *resolved_->personas[persona].name;
}

const std::string& PetIdleDirector::moodName(MoodIndex mood) const { return *resolved_->moods[mood].name; }

PetIdleDirector::PersonaIndex PetIdleDirector::effectivePersonaIndex() const { return personaInEffect(time_); }

PetIdleDirector::PersonaIndex PetIdleDirector::personaInEffect(double t) const {
  const auto& transition = personaAndMood_.transition;
  if (transition && t - transition->at < rules_.personaTransition.switchAt) return transition->from;
  return personaAndMood_.persona;
}

const std::string& PetIdleDirector::effectivePersona() const { return personaName(effectivePersonaIndex()); }

PetIdleDirector::MoodIndex PetIdleDirector::faceMoodIndex() const {
  if (controls_.minimal) return resolved_->neutral;
  if (speech_.frameMood) return *speech_.frameMood;
  return personaAndMood_.mood;
}

const std::string& PetIdleDirector::faceMood() const { return moodName(faceMoodIndex()); }

const PetBodyRules::Mood& PetIdleDirector::currentMood() const { return *resolved_->moods[faceMoodIndex()].mood; }
const PetBodyRules::Face& PetIdleDirector::currentFace() const { return *resolved_->moods[faceMoodIndex()].face; }
const PetBodyRules::Tempo& PetIdleDirector::currentTempo() const { return *resolved_->moods[faceMoodIndex()].tempo; }

// An intensity the rules lack falls back to "medium".
void PetIdleDirector::setIntensity(const std::string& intensity) {
  auto& state = personaAndMood_;
  state.intensity = rules_.intensity.count(intensity) ? intensity : "medium";
  state.intensityValue = rules_.intensity.at(state.intensity);
  auto contour = rules_.weatherContour.find(state.intensity);
  state.weatherContour = contour == rules_.weatherContour.end() ? 0 : contour->second;
  setStage();
}

void PetIdleDirector::setTime(double t) {
  time_ = t;
  refreshPersona();
}

// The persona and persona face in effect are read many times a frame; they
// change only with the clock or a persona change, so they are worked out
// then, blended into storage kept for it while a change runs.
void PetIdleDirector::refreshPersona(bool changed) {
  const auto& entry = resolved_->personas[personaAndMood_.persona];
  const auto& transition = personaAndMood_.transition;
  const PetBodyRules::Persona* before = currentPersona_;
  auto updateBase = [&](bool blending) {
    if (!changed && !blending && currentPersona_ == before) return;
    for (std::size_t c = 0; c < channels().size(); ++c) {
      auto it = currentPersona_->base.find(channels()[c]);
      personaBase_[c] = it == currentPersona_->base.end() ? 0 : it->second;
    }
  };
  if (!transition) {
    currentPersona_ = entry.persona;
    currentPersonaFace_ = entry.face;
    updateBase(false);
    return;
  }
  const double elapsed = time_ - transition->at;
  const PetPersonaBlendStage stage = petPersonaBlendStage(rules_, elapsed);
  switch (stage) {
    case PetPersonaBlendStage::from:
      currentPersona_ = &transition->persona;
      currentPersonaFace_ = &transition->face;
      break;
    case PetPersonaBlendStage::to:
      currentPersona_ = entry.persona;
      currentPersonaFace_ = entry.face;
      break;
    case PetPersonaBlendStage::between: {
      PetBodyRules::Persona& blended = blendedPersonas_[elapsed < rules_.personaTransition.switchAt ? 0 : 1];
      petBlendPersonaInto(rules_, transition->persona, *entry.persona, elapsed, blended);
      blendedPersonaFace_ = petBlendPersonaFace(rules_, transition->face, *entry.face, elapsed);
      currentPersona_ = &blended;
      currentPersonaFace_ = &blendedPersonaFace_;
      break;
    }
  }
  updateBase(stage == PetPersonaBlendStage::between);
}

PetBodyRules::PersonaFace PetIdleDirector::minimalAdjusted(PetBodyRules::PersonaFace pf) const {
  if (controls_.minimal) {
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
  std::vector<std::pair<std::string, double>> list;
  for (std::size_t key = 0; key < FaceValues::count; ++key) {
    list.emplace_back(kFaceKeys[key], key == FaceValues::eyes ? rules_.engine.restEyes : 0.0);
  }
  return list;
}

bool PetIdleDirector::isExpressionAction(std::string_view name) const {
  return resolved_->expressionNames.find(name) != resolved_->expressionNames.end();
}

const std::vector<const PetChain*>& PetIdleDirector::eligibleChains(double t) {
  const std::string& who = personaName(personaInEffect(t));
  const std::string& energy = currentMood().energy;
  const std::string& plainMood = moodName();
  auto has = [](const std::optional<std::vector<std::string>>& list, const std::string& name) {
    return std::find(list->begin(), list->end(), name) != list->end();
  };
  std::vector<const PetChain*>& chains = chains_;
  chains.clear();
  for (const auto& chain : rules_.chains) {
    if (chain.personas && !has(chain.personas, who)) continue;
    if (chain.energies && !has(chain.energies, energy)) continue;
    if (chain.moods && !has(chain.moods, plainMood)) continue;
    if (chain.notMoods && has(chain.notMoods, plainMood)) continue;
    chains.push_back(&chain);
  }
  return chains;
}

const PetBodyRules::Gaze& PetIdleDirector::gazePoint(std::string_view name) const {
  static const PetBodyRules::Gaze none;
  auto it = resolved_->gazes.find(name);
  return it == resolved_->gazes.end() ? none : *it->second;
}

const PetBodyRules::Action* PetIdleDirector::actionNamed(std::string_view name) const {
  auto it = resolved_->actions.find(name);
  return it == resolved_->actions.end() ? nullptr : it->second;
}

std::string_view PetIdleDirector::name(std::string_view text) {
  auto it = names_.find(text);
  if (it == names_.end()) it = names_.emplace(text).first;
  return *it;
}

void PetIdleDirector::setStage() {
  personaAndMood_.stage = name(personaAndMood_.bodyMood + ":" + personaAndMood_.intensity);
}

void PetIdleDirector::setBodySpeechMood(std::optional<std::string> mood) {
  controls_.bodySpeechMoodName.reset();
  if (mood) controls_.bodySpeechMoodName = name(*mood);
  controls_.bodySpeechMood = std::move(mood);
}

}  // namespace kw
