#include "character/behaviour/PetInteractionRules.h"

namespace kw {

PetCarryStyleHeld PetCarryStyleHeld::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetCarryStyleHeld held;
  held.d = r.optionalNumber("d");
  held.channels = r.stringMap("channels");
  held.stickers = r.optionalStringMap("stickers");
  held.face = r.optionalField("face", &PetFaceBlend::decode);
  return held;
}

PetCarryStyle PetCarryStyle::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetCarryStyle style;
  style.after = r.optionalNumber("after");
  style.held = r.optionalField("held", &PetCarryStyleHeld::decode);
  style.slow = r.optionalField("slow", &PetBodyCurve::decode);
  style.fast = r.optionalField("fast", petDecodeBool);
  style.release = r.optionalField("release", &PetTimedCurve::decode);
  return style;
}

PetCarryRules PetCarryRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetCarryRules carry;
  carry.fastSpeed = r.number("fastSpeed");
  carry.fastCooldown = r.number("fastCooldown");
  carry.blank = r.field("blank", &PetTimedCurve::decode);
  carry.by = petDecodeMap<PetCarryStyle>(r.required("by"), r.pathOf("by"), &PetCarryStyle::decode);
  return carry;
}

PetThinkingRules PetThinkingRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetThinkingRules thinking;
  thinking.gaze = r.stringMap("gaze");
  return thinking;
}

PetCoaxPeek PetCoaxPeek::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetCoaxPeek peek;
  peek.persona = r.string("persona");
  peek.every = r.number("every");
  peek.d = r.number("d");
  peek.channels = r.stringMap("channels");
  return peek;
}

PetCoaxRules PetCoaxRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetCoaxRules coax;
  coax.taps = r.field("taps", petDecodeIntegerMap);
  coax.peek = r.field("peek", &PetCoaxPeek::decode);
  return coax;
}

PetPersonaTransitionRules PetPersonaTransitionRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetPersonaTransitionRules transition;
  transition.duration = r.number("duration");
  transition.switchAt = r.number("switchAt");
  return transition;
}

PetSpeechAway PetSpeechAway::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechAway away;
  away.after = r.number("after");
  away.duration = r.number("duration");
  away.moods = r.strings("moods");
  away.personas = r.strings("personas");
  away.gaze = r.string("gaze");
  return away;
}

PetSpeechStress PetSpeechStress::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechStress stress;
  stress.low = r.number("low");
  stress.high = r.number("high");
  stress.interval = r.number("interval");
  stress.energy = r.string("energy");
  stress.action = r.string("action");
  stress.strength = r.number("strength");
  return stress;
}

PetSpeechPause PetSpeechPause::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechPause pause;
  pause.lip = r.number("lip");
  pause.duration = r.number("duration");
  pause.interval = r.number("interval");
  return pause;
}

PetSpeechRules PetSpeechRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechRules speech;
  speech.look = r.field("look", &PetTimedCurve::decode);
  speech.away = r.field("away", &PetSpeechAway::decode);
  speech.stress = r.field("stress", &PetSpeechStress::decode);
  speech.pause = r.field("pause", &PetSpeechPause::decode);
  return speech;
}

}  // namespace kw
