#include "character/behaviour/PetLivelinessRules.h"

#include <cmath>

namespace kw {

PetBurstRules PetBurstRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetBurstRules b;
  b.counts = r.field("counts", petDecodeNumberLists);
  b.gap = r.numbers("gap");
  b.cooldownQuietMultipliers = r.numbers("cooldownQuietMultipliers");
  b.daydreamChance = r.number("daydreamChance");
  b.daydreamMultiplier = r.number("daydreamMultiplier");
  b.chainChance = r.number("chainChance");
  b.recentWeight = r.number("recentWeight");
  b.recentCount = r.integer("recentCount");
  b.sources = petDecodeNamedList<double>(r.required("sources"), r.pathOf("sources"), petDecodeNumber);
  return b;
}

PetActionVariation PetActionVariation::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetActionVariation v;
  v.duration = r.numbers("duration");
  v.amplitude = r.numbers("amplitude");
  v.peakSamples = r.integer("peakSamples");
  v.eyeLead = r.number("eyeLead");
  v.overshoot = r.number("overshoot");
  v.overshootDuration = r.number("overshootDuration");
  v.blinkThreshold = r.number("blinkThreshold");
  v.blinkChance = r.number("blinkChance");
  return v;
}

PetGazeVariation PetGazeVariation::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetGazeVariation g;
  g.glanceChance = r.number("glanceChance");
  g.longChance = r.number("longChance");
  g.dwellMultiplier = r.number("dwellMultiplier");
  g.longMultiplier = r.number("longMultiplier");
  g.headJitterScale = r.number("headJitterScale");
  g.glanceDuration = r.numbers("glanceDuration");
  g.jitterX = r.numbers("jitterX");
  g.jitterY = r.numbers("jitterY");
  return g;
}

PetIdleDrift PetIdleDrift::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetIdleDrift d;
  d.duration = r.numbers("duration");
  d.range = r.numbers("range");
  d.envelopeDuration = r.numbers("envelopeDuration");
  d.envelopeRange = r.numbers("envelopeRange");
  d.scale = r.number("scale");
  return d;
}

PetSpeechPlanMouth PetSpeechPlanMouth::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechPlanMouth m;
  m.caps = r.numberMap("caps");
  m.threshold = r.number("threshold");
  m.gain = r.number("gain");
  m.attack = r.number("attack");
  m.release = r.number("release");
  m.formMax = r.number("formMax");
  m.formCenter = r.number("formCenter");
  return m;
}

PetSpeechPlanCurve PetSpeechPlanCurve::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechPlanCurve c;
  c.d = r.number("d");
  c.offset = r.number("offset");
  c.channels = r.stringMap("channels");
  return c;
}

PetSpeechPlanRules PetSpeechPlanRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetSpeechPlanRules s;
  s.energyMultiplier = r.numberMap("energyMultiplier");
  s.personaMultiplier = r.numberMap("personaMultiplier");
  s.duration = r.numberMap("duration");
  s.prominence = r.numberMap("prominence");
  s.aside = r.numberMap("aside");
  s.multiplierRange = r.numbers("multiplierRange");
  s.tiltEvery = r.numbers("tiltEvery");
  s.beatDuration = r.numbers("beatDuration");
  s.nodAmplitude = r.numbers("nodAmplitude");
  s.shiftInterval = r.numbers("shiftInterval");
  s.shiftDuration = r.numbers("shiftDuration");
  s.awayInterval = r.numbers("awayInterval");
  s.awayDuration = r.numbers("awayDuration");
  s.hold = r.numbers("hold");
  s.awayActions = r.strings("awayActions");
  s.pricklyMoods = r.strings("pricklyMoods");
  s.awayMoods = r.strings("awayMoods");
  s.awayEnergies = r.strings("awayEnergies");
  s.browEnergy = r.string("browEnergy");
  s.tiltAmplitude = r.number("tiltAmplitude");
  s.sideChance = r.number("sideChance");
  s.releaseDuration = r.number("releaseDuration");
  s.headDrift = r.number("headDrift");
  s.facingPull = r.number("facingPull");
  s.facingDuration = r.number("facingDuration");
  s.mouth = r.field("mouth", &PetSpeechPlanMouth::decode);
  s.curves = petDecodeMap<Curve>(r.required("curves"), r.pathOf("curves"), &PetSpeechPlanCurve::decode);
  return s;
}

PetChainStep PetChainStep::decode(const kw::JSONValue& value, const std::string& path) {
  // A string first, then an array of strings; anything else fails with the
  // error of the array attempt.
  if (const std::string* name = value.string()) return fixed(*name);
  return choicesOf(petDecodeStrings(value, path));
}

PetChain PetChain::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetChain c;
  c.id = r.string("id");
  c.personas = r.optionalField("personas", petDecodeStrings);
  c.energies = r.optionalField("energies", petDecodeStrings);
  c.moods = r.optionalField("moods", petDecodeStrings);
  c.notMoods = r.optionalField("notMoods", petDecodeStrings);
  c.steps = petDecodeArray<Step>(r.required("steps"), r.pathOf("steps"), &PetChainStep::decode);
  c.gaps = r.optionalField("gaps", petDecodeNumberLists);
  return c;
}

PetNodOffRules PetNodOffRules::decode(const kw::JSONValue& value, const std::string& path) {
  PetObjectReader r(value, path);
  PetNodOffRules n;
  n.moods = r.numberMap("moods");
  n.period = r.number("period");
  n.sinkDuration = r.number("sinkDuration");
  n.wakeDuration = r.number("wakeDuration");
  n.settleDuration = r.number("settleDuration");
  n.sinkY = r.number("sinkY");
  n.wakeY = r.number("wakeY");
  n.sinkEyes = r.number("sinkEyes");
  n.wakeEyes = r.number("wakeEyes");
  return n;
}

std::pair<double, double> petNodOffPose(const PetNodOffRules& rules, double t) {
  const auto smooth = [](double u) { return u * u * (3 - 2 * u); };
  // The remainder keeps the sign of t, like a truncating division.
  const double x = std::fmod(t, rules.period);
  if (x < rules.sinkDuration) {
    const double u = x / rules.sinkDuration;
    return {smooth(u) * rules.sinkY, 1 - smooth(u) * (1 - rules.sinkEyes)};
  }
  if (x < rules.sinkDuration + rules.wakeDuration) {
    const double u = (x - rules.sinkDuration) / rules.wakeDuration;
    return {rules.sinkY + smooth(u) * (rules.wakeY - rules.sinkY),
            rules.sinkEyes + u * (rules.wakeEyes - rules.sinkEyes)};
  }
  const double u = std::min((x - rules.sinkDuration - rules.wakeDuration) / rules.settleDuration, 1.0);
  return {rules.wakeY * (1 - smooth(u)), rules.wakeEyes - (rules.wakeEyes - 1) * smooth(u)};
}

}  // namespace kw
