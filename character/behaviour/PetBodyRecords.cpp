#include "character/behaviour/PetBodyRecords.h"

namespace kw {

PetBodyPersonaIdle PetBodyPersonaIdle::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyPersonaIdle idle;
  idle.sway = r.number("sway");
  idle.bob = r.optionalNumbers("bob");
  idle.wag = r.optionalNumbers("wag");
  idle.tiltSway = r.optionalNumbers("tiltSway");
  idle.shift = r.optionalNumbers("shift");
  return idle;
}

PetBodyPersona PetBodyPersona::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyPersona persona;
  persona.initiative = r.number("initiative");
  persona.soft = r.number("soft");
  persona.gain = r.number("gain");
  persona.warmGain = r.optionalNumber("warmGain");
  persona.tempo = r.number("tempo");
  persona.youDwell = r.number("youDwell");
  persona.base = r.numberMap("base");
  persona.idle = r.field("idle", &PetBodyPersonaIdle::decode);
  persona.pool = r.strings("pool");
  return persona;
}

PetBodyPersonaFace PetBodyPersonaFace::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyPersonaFace face;
  face.eyes = r.number("eyes");
  face.mouth = r.number("mouth");
  face.open = r.number("open");
  face.blink = r.number("blink");
  face.greet = r.number("greet");
  face.hold = r.number("hold");
  face.publicFlat = r.number("publicFlat");
  face.leak = r.number("leak");
  face.blushAtYou = r.number("blushAtYou");
  face.wink = r.optionalNumber("wink");
  face.asym = r.optionalNumber("asym");
  return face;
}

std::vector<std::pair<std::string, double>> PetBodyMood::gaze() const {
  std::vector<std::pair<std::string, double>> result;
  result.reserve(gazeEntries.size());
  for (const auto& entry : gazeEntries) result.emplace_back(entry.name, entry.value);
  return result;
}

PetBodyMood PetBodyMood::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyMood mood;
  mood.p = r.numberMap("p");
  mood.tempo = r.string("tempo");
  mood.energy = r.string("energy");
  mood.gazeEntries = petDecodeNamedList<double>(r.required("gaze"), r.pathOf("gaze"), petDecodeNumber);
  mood.gazeLocked = r.optionalField("gazeLocked", petDecodeBool);
  mood.poolWeights = r.optionalField("poolWeights", petDecodeNumberMap);
  mood.gazeDwell = r.optionalNumbers("gazeDwell");
  mood.gazeStiff = r.optionalNumber("gazeStiff");
  mood.rate = r.number("rate");
  mood.pool = r.strings("pool");
  return mood;
}

PetBodyFace PetBodyFace::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyFace face;
  face.tear = r.optionalNumber("tear");
  face.eyeY = r.optionalNumber("eyeY");
  face.eyes = r.number("eyes");
  face.brow = r.number("brow");
  face.mouth = r.number("mouth");
  face.open = r.number("open");
  face.blink = r.number("blink");
  face.blush = r.number("blush");
  face.asym = r.number("asym");
  face.wink = r.number("wink");
  face.shimmer = r.number("shimmer");
  face.you = r.numberMap("you");
  return face;
}

PetBodyTempo PetBodyTempo::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyTempo tempo;
  tempo.breath = r.number("breath");
  tempo.stiff = r.number("stiff");
  tempo.blink = r.numbers("blink");
  tempo.sway = r.number("sway");
  tempo.swayPeriod = r.number("swayPeriod");
  tempo.dwell = r.numbers("dwell");
  tempo.stalls = r.boolean("stalls");
  return tempo;
}

PetBodyEnergy PetBodyEnergy::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyEnergy energy;
  energy.amp = r.number("amp");
  energy.depth = r.number("depth");
  energy.every = r.numbers("every");
  energy.quiet = r.numbers("quiet");
  return energy;
}

PetBodyGaze PetBodyGaze::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyGaze gaze;
  gaze.x = r.number("x");
  gaze.y = r.number("y");
  gaze.wx = r.number("wx");
  gaze.wy = r.number("wy");
  return gaze;
}

PetBodyAction PetBodyAction::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyAction action;
  action.d = r.number("d");
  action.channels = r.stringMap("channels");
  action.stickers = r.optionalStringMap("stickers");
  action.envelope = r.optionalString("envelope");
  action.eyeWeight = r.optionalString("eyeWeight");
  action.targets = r.optionalStringMap("targets");
  action.offsets = r.optionalStringMap("offsets");
  action.reshapes = r.optionalStringMap("reshapes");
  action.meshStickers = r.optionalStringMap("meshStickers");
  action.freeze = r.optionalString("freeze");
  action.noBlink = r.optionalString("noBlink");
  return action;
}

PetBodyCurve PetBodyCurve::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyCurve curve;
  curve.channels = r.stringMap("channels");
  curve.stickers = r.optionalStringMap("stickers");
  curve.face = r.optionalField("face", &PetFaceBlend::decode);
  return curve;
}

PetBodyReaction PetBodyReaction::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyReaction reaction;
  reaction.d = r.number("d");
  reaction.by = petDecodeMap<PetBodyCurve>(r.required("by"), r.pathOf("by"), &PetBodyCurve::decode);
  return reaction;
}

PetBodyPhysicsSway PetBodyPhysicsSway::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyPhysicsSway sway;
  sway.id = r.string("id");
  sway.amplitude = r.number("amplitude");
  sway.duration = r.numbers("duration");
  sway.reach = r.numbers("reach");
  sway.crossChance = r.number("crossChance");
  sway.negativeChance = r.number("negativeChance");
  return sway;
}

