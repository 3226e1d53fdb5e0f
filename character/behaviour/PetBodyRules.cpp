#include "character/behaviour/PetBodyRules.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "support/json/JSON.h"

namespace kw {

namespace {

[[noreturn]] void fail(std::string message) { throw PetBodyExpression::Failure::invalid(std::move(message)); }

bool isFinite(double v) { return std::isfinite(v); }

// Exactly two finite numbers with 0 < first <= second.
bool isPositiveOrderedPair(const std::vector<double>& pair) {
  return pair.size() == 2 && isFinite(pair[0]) && isFinite(pair[1]) && pair[0] > 0 && pair[0] <= pair[1];
}

template <class Map>
bool contains(const Map& map, const std::string& key) {
  return map.find(key) != map.end();
}

std::map<std::string, std::map<std::string, double>> decodeWeights(const kw::JSONValue& value,
                                                                   const std::string& path) {
  return petDecodeMap<std::map<std::string, double>>(value, path, petDecodeNumberMap);
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "Cannot read " + file.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::system_error(EIO, std::generic_category(), "Cannot read " + file.string());
  return std::move(bytes).str();
}

}  // namespace

std::shared_ptr<PetBodyRules> PetBodyRules::decode(const kw::JSONValue& document) {
  PetObjectReader r(document, "");
  auto rules = std::make_shared<PetBodyRules>();
  rules->reshapes = r.field("reshapes", &PetReshapeRules::decode);
  rules->meshStickers = r.field("meshStickers", &PetMeshStickerRules::decode);
  rules->nodOff = r.field("nodOff", &PetNodOffRules::decode);
  rules->speechMoodHold = r.field("speechMoodHold", &SpeechMoodHold::decode);
  rules->expressions =
      petDecodeMap<PetExpressionEntry>(r.required("expressions"), "expressions", &PetExpressionEntry::decode);
  rules->expressionRules = r.field("expressionRules", &PetExpressionRules::decode);
  rules->bursts = r.field("bursts", &PetBurstRules::decode);
  rules->actionVariation = r.field("actionVariation", &PetActionVariation::decode);
  rules->gazeVariation = r.field("gazeVariation", &PetGazeVariation::decode);
  rules->idleDrift = r.field("idleDrift", &PetIdleDrift::decode);
  rules->speechPlan = r.field("speechPlan", &PetSpeechPlanRules::decode);
  rules->commonPool = r.strings("commonPool");
  rules->commonWeights = r.field("commonWeights", decodeWeights);
  rules->chains = petDecodeArray<PetChain>(r.required("chains"), "chains", &PetChain::decode);
  rules->workGaze = r.field("workGaze", &PetWorkGazeRules::decode);
  rules->typing = r.field("typing", &PetTypingRules::decode);
  rules->idle = r.field("idle", &PetIdleRules::decode);
  rules->night = r.field("night", &PetNightRules::decode);
  rules->cursor = r.field("cursor", &PetCursorRules::decode);
  rules->frameRate = r.field("frameRate", &PetFrameRateRules::decode);
  rules->restStickers = r.field("restStickers", &PetRestStickerRules::decode);
  rules->sting = r.field("sting", &PetStingRules::decode);
  rules->reminder = r.field("reminder", &PetReminderRules::decode);
  rules->carry = r.field("carry", &PetCarryRules::decode);
  rules->thinking = r.field("thinking", &PetThinkingRules::decode);
  rules->coax = r.field("coax", &PetCoaxRules::decode);
  rules->personaTransition = r.field("personaTransition", &PetPersonaTransitionRules::decode);
  rules->speech = r.field("speech", &PetSpeechRules::decode);
  rules->weatherContour = r.numberMap("weatherContour");
  rules->schemaVersion = r.integer("schemaVersion");
  rules->physicsSway = petDecodeArray<PhysicsSway>(r.required("physicsSway"), "physicsSway", &PhysicsSway::decode);
  rules->intensity = r.numberMap("intensity");
  rules->warmMoods = r.strings("warmMoods");
  rules->eyeDegrees = r.number("eyeDegrees");
  rules->tempo = petDecodeMap<Tempo>(r.required("tempo"), "tempo", &Tempo::decode);
  rules->energy = petDecodeMap<Energy>(r.required("energy"), "energy", &Energy::decode);
  rules->gaze = petDecodeMap<Gaze>(r.required("gaze"), "gaze", &Gaze::decode);
  rules->personaEntries = petDecodeNamedList<Persona>(r.required("personas"), "personas", &Persona::decode);
  rules->moodEntries = petDecodeNamedList<Mood>(r.required("moods"), "moods", &Mood::decode);
  rules->personaFace = petDecodeMap<PersonaFace>(r.required("personaFace"), "personaFace", &PersonaFace::decode);
  rules->faces = petDecodeMap<Face>(r.required("faces"), "faces", &Face::decode);
  rules->engine = r.field("engine", &Engine::decode);
  rules->actions = petDecodeMap<Action>(r.required("actions"), "actions", &Action::decode);
  rules->reactions = petDecodeMap<Reaction>(r.required("reactions"), "reactions", &Reaction::decode);
  rules->rhythm = r.optionalField("rhythm", &PetRhythmRules::decode).value_or(PetRhythmRules{});
  return rules;
}

std::shared_ptr<PetBodyRules> PetBodyRules::load(const std::filesystem::path& file) { return loadData(readFile(file)); }

std::shared_ptr<PetBodyRules> PetBodyRules::loadData(std::string_view bytes) {
  const kw::JSONValue document = kw::parseJSON(bytes, kw::JSONReadOptions::strict(64));
  auto rules = decode(document);
  rules->validate();
  rules->compile();
  rules->bodyRulesEvent = NativePetBodyEvent::rules(bytes, "loaded", rules->schemaVersion, std::nullopt);
  return rules;
}

void PetBodyRules::validate() {
  if (schemaVersion != 4) fail("Unsupported pet-body schemaVersion");

  // Winks and uneven eyes belong to actions and reactions; a resting face
  // keeps both eyes even. NaN counts as uneven.
  const char* restingFaces =
      "resting faces must keep both eyes even; use an action or reaction for winks and uneven eyes";
  for (const auto& [name, face] : faces) {
    if (!(face.wink == 0) || !(face.asym == 0)) fail(restingFaces);
  }
  for (const auto& [name, face] : personaFace) {
    if ((face.wink && !(*face.wink == 0)) || (face.asym && !(*face.asym == 0))) fail(restingFaces);
  }

  const std::set<std::string> swayIds{"ParamAngleX", "ParamAngleY", "ParamAngleZ"};
  std::set<std::string> ids;
  for (const auto& sway : physicsSway) ids.insert(sway.id);
  if (ids != swayIds || physicsSway.size() != 3) fail("Invalid physics sway");
  for (const auto& sway : physicsSway) {
    const bool ok = isFinite(sway.amplitude) && sway.amplitude >= 0 && isPositiveOrderedPair(sway.duration) &&
                    isPositiveOrderedPair(sway.reach) && isFinite(sway.crossChance) && sway.crossChance >= 0 &&
                    sway.crossChance <= 1 && isFinite(sway.negativeChance) && sway.negativeChance >= 0 &&
                    sway.negativeChance <= 1;
    if (!ok) fail("Invalid physics sway");
  }

  for (const auto& [name, action] : actions) {
    cache(action.channels);
    for (const auto* map :
         {&action.stickers, &action.targets, &action.offsets, &action.reshapes, &action.meshStickers}) {
      if (*map) cache(**map);
    }
    for (const auto* text : {&action.envelope, &action.eyeWeight, &action.freeze, &action.noBlink}) {
      if (*text) cacheText(**text);
    }
  }

  for (const auto& [name, reaction] : reactions) {
    if (!contains(reaction.by, "cool-tsun")) fail("Missing reaction fallback");
    for (const auto& [persona, curve] : reaction.by) {
      cache(curve.channels);
      if (curve.stickers) cache(*curve.stickers);
    }
  }

  cache(carry.blank.channels);
  if (carry.blank.stickers) cache(*carry.blank.stickers);
  cacheFace(carry.blank.face);
  for (const auto& [name, style] : carry.by) {
    if (style.held) {
      cache(style.held->channels);
      if (style.held->stickers) cache(*style.held->stickers);
      cacheFace(style.held->face);
    }
    if (style.slow) {
      cache(style.slow->channels);
      if (style.slow->stickers) cache(*style.slow->stickers);
      cacheFace(style.slow->face);
    }
    if (style.release) {
      cache(style.release->channels);
      if (style.release->stickers) cache(*style.release->stickers);
      cacheFace(style.release->face);
    }
  }

  cache(coax.peek.channels);
  // The speech "look" curve is played like every other timed curve, so its
  // stickers and face blend are compiled and checked as well.
  cache(speech.look.channels);
  if (speech.look.stickers) cache(*speech.look.stickers);
  cacheFace(speech.look.face);

  if (!findPersona("cool-tsun") || !findMood("neutral") || !contains(intensity, "medium") || !(eyeDegrees > 0) ||
      !contains(gaze, "you") || !contains(gaze, "away")) {
    fail("Incomplete pet-body defaults");
  }

  const auto validIdlePair = [](const std::optional<std::vector<double>>& pair) {
    return !pair || (pair->size() == 2 && (*pair)[1] > 0);
  };
  for (const auto& [name, persona] : personaEntries) {
    bool ok = contains(personaFace, name) && !persona.pool.empty();
    for (const auto& action : persona.pool) ok = ok && contains(actions, action);
    ok = ok && validIdlePair(persona.idle.bob) && validIdlePair(persona.idle.wag) &&
         validIdlePair(persona.idle.tiltSway) && validIdlePair(persona.idle.shift);
    if (!ok) fail("Invalid persona " + name);
  }

  for (const auto& [name, mood] : moodEntries) {
    bool ok = contains(faces, name) && contains(tempo, mood.tempo) && contains(energy, mood.energy) &&
              !mood.gazeEntries.empty();
    for (const auto& entry : mood.gazeEntries) ok = ok && contains(gaze, entry.name);
    ok = ok && !mood.pool.empty();
    for (const auto& action : mood.pool) ok = ok && contains(actions, action);
    ok = ok && (!mood.gazeDwell || mood.gazeDwell->size() == 2);
    if (!ok) fail("Invalid mood " + name);
  }

  for (const auto& [name, entry] : tempo) {
    if (entry.blink.size() != 2 || entry.dwell.size() != 2) fail("Invalid timing pair");
  }
  for (const auto& [name, entry] : energy) {
    if (entry.every.size() != 2 || !isPositiveOrderedPair(entry.quiet)) fail("Invalid timing pair");
  }

  validateLiveliness();
  validateReferences();
}

const PetBodyRules::Persona* PetBodyRules::findPersona(std::string_view name) const noexcept {
  for (const auto& entry : personaEntries) {
    if (entry.name == name) return &entry.value;
  }
  return nullptr;
}

const PetBodyRules::Mood* PetBodyRules::findMood(std::string_view name) const noexcept {
  for (const auto& entry : moodEntries) {
    if (entry.name == name) return &entry.value;
  }
  return nullptr;
}

void PetBodyRules::cache(const PetExpressionMap& texts) {
  for (const auto& [key, text] : texts) cacheText(text);
}

void PetBodyRules::cacheText(const std::string& text) {
  if (compiledExpressions.find(std::string_view(text)) != compiledExpressions.end()) return;
  compiledExpressions.emplace(text, PetBodyExpression(text));
}

void PetBodyRules::cacheFace(const std::optional<PetFaceBlend>& blend) {
  if (!blend) return;
  if (!findMood(blend->mood) || !contains(faces, blend->mood)) fail("Invalid carry face mood: " + blend->mood);
  cacheText(blend->weight);
}

const PetBodyExpression* PetBodyRules::compiled(std::string_view text) const noexcept {
  auto it = compiledExpressions.find(text);
  return it == compiledExpressions.end() ? nullptr : &it->second;
}

std::map<std::string, double> PetBodyRules::evaluate(const PetExpressionMap& channels, double t, double d, double s,
                                                     double w) const {
  std::map<std::string, double> result;
  for (const auto& [channel, text] : channels) {
    const PetBodyExpression* expression = compiled(text);
    result.emplace_hint(result.end(), channel, expression ? expression->evaluate(t, d, s, w) : 0.0);
  }
  return result;
}

}  // namespace kw