PetBodySpeechMoodHold PetBodySpeechMoodHold::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodySpeechMoodHold hold;
  hold.seconds = r.number("seconds");
  return hold;
}

const std::vector<PetBodyEngine::Key>& PetBodyEngine::keys() {
#define KW_ENGINE_KEY(name) \
  Key { #name, &PetBodyEngine::name }
  static const std::vector<Key> list{
      KW_ENGINE_KEY(moodBlend),
      KW_ENGINE_KEY(gainMax),
      KW_ENGINE_KEY(gazeSoft),
      KW_ENGINE_KEY(gazeHard),
      KW_ENGINE_KEY(downMouth),
      KW_ENGINE_KEY(downEyes),
      KW_ENGINE_KEY(downBlush),
      KW_ENGINE_KEY(restEyes),
      KW_ENGINE_KEY(headX),
      KW_ENGINE_KEY(headY),
      KW_ENGINE_KEY(habitYield),
      KW_ENGINE_KEY(habitScale),
      KW_ENGINE_KEY(intervalBase),
      KW_ENGINE_KEY(intervalInitiative),
      KW_ENGINE_KEY(intervalIntensityBase),
      KW_ENGINE_KEY(intervalIntensity),
      KW_ENGINE_KEY(actionStart),
      KW_ENGINE_KEY(actionStartSpread),
      KW_ENGINE_KEY(blinkBroken),
      KW_ENGINE_KEY(blinkDuration),
      KW_ENGINE_KEY(dwellMin),
      KW_ENGINE_KEY(stallChance),
      KW_ENGINE_KEY(stallStart),
      KW_ENGINE_KEY(stallSpread),
      KW_ENGINE_KEY(gazeBlinkDistance),
      KW_ENGINE_KEY(gazeBlinkChance),
      KW_ENGINE_KEY(gazeBlinkInterval),
      KW_ENGINE_KEY(greetDelay),
      KW_ENGINE_KEY(leakDelay),
      KW_ENGINE_KEY(leakSideChance),
      KW_ENGINE_KEY(personaActionBase),
      KW_ENGINE_KEY(personaActionInitiative),
      KW_ENGINE_KEY(actionSideChance),
      KW_ENGINE_KEY(actionAmpBase),
      KW_ENGINE_KEY(actionAmpIntensity),
      KW_ENGINE_KEY(reactionPause),
      KW_ENGINE_KEY(swayX),
      KW_ENGINE_KEY(swayXPhase),
      KW_ENGINE_KEY(swayZ),
      KW_ENGINE_KEY(swayZPeriod),
      KW_ENGINE_KEY(swayLean),
      KW_ENGINE_KEY(swayLeanPeriod),
      KW_ENGINE_KEY(swayLeanPhase),
      KW_ENGINE_KEY(shiftDuration),
      KW_ENGINE_KEY(shiftPositive),
      KW_ENGINE_KEY(shiftNegative),
      KW_ENGINE_KEY(shiftHead),
      KW_ENGINE_KEY(breathY),
      KW_ENGINE_KEY(breathScale),
      KW_ENGINE_KEY(toYouY),
      KW_ENGINE_KEY(bobSlump),
      KW_ENGINE_KEY(readSteps),
      KW_ENGINE_KEY(readCenter),
      KW_ENGINE_KEY(readDegrees),
      KW_ENGINE_KEY(readInterval),
      KW_ENGINE_KEY(readSpread),
      KW_ENGINE_KEY(microInitial),
      KW_ENGINE_KEY(microCenter),
      KW_ENGINE_KEY(microX),
      KW_ENGINE_KEY(microY),
      KW_ENGINE_KEY(microInterval),
      KW_ENGINE_KEY(microSpread),
      KW_ENGINE_KEY(saccade),
      KW_ENGINE_KEY(onYouDegrees),
      KW_ENGINE_KEY(onYouTime),
      KW_ENGINE_KEY(faceIn),
      KW_ENGINE_KEY(faceOut),
      KW_ENGINE_KEY(doubleChance),
      KW_ENGINE_KEY(doubleInterval),
      KW_ENGINE_KEY(asymMax),
      KW_ENGINE_KEY(angleMax),
      KW_ENGINE_KEY(leanMax),
      KW_ENGINE_KEY(turnMax),
      KW_ENGINE_KEY(slumpMax),
      KW_ENGINE_KEY(breathUnitScale),
      KW_ENGINE_KEY(breathUnitOffset),
      KW_ENGINE_KEY(restAngle),
      KW_ENGINE_KEY(stickerAt),
      KW_ENGINE_KEY(stickerDuration),
      KW_ENGINE_KEY(starMax),
      KW_ENGINE_KEY(starTime),
      KW_ENGINE_KEY(shimmerAmp),
      KW_ENGINE_KEY(shimmerMin),
      KW_ENGINE_KEY(shimmerPeriod1),
      KW_ENGINE_KEY(shimmerPeriod2),
      KW_ENGINE_KEY(shimmerPeriod3),
      KW_ENGINE_KEY(shimmerPeriod4),
      KW_ENGINE_KEY(shimmerPhase2),
      KW_ENGINE_KEY(shimmerPhase3),
      KW_ENGINE_KEY(shimmerPhase4),
  };
#undef KW_ENGINE_KEY
  return list;
}

PetBodyEngine PetBodyEngine::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBodyEngine engine;
  for (const auto& key : keys()) engine.*(key.member) = r.number(key.name);
  return engine;
}

}  // namespace kw
